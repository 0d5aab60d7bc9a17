// Small value types: colours and rectangles.
#pragma once

// Components run from 0 to 255, not 0 to 1 (drawString divides each by 255 for OpenGL); the
// default colour is opaque white.
struct ofColor {
    float r = 255, g = 255, b = 255, a = 255;
    ofColor() = default;
    ofColor(float grey, float alpha = 255) : r(grey), g(grey), b(grey), a(alpha) {}
    ofColor(float red, float green, float blue, float alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}
};

struct ofRectangle {
    float x = 0, y = 0, width = 0, height = 0;
    ofRectangle() = default;
    ofRectangle(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    // All four edges count as inside, so a rectangle of zero width and height still contains its
    // own corner point.
    bool inside(float px, float py) const {
        return px >= x && py >= y && px <= x + width && py <= y + height;
    }
};
