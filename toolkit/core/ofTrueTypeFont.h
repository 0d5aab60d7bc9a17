// TrueType fonts through FreeType. Metrics work without a window (widget
// sizes and text wrapping depend on them); glyphs are drawn through OpenGL
// when there is a context. A missing font file falls back to a bold
// sans-serif found through fontconfig (DejaVu Sans Bold), logged once per
// missing file.
//
// Sizes are in points; the pixel size is points * dpi / 72. The default dpi
// is 96.
#pragma once
#include <memory>
#include <string>

#include "ofTypes.h"

class ofTrueTypeFont {
public:
    ofTrueTypeFont();
    ~ofTrueTypeFont();
    ofTrueTypeFont(const ofTrueTypeFont&) = delete;
    ofTrueTypeFont& operator=(const ofTrueTypeFont&) = delete;

    // path through ofToDataPath. dpi 0 means the default (96).
    bool loadFont(const std::string& path, int size, bool antiAliased = true,
                  bool fullCharacterSet = false, bool makeContours = false,
                  float simplifyAmount = 0.3f, int dpi = 0);
    bool isLoaded() const;
    int getSize() const;
    // The font file actually loaded (the fallback's path after a fallback).
    std::string getLoadedPath() const;

    float getLineHeight() const;  // distance between baselines
    // Above and below the baseline (both positive), from the font's own
    // metrics: the room a line of any text of this font needs.
    float getAscenderHeight() const;
    float getDescenderHeight() const;
    float getSpaceSize() const;  // advance of a blank
    float stringWidth(const std::string& text) const;
    float stringHeight(const std::string& text) const;
    // The box of the inked text when drawn with its baseline at y.
    ofRectangle getStringBoundingBox(const std::string& text, float x, float y) const;
    // Baseline at y, in the current colour (ofSetColor).
    void drawString(const std::string& text, float x, float y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
