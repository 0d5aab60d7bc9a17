// A word-wrapped block of text drawn with a TrueType font. The text is split
// into words at white space; each word, "<>" included, is just a word.
// wrapTextX breaks greedily: a line takes words while they fit in the width;
// a word wider than the width stands on a line of its own. Until the first
// wrapTextX the whole text is one line; after it, init and setText re-flow
// the text at the last width given.
#pragma once
#include <string>
#include <vector>

#include "ofTrueTypeFont.h"
#include "ofTypes.h"

class ofxTextBlock {
public:
    ofxTextBlock();
    // Loads the font (through ofToDataPath) at the size, replacing any earlier
    // one. The block keeps its text.
    void init(const std::string& fontFile, float size);
    void setText(const std::string& text);
    // Breaks into lines no wider than width pixels; returns the line count.
    int wrapTextX(float width);
    void setColor(int r, int g, int b, int a);
    float getWidth() const;
    float getHeight() const;  // 0 for an empty text
    // Lines left-aligned, the block's top-left at (x, y).
    void drawLeft(float x, float y);

    // What the block holds, for tests and the draw code.
    const std::string& getText() const { return rawText_; }
    std::vector<std::string> getLines() const;
    const ofColor& getColor() const { return color_; }

private:
    ofTrueTypeFont font_;
    std::string rawText_;
    std::vector<std::string> words_;
    std::vector<std::vector<int>> lines_;  // word indices per line
    ofColor color_;
    float wrapWidth_ = -1;  // the last wrapTextX width; re-applied by init
    void wrap();
};
