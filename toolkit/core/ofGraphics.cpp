// Immediate-mode drawing over legacy OpenGL. The colour, background, fill
// and line width are kept here as well, so the headless backend (no GL
// context) still answers ofGetStyleColor and ofGetBackground.
#include "ofGraphics.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "ofAppRunner.h"

namespace {

// Kept even without a GL context, so ofGetStyleColor reports the last colour set; the channels are
// floats on a 0..255 scale and are clamped only when sent to GL.
ofColor currentColor(255, 255, 255, 255);
ofColor background(0, 0, 0, 255);
// Chooses solid or outline geometry in ofRect, ofCircle and ofArc; it starts solid.
bool filled = true;

// Clamps to 0..255 and rounds to nearest by adding 0.5 before truncating: 127.6 gives 128, -3
// gives 0, 300 gives 255.
GLubyte toByte(float v) { return static_cast<GLubyte>(std::clamp(v, 0.f, 255.f) + 0.5f); }

void applyColor() {
    glColor4ub(toByte(currentColor.r), toByte(currentColor.g), toByte(currentColor.b),
               toByte(currentColor.a));
}

// Enough segments for a smooth edge at any kiosk size, few for dots.
int segmentsFor(float radius, float degrees) {
    // Radius 100 gives 80 + 12 = 92 segments for a full turn; radius 2 gives 13, raised to 16;
    // radius 500 gives 412, capped at 128.
    const int full = std::clamp(static_cast<int>(radius * 0.8f) + 12, 16, 128);
    // A 90-degree arc of radius 100 takes ceil(92 * 90 / 360) = 23 segments; fabs lets a reversed
    // arc count the same, and a zero span still gets 2.
    return std::max(2, static_cast<int>(std::ceil(full * std::fabs(degrees) / 360.f)));
}

constexpr float kDegToRad = 3.14159265358979f / 180.f;

}  // namespace

void ofSetColor(int grey) { ofSetColor(grey, grey, grey, 255); }

// Each int channel becomes a float as it is; nothing is clamped here.
void ofSetColor(int r, int g, int b, int a) {
    ofSetColor(ofColor(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                       static_cast<float>(a)));
}

void ofSetColor(const ofColor& color) {
    currentColor = color;
    // Without a context only the stored colour changes; with one it goes to GL at once, so the
    // vertices that follow use it.
    if (ofHasGLContext()) applyColor();
}

ofColor ofGetStyleColor() { return currentColor; }

void ofBackground(int r, int g, int b, int a) {
    background = ofColor(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                         static_cast<float>(a));
    // The colour is stored first, so ofGetBackground answers in the headless backend too.
    if (!ofHasGLContext()) return;
    glClearColor(background.r / 255.f, background.g / 255.f, background.b / 255.f,
                 background.a / 255.f);
    // Clears colour and depth, so calling this inside draw wipes whatever was drawn earlier in the
    // frame.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

ofColor ofGetBackground() { return background; }

void ofFill() { filled = true; }
void ofNoFill() { filled = false; }

void ofSetLineWidth(float width) {
    if (ofHasGLContext()) glLineWidth(width);
}

void ofRect(float x, float y, float w, float h) {
    if (!ofHasGLContext()) return;
    if (filled) {
        // glRectf takes two opposite corners, so a negative width or height still draws, spanning
        // the other way.
        glRectf(x, y, x + w, y + h);
    } else {
        glBegin(GL_LINE_LOOP);
        glVertex2f(x, y);
        glVertex2f(x + w, y);
        glVertex2f(x + w, y + h);
        glVertex2f(x, y + h);
        glEnd();
    }
}

void ofLine(float x1, float y1, float x2, float y2) {
    if (!ofHasGLContext()) return;
    glBegin(GL_LINES);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
}

void ofCircle(float x, float y, float radius) {
    if (!ofHasGLContext()) return;
    const int n = segmentsFor(radius, 360.f);
    glBegin(filled ? GL_TRIANGLE_FAN : GL_LINE_LOOP);
    // The fan's centre comes first; the rim then gets n + 1 vertices, the last at 2π repeating the
    // first, so the fan closes.
    if (filled) glVertex2f(x, y);
    for (int i = 0; i <= n; ++i) {
        if (!filled && i == n) break;  // the loop closes itself
        const float a = 2.f * 3.14159265358979f * static_cast<float>(i) / static_cast<float>(n);
        glVertex2f(x + radius * std::cos(a), y + radius * std::sin(a));
    }
    glEnd();
}

void ofArc(float x, float y, float innerRadius, float outerRadius, float fromDeg, float toDeg) {
    if (!ofHasGLContext()) return;
    // Screen y grows downwards, so growing angles turn clockwise.
    const int n = segmentsFor(outerRadius, toDeg - fromDeg);
    // Negative when toDeg is below fromDeg, so the vertices then run the other way; from 0 to 90
    // at outer radius 100 the step is 90 / 23, about 3.9 degrees.
    const float step = (toDeg - fromDeg) / static_cast<float>(n);
    if (filled) {
        // Alternating outer and inner vertices at each of the n + 1 angles form the filled band
        // between the two radii.
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= n; ++i) {
            const float a = (fromDeg + step * static_cast<float>(i)) * kDegToRad;
            const float c = std::cos(a), s = std::sin(a);
            glVertex2f(x + outerRadius * c, y + outerRadius * s);
            glVertex2f(x + innerRadius * c, y + innerRadius * s);
        }
        glEnd();
    } else {
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i <= n; ++i) {
            const float a = (fromDeg + step * static_cast<float>(i)) * kDegToRad;
            glVertex2f(x + outerRadius * std::cos(a), y + outerRadius * std::sin(a));
        }
        // The inner edge is walked backwards, so the loop traces the band's outline and closes
        // from the inner start back to the outer start.
        for (int i = n; i >= 0; --i) {
            const float a = (fromDeg + step * static_cast<float>(i)) * kDegToRad;
            glVertex2f(x + innerRadius * std::cos(a), y + innerRadius * std::sin(a));
        }
        glEnd();
    }
}

// Headless, the push and the pop both do nothing.
void ofPushMatrix() {
    if (ofHasGLContext()) glPushMatrix();
}

void ofPopMatrix() {
    if (ofHasGLContext()) glPopMatrix();
}

void ofTranslate(float x, float y) {
    if (ofHasGLContext()) glTranslatef(x, y, 0.f);
}

void ofEnableAlphaBlending() {
    if (!ofHasGLContext()) return;
    glEnable(GL_BLEND);
    // The source alpha weighs the new colour and one minus it weighs what is already drawn.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
