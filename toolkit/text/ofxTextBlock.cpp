// Word-wrapped text blocks: the kiosk's running texts (hint, description,
// instructions, results, high scores). Line breaks are greedy and measured
// with the block's font, so they are the same with and without a window.
#include "ofxTextBlock.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ofGraphics.h"

ofxTextBlock::ofxTextBlock() = default;

void ofxTextBlock::init(const std::string& fontFile, float size) {
    // Fonts of the same file and size share their face, so re-initialising
    // (the high-score blocks do it at every SCORES press) costs little.
    font_.loadFont(fontFile, static_cast<int>(std::lround(size)));
    wrap();
}

void ofxTextBlock::setText(const std::string& text) {
    rawText_ = text;
    words_.clear();
    size_t i = 0;
    const auto blank = [&](size_t k) {
        return std::isspace(static_cast<unsigned char>(text[k])) != 0;
    };
    while (i < text.size()) {
        while (i < text.size() && blank(i)) ++i;
        const size_t start = i;
        while (i < text.size() && !blank(i)) ++i;
        if (i > start) words_.push_back(text.substr(start, i - start));
    }
    wrap();
}

int ofxTextBlock::wrapTextX(float width) {
    wrapWidth_ = width;
    wrap();
    return static_cast<int>(lines_.size());
}

void ofxTextBlock::wrap() {
    lines_.clear();
    if (words_.empty()) return;
    if (wrapWidth_ < 0) {
        lines_.emplace_back();
        for (size_t k = 0; k < words_.size(); ++k) lines_.back().push_back(static_cast<int>(k));
        return;
    }
    const float space = font_.getSpaceSize();
    float lineWidth = 0;
    for (size_t k = 0; k < words_.size(); ++k) {
        const float w = font_.stringWidth(words_[k]);
        if (!lines_.empty() && lineWidth + space + w <= wrapWidth_) {
            lines_.back().push_back(static_cast<int>(k));
            lineWidth += space + w;
        } else {
            lines_.push_back({static_cast<int>(k)});
            lineWidth = w;
        }
    }
}

void ofxTextBlock::setColor(int r, int g, int b, int a) { color_ = ofColor(r, g, b, a); }

std::vector<std::string> ofxTextBlock::getLines() const {
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& line : lines_) {
        std::string s;
        for (size_t k = 0; k < line.size(); ++k) {
            if (k) s += ' ';
            s += words_[line[k]];
        }
        out.push_back(std::move(s));
    }
    return out;
}

float ofxTextBlock::getWidth() const {
    float widest = 0;
    for (const std::string& line : getLines()) widest = std::max(widest, font_.stringWidth(line));
    return widest;
}

float ofxTextBlock::getHeight() const {
    return static_cast<float>(lines_.size()) * font_.getLineHeight();
}

void ofxTextBlock::drawLeft(float x, float y) {
    if (lines_.empty()) return;
    ofSetColor(color_);
    const float lineHeight = font_.getLineHeight();
    float baseline = y + font_.getAscenderHeight();
    for (const std::string& line : getLines()) {
        font_.drawString(line, x, baseline);
        baseline += lineHeight;
    }
}
