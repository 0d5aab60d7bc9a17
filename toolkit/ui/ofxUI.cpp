// The widget kit: canvases, their placement rules, input routing and the
// widgets' look.
//
// Geometry is computed from font metrics alone, so it is identical with the
// headless backend and under a window; drawing happens only with a GL
// context. The look is meant for a kiosk on a plain grey background: white
// strokes and text at the widgets' fill colour, a faint dark shade inside
// boxes so empty boxes still read as controls, no debug frames.
#include "ofxUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofUtils.h"

namespace {

const char* const kFontFile = "GUI/NewMedia Fett.ttf";
constexpr int kFontDpi = 150;
constexpr int kFontPoints[3] = {10, 8, 6};  // large, medium, small

// Inside boxes, tracks and the text field: enough to see the control on grey.
const ofColor kShade(0, 0, 0, 55);
constexpr float kStroke = 2;

// The dial's track: from lower left, clockwise over the top to lower right.
constexpr float kDialStart = 135;
constexpr float kDialSweep = 270;


// The byte length of the last character before byte `end`, as the font
// reads the text: a valid UTF-8 sequence, or else a single byte (drawn as its
// Latin-1 letter). A byte that is no continuation byte never lies inside
// another character, so looking back at most four bytes finds the same
// characters as reading from the start.
size_t lastCharacterLength(const std::string& text, size_t end) {
    for (size_t back = 1; back <= 4 && back <= end; ++back) {
        const unsigned char b = static_cast<unsigned char>(text[end - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        return ofUtf8SequenceAt(text, end - back) == back ? back : 1;
    }
    return end > 0 ? 1 : 0;
}

// The width of the text's ink: what a line takes when drawn from its ink's
// left edge.
float inkWidth(const ofTrueTypeFont& font, const std::string& text) {
    return font.getStringBoundingBox(text, 0, 0).width;
}

// The bytes of the longest start of `text`, in whole characters, whose ink
// is at most `width` wide; at least one character, so that a line always
// takes something.
size_t fittingStart(const ofTrueTypeFont& font, const std::string& text, float width) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = std::max<size_t>(1, ofUtf8SequenceAt(text, end));
        if (end > 0 && inkWidth(font, text.substr(0, end + length)) > width) break;
        end += length;
    }
    return end;
}

// The text in lines whose ink is at most `width` wide. Words go whole onto
// the line while they fit; the blank at a break is dropped, every other blank
// kept. A word wider than a whole line is cut between characters.
std::vector<std::string> wrapText(const ofTrueTypeFont& font, const std::string& text,
                                  float width) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(i, end - i);
        i = end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (line.empty() || inkWidth(font, joined) <= width) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
        while (inkWidth(font, line) > width) {
            const size_t cut = fittingStart(font, line, width);
            if (cut >= line.size()) break;
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        }
    }
    lines.push_back(line);
    return lines;
}

// Text drawn with the top of its ink at y.
void drawTextTop(const ofTrueTypeFont& font, const std::string& text, float x, float y) {
    const ofRectangle ink = font.getStringBoundingBox(text, 0, 0);
    font.drawString(text, x - ink.x, y - ink.y);
}

// The widget's box grown by a caption that drawTextTop puts gap pixels
// under it.
ofRectangle withCaptionUnder(ofRectangle box, ofxUICanvas* canvas, const std::string& caption,
                             float gap) {
    if (!canvas || caption.empty()) return box;
    const ofRectangle ink = canvas->getFont(OFX_UI_FONT_SMALL).getStringBoundingBox(caption, 0, 0);
    box.width = std::max(box.width, ink.width);
    box.height += gap + ink.height;
    return box;
}

// Text drawn with the middle of its ink at midY.
void drawTextMiddle(const ofTrueTypeFont& font, const std::string& text, float x, float midY) {
    const ofRectangle ink = font.getStringBoundingBox(text, 0, 0);
    font.drawString(text, x - ink.x, midY - ink.height / 2 - ink.y);
}

void outline(float x, float y, float w, float h) {
    ofNoFill();
    ofSetLineWidth(kStroke);
    ofRect(x, y, w, h);
    ofSetLineWidth(1);
    ofFill();
}

std::string twoDecimals(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    return buf;
}

bool visibleInCanvas(ofxUIWidget* w, ofxUIWidget* owner) {
    return w->isVisible() && (owner == nullptr || owner->isVisible());
}

}  // namespace

// ---- rectangle and event ------------------------------------------------

float ofxUIRectangle::getX() const { return x + (parent ? parent->getX() : 0.0f); }
float ofxUIRectangle::getY() const { return y + (parent ? parent->getY() : 0.0f); }

bool ofxUIRectangle::inside(float absX, float absY) const {
    const float ax = getX(), ay = getY();
    return absX >= ax && absY >= ay && absX <= ax + width && absY <= ay + height;
}

std::string ofxUIEventArgs::getName() const { return widget ? widget->getName() : std::string(); }
int ofxUIEventArgs::getKind() const { return widget ? widget->getKind() : -1; }

// ---- widget -------------------------------------------------------------

ofxUIWidget::ofxUIWidget(const std::string& name, int kind) : name_(name), kind_(kind) {}
ofxUIWidget::~ofxUIWidget() = default;

ofxUIRectangle ofxUIWidget::getPaddingRect() const {
    ofxUIRectangle r = rect_;
    r.x -= padding_;
    r.y -= padding_;
    r.width += 2 * padding_;
    r.height += 2 * padding_;
    return r;
}

ofRectangle ofxUIWidget::getDrawnBounds() const {
    return ofRectangle(rect_.getX(), rect_.getY(), rect_.width, rect_.height);
}

void ofxUIWidget::setCanvas(ofxUICanvas* canvas) { canvas_ = canvas; }

void ofxUIWidget::fire() {
    if (canvas_) canvas_->triggerEvent(this);
}

// ---- label --------------------------------------------------------------

ofxUILabel::ofxUILabel(const std::string& name, int size) : ofxUILabel(name, name, size) {}

ofxUILabel::ofxUILabel(const std::string& name, const std::string& text, int size)
    : ofxUIWidget(name, OFX_UI_WIDGET_LABEL), text_(text), size_(size) {}

void ofxUILabel::setLabel(const std::string& text) {
    text_ = text;
    fit();
}

void ofxUILabel::setWrapWidth(float width) {
    wrapWidth_ = std::max(0.0f, width);
    fit();
}

void ofxUILabel::setCanvas(ofxUICanvas* canvas) {
    ofxUIWidget::setCanvas(canvas);
    fit();
}

// The rectangle is the ink of the text, so labels line up by what is seen:
// with several lines, the ink of them all, each line's ink starting at the
// rectangle's left edge.
void ofxUILabel::fit() {
    lines_.clear();
    if (!canvas_) return;
    const ofTrueTypeFont& font = canvas_->getFont(size_);
    const std::vector<std::string> texts =
        wrapWidth_ > 0 ? wrapText(font, text_, wrapWidth_) : std::vector<std::string>{text_};
    const float step = font.getLineHeight();
    float top = 0, bottom = 0, width = 0;
    bool inked = false;
    for (size_t i = 0; i < texts.size(); ++i) {
        const float baseline = step * static_cast<float>(i);
        const ofRectangle ink = font.getStringBoundingBox(texts[i], 0, baseline);
        lines_.push_back({texts[i], -ink.x, baseline});
        if (ink.width <= 0 && ink.height <= 0) continue;
        top = inked ? std::min(top, ink.y) : ink.y;
        bottom = inked ? std::max(bottom, ink.y + ink.height) : ink.y + ink.height;
        width = std::max(width, ink.width);
        inked = true;
    }
    // Baselines so far are relative to the first one; the rectangle's top is
    // the top of the ink.
    for (Line& line : lines_) line.baseline -= top;
    rect_.width = width;
    rect_.height = bottom - top;
}

std::vector<ofxUILabel::Line> ofxUILabel::getDrawnLines() const {
    std::vector<Line> lines = lines_;
    const float x = rect_.getX(), y = rect_.getY();
    for (Line& line : lines) {
        line.x += x;
        line.baseline += y;
    }
    return lines;
}

void ofxUILabel::draw() {
    if (!canvas_ || text_.empty()) return;
    ofSetColor(fill_);
    const ofTrueTypeFont& font = canvas_->getFont(size_);
    for (const Line& line : getDrawnLines()) font.drawString(line.text, line.x, line.baseline);
}

// ---- button and toggle --------------------------------------------------

ofxUIButton::ofxUIButton(const std::string& name, bool value, float w, float h, int size)
    : ofxUIButton(name, OFX_UI_WIDGET_BUTTON, value, w, h, size) {}

ofxUIButton::ofxUIButton(const std::string& name, int kind, bool value, float w, float h, int size)
    : ofxUIWidget(name, kind), value_(value), size_(size) {
    rect_.width = w;
    rect_.height = h;
}

float ofxUIButton::getCaptionWidth() const {
    if (!canvas_ || !labelVisible_ || name_.empty()) return 0;
    const ofRectangle ink = canvas_->getFont(size_).getStringBoundingBox(name_, 0, 0);
    return padding_ + ink.width;
}

ofxUIRectangle ofxUIButton::getPaddingRect() const {
    ofxUIRectangle r = ofxUIWidget::getPaddingRect();
    r.width += getCaptionWidth();
    return r;
}

ofRectangle ofxUIButton::getDrawnBounds() const {
    ofRectangle r = ofxUIWidget::getDrawnBounds();
    r.width += getCaptionWidth();
    return r;
}

void ofxUIButton::draw() {
    const float x = rect_.getX(), y = rect_.getY();
    ofSetColor(value_ ? fill_ : kShade);
    ofRect(x, y, rect_.width, rect_.height);
    ofSetColor(fill_);
    outline(x, y, rect_.width, rect_.height);
    if (labelVisible_ && canvas_)
        drawTextMiddle(canvas_->getFont(size_), name_, x + rect_.width + padding_,
                       y + rect_.height / 2);
}

bool ofxUIButton::mousePressed(float x, float y) {
    if (!rect_.inside(x, y)) return false;
    pressed_ = true;
    value_ = true;
    fire();
    return true;
}

void ofxUIButton::mouseReleased(float, float) {
    if (!pressed_) return;
    pressed_ = false;
    value_ = false;
    fire();
}

// No event: the handlers acted on the press, and a release they were never
// meant to see must not reach them.
void ofxUIButton::cancelPress() {
    if (!pressed_) return;
    pressed_ = false;
    value_ = false;
}

ofxUIToggle::ofxUIToggle(const std::string& name, bool value, float w, float h, int size)
    : ofxUIButton(name, OFX_UI_WIDGET_TOGGLE, value, w, h, size) {}

void ofxUIToggle::draw() {
    const float x = rect_.getX(), y = rect_.getY();
    ofSetColor(kShade);
    ofRect(x, y, rect_.width, rect_.height);
    ofSetColor(fill_);
    // An "on" toggle is filled with a small margin so it still reads as a box.
    if (value_) {
        const float inset = std::min(3.0f, std::min(rect_.width, rect_.height) / 6);
        ofRect(x + inset, y + inset, rect_.width - 2 * inset, rect_.height - 2 * inset);
    }
    outline(x, y, rect_.width, rect_.height);
    if (labelVisible_ && canvas_)
        drawTextMiddle(canvas_->getFont(size_), name_, x + rect_.width + padding_,
                       y + rect_.height / 2);
}

bool ofxUIToggle::mousePressed(float x, float y) {
    if (!rect_.inside(x, y)) return false;
    if (radio_) {
        radio_->toggleClicked(this);
    } else {
        value_ = !value_;
        fire();
    }
    return true;
}

void ofxUIToggle::mouseReleased(float, float) {}

// ---- radio --------------------------------------------------------------

ofxUIRadio::ofxUIRadio(const std::string& name, const std::vector<std::string>& names,
                       int orientation, float w, float h, int size)
    : ofxUIWidget(name, OFX_UI_WIDGET_RADIO), orientation_(orientation), toggleW_(w), toggleH_(h) {
    title_ = new ofxUILabel(name, OFX_UI_FONT_MEDIUM);
    title_->getRect()->parent = &rect_;
    for (const std::string& n : names) {
        auto* t = new ofxUIToggle(n, false, w, h, size);
        t->radio_ = this;
        t->getRect()->parent = &rect_;
        toggles_.push_back(t);
    }
}

ofxUIRadio::~ofxUIRadio() {
    delete title_;
    for (ofxUIToggle* t : toggles_) delete t;
}

void ofxUIRadio::setCanvas(ofxUICanvas* canvas) {
    ofxUIWidget::setCanvas(canvas);
    title_->setCanvas(canvas);
    ofxUIRectangle* title = title_->getRect();
    title->x = 0;
    title->y = 0;
    const float top = title->height + OFX_UI_GLOBAL_WIDGET_SPACING;
    float width = title->width;
    float height = title->height;
    float x = 0, y = top;
    for (ofxUIToggle* t : toggles_) {
        t->setCanvas(canvas);
        ofxUIRectangle* r = t->getRect();
        r->x = x;
        r->y = y;
        const float extent = toggleW_ + t->getCaptionWidth();
        width = std::max(width, x + extent);
        height = std::max(height, y + toggleH_);
        if (orientation_ == OFX_UI_ORIENTATION_HORIZONTAL)
            x += extent + OFX_UI_GLOBAL_WIDGET_SPACING;
        else
            y += toggleH_ + OFX_UI_GLOBAL_WIDGET_SPACING;
    }
    rect_.width = width;
    rect_.height = height;
}

void ofxUIRadio::activateToggle(const std::string& name) {
    for (ofxUIToggle* t : toggles_) t->setValue(t->getName() == name);
}

ofxUIToggle* ofxUIRadio::getActive() const {
    for (ofxUIToggle* t : toggles_)
        if (t->getValue()) return t;
    return nullptr;
}

std::vector<ofxUIWidget*> ofxUIRadio::children() {
    return std::vector<ofxUIWidget*>(toggles_.begin(), toggles_.end());
}

void ofxUIRadio::draw() {
    title_->setColorFill(fill_);
    title_->draw();
    for (ofxUIToggle* t : toggles_)
        if (t->isVisible()) t->draw();
}

void ofxUIRadio::toggleClicked(ofxUIToggle* toggle) {
    for (ofxUIToggle* t : toggles_) t->setValue(t == toggle);
    if (canvas_) canvas_->triggerEvent(toggle);
}

// ---- text input ---------------------------------------------------------

ofxUITextInput::ofxUITextInput(const std::string& name, const std::string& text, float w, float h,
                               int size)
    : ofxUIWidget(name, OFX_UI_WIDGET_TEXTINPUT), text_(text), requestedH_(h), size_(size) {
    rect_.width = w;
    rect_.height = h;
}

void ofxUITextInput::setCanvas(ofxUICanvas* canvas) {
    ofxUIWidget::setCanvas(canvas);
    if (requestedH_ <= 0) {
        const ofTrueTypeFont& font = canvas->getFont(size_);
        rect_.height = font.getAscenderHeight() + font.getDescenderHeight() + 2 * padding_;
    }
}

void ofxUITextInput::draw() {
    if (!canvas_) return;
    const float x = rect_.getX(), y = rect_.getY();
    const float w = rect_.width, h = rect_.height;
    ofSetColor(kShade);
    ofRect(x, y, w, h);
    ofSetColor(fill_);
    outline(x, y, w, h);

    const ofTrueTypeFont& font = canvas_->getFont(size_);
    const std::string shown = getShownText();
    const float baseline = y + (h - font.getAscenderHeight() - font.getDescenderHeight()) / 2 +
                           font.getAscenderHeight();
    font.drawString(shown, x + padding_, baseline);
    if (focus_ && (ofGetElapsedTimeMillis() / 530) % 2 == 0) {
        const float cx = std::floor(x + padding_ + font.stringWidth(shown) + 2) + 0.5f;
        ofSetLineWidth(kStroke);
        ofLine(cx, y + padding_, cx, y + h - padding_);
        ofSetLineWidth(1);
    }
}

bool ofxUITextInput::mousePressed(float x, float y) {
    if (!rect_.inside(x, y)) return false;
    focus_ = true;
    return true;
}

void ofxUITextInput::keyPressed(int key) {
    if (!focus_) return;
    if (key == 13) {
        focus_ = false;
        fire();
    } else if (key == 8 || key == 127) {
        text_.erase(text_.size() - lastCharacterLength(text_, text_.size()));
    } else if (key >= 32 && key <= 126) {
        text_ += static_cast<char>(key);
    } else if (key >= 160 && key <= 255) {
        // The keyboard's Latin-1 letter, kept as UTF-8 like every text of
        // the kiosk. 128..159 are the C1 controls, no letters.
        text_ += static_cast<char>(0xC0 | (key >> 6));
        text_ += static_cast<char>(0x80 | (key & 0x3F));
    }
}

std::string ofxUITextInput::getShownText() const {
    if (!canvas_) return text_;
    const ofTrueTypeFont& font = canvas_->getFont(size_);
    // A long text shows its end, where typing happens: whole characters are
    // taken from the end while they fit. The width only grows as characters
    // are added, so this is the longest end that fits, and the cost follows
    // the field's width, not the length of the text.
    const float room = rect_.width - 2 * padding_ - 3;
    size_t start = text_.size();
    while (start > 0) {
        const size_t before = start - lastCharacterLength(text_, start);
        if (font.stringWidth(text_.substr(before)) > room) break;
        start = before;
    }
    return text_.substr(start);
}

// ---- sliders ------------------------------------------------------------

ofxUISlider::ofxUISlider(const std::string& name, float min, float max, float value, float w,
                         float h)
    : ofxUIWidget(name, w < h ? OFX_UI_WIDGET_SLIDER_V : OFX_UI_WIDGET_SLIDER_H),
      min_(min),
      max_(max),
      value_(min) {
    rect_.width = w;
    rect_.height = h;
    setValue(value);
}

void ofxUISlider::setValue(float scaled) {
    const float lo = std::min(min_, max_), hi = std::max(min_, max_);
    value_ = std::clamp(scaled, lo, hi);
    updateLabel();
}

float ofxUISlider::getScaledValue() const { return value_; }

float ofxUISlider::getValue() const {
    if (max_ == min_) return 0;
    return (value_ - min_) / (max_ - min_);
}

void ofxUISlider::updateLabel() {
    caption_ = kind_ == OFX_UI_WIDGET_SLIDER_V ? name_ : name_ + ": " + twoDecimals(value_);
}

void ofxUISlider::setCanvas(ofxUICanvas* canvas) { ofxUIWidget::setCanvas(canvas); }

ofRectangle ofxUISlider::getDrawnBounds() const {
    return withCaptionUnder(ofxUIWidget::getDrawnBounds(), canvas_, caption_, padding_);
}

void ofxUISlider::draw() {
    const float x = rect_.getX(), y = rect_.getY();
    const float w = rect_.width, h = rect_.height;
    const float v = getValue();
    ofSetColor(kShade);
    ofRect(x, y, w, h);
    ofSetColor(fill_);
    if (kind_ == OFX_UI_WIDGET_SLIDER_V)
        ofRect(x, y + h * (1 - v), w, h * v);
    else
        ofRect(x, y, w * v, h);
    outline(x, y, w, h);
    if (canvas_) drawTextTop(canvas_->getFont(OFX_UI_FONT_SMALL), caption_, x, y + h + padding_);
}

void ofxUISlider::setFromPoint(float px, float py) {
    const float x = rect_.getX(), y = rect_.getY();
    float v = 0;
    if (kind_ == OFX_UI_WIDGET_ROTARYSLIDER) {
        const float cx = x + rect_.width / 2, cy = y + rect_.height / 2;
        // Screen angle, clockwise from east, then measured along the track;
        // a point in the gap at the bottom goes to the nearer end.
        float deg = std::atan2(py - cy, px - cx) * 180.0f / 3.14159265f;
        float along = std::fmod(deg - kDialStart + 720.0f, 360.0f);
        if (along > kDialSweep)
            along = along - kDialSweep < (360 - kDialSweep) / 2 ? kDialSweep : 0;
        v = along / kDialSweep;
    } else if (kind_ == OFX_UI_WIDGET_SLIDER_V) {
        v = rect_.height > 0 ? 1 - (py - y) / rect_.height : 0;
    } else {
        v = rect_.width > 0 ? (px - x) / rect_.width : 0;
    }
    v = std::clamp(v, 0.0f, 1.0f);
    setValue(min_ + v * (max_ - min_));
    fire();
}

bool ofxUISlider::mousePressed(float x, float y) {
    if (!rect_.inside(x, y)) return false;
    dragging_ = true;
    setFromPoint(x, y);
    return true;
}

void ofxUISlider::mouseDragged(float x, float y) {
    if (dragging_) setFromPoint(x, y);
}

void ofxUISlider::mouseReleased(float, float) { dragging_ = false; }

ofxUIRotarySlider::ofxUIRotarySlider(float diameter, float min, float max, float value,
                                     const std::string& name)
    : ofxUISlider(name, min, max, value, diameter, diameter) {
    kind_ = OFX_UI_WIDGET_ROTARYSLIDER;
    updateLabel();
}

void ofxUIRotarySlider::draw() {
    const float x = rect_.getX(), y = rect_.getY();
    const float r = rect_.width / 2;
    const float cx = x + r, cy = y + r;
    const float inner = r * 0.62f;
    ofSetColor(kShade);
    ofArc(cx, cy, inner, r, kDialStart, kDialStart + kDialSweep);
    ofSetColor(fill_);
    const float v = getValue();
    if (v > 0) ofArc(cx, cy, inner, r, kDialStart, kDialStart + kDialSweep * v);
    if (canvas_)
        drawTextTop(canvas_->getFont(OFX_UI_FONT_SMALL), caption_, x, y + rect_.height + padding_);
}

// ---- image and spacer ---------------------------------------------------

ofxUIImage::ofxUIImage(float w, float h, ofImage* image, const std::string& name)
    : ofxUIWidget(name, OFX_UI_WIDGET_IMAGE), image_(image) {
    rect_.width = w;
    rect_.height = h;
}

ofRectangle ofxUIImage::getDrawnBounds() const {
    return withCaptionUnder(ofxUIWidget::getDrawnBounds(), canvas_, name_, padding_);
}

void ofxUIImage::draw() {
    const float x = rect_.getX(), y = rect_.getY();
    if (image_ && image_->isAllocated() && rect_.width > 0 && rect_.height > 0) {
        ofSetColor(255, 255, 255, 255);
        image_->draw(x, y, rect_.width, rect_.height);
    }
    if (canvas_) {
        ofSetColor(fill_);
        drawTextTop(canvas_->getFont(OFX_UI_FONT_SMALL), name_, x, y + rect_.height + padding_);
    }
}

ofxUISpacer::ofxUISpacer(float w, float h) : ofxUISpacer(w, h, "OFX_UI_SPACER") {}

ofxUISpacer::ofxUISpacer(float w, float h, const std::string& name)
    : ofxUIWidget(name, OFX_UI_WIDGET_SPACER) {
    rect_.width = w;
    rect_.height = h;
}

void ofxUISpacer::draw() {
    ofSetColor(fill_);
    ofRect(rect_.getX(), rect_.getY(), rect_.width, rect_.height);
}

// ---- canvas -------------------------------------------------------------

ofxUICanvas::ofxUICanvas(float x, float y, float w, float h) {
    rect_.x = x;
    rect_.y = y;
    rect_.width = w;
    rect_.height = h;
    for (int i = 0; i < 3; ++i) {
        fonts_[i] = std::make_unique<ofTrueTypeFont>();
        fonts_[i]->loadFont(kFontFile, kFontPoints[i], true, false, false, 0.3f, kFontDpi);
    }
    enable();
}

ofxUICanvas::~ofxUICanvas() {
    disable();
    for (ofxUIWidget* w : widgets_) delete w;
}

void ofxUICanvas::enable() {
    if (enabled_) return;
    enabled_ = true;
    ofCoreEvents& e = ofEvents();
    ofAddListener(e.draw, this, &ofxUICanvas::onDraw);
    ofAddListener(e.update, this, &ofxUICanvas::onUpdate);
    ofAddListener(e.mousePressed, this, &ofxUICanvas::onMousePressed);
    ofAddListener(e.mouseDragged, this, &ofxUICanvas::onMouseDragged);
    ofAddListener(e.mouseReleased, this, &ofxUICanvas::onMouseReleased);
    ofAddListener(e.keyPressed, this, &ofxUICanvas::onKeyPressed);
}

void ofxUICanvas::disable() {
    if (!enabled_) return;
    enabled_ = false;
    ofCoreEvents& e = ofEvents();
    ofRemoveListener(e.draw, this, &ofxUICanvas::onDraw);
    ofRemoveListener(e.update, this, &ofxUICanvas::onUpdate);
    ofRemoveListener(e.mousePressed, this, &ofxUICanvas::onMousePressed);
    ofRemoveListener(e.mouseDragged, this, &ofxUICanvas::onMouseDragged);
    ofRemoveListener(e.mouseReleased, this, &ofxUICanvas::onMouseReleased);
    ofRemoveListener(e.keyPressed, this, &ofxUICanvas::onKeyPressed);
    // A press that disabled its own screen gets no release here; a screen
    // that comes back must not release it later, nor show it still held
    // down, nor keep typing focus.
    pressed_ = nullptr;
    for (ofxUIWidget* w : widgets_) {
        w->cancelPress();
        for (ofxUIWidget* c : w->children()) c->cancelPress();
        if (auto* input = dynamic_cast<ofxUITextInput*>(w)) input->setFocus(false);
    }
}

ofxUIWidget* ofxUICanvas::place(ofxUIWidget* widget) {
    widget->setCanvas(this);
    widget->getRect()->parent = &rect_;
    widgets_.push_back(widget);
    previous_ = widget;
    return widget;
}

ofxUIWidget* ofxUICanvas::addWidgetDown(ofxUIWidget* widget) {
    if (!widget) return nullptr;
    ofxUIRectangle* r = widget->getRect();
    if (previous_) {
        const ofxUIRectangle p = previous_->getPaddingRect();
        r->x = OFX_UI_GLOBAL_WIDGET_SPACING;
        r->y = p.y + p.height + OFX_UI_GLOBAL_WIDGET_SPACING;
    } else {
        r->x = OFX_UI_GLOBAL_WIDGET_SPACING;
        r->y = OFX_UI_GLOBAL_WIDGET_SPACING;
    }
    return place(widget);
}

ofxUIWidget* ofxUICanvas::addWidgetRight(ofxUIWidget* widget) {
    if (!widget) return nullptr;
    ofxUIRectangle* r = widget->getRect();
    if (previous_) {
        const ofxUIRectangle p = previous_->getPaddingRect();
        r->x = p.x + p.width + OFX_UI_GLOBAL_WIDGET_SPACING;
        r->y = previous_->getRect()->y;
    } else {
        r->x = OFX_UI_GLOBAL_WIDGET_SPACING;
        r->y = OFX_UI_GLOBAL_WIDGET_SPACING;
    }
    return place(widget);
}

ofxUIWidget* ofxUICanvas::addWidgetEastOf(ofxUIWidget* widget, const std::string& reference) {
    if (!widget) return nullptr;
    ofxUIRectangle* r = widget->getRect();
    if (ofxUIWidget* ref = getWidget(reference)) {
        const ofxUIRectangle p = ref->getPaddingRect();
        r->x = p.x + p.width + OFX_UI_GLOBAL_WIDGET_SPACING;
        r->y = ref->getRect()->y;
    } else {
        r->y = OFX_UI_GLOBAL_WIDGET_SPACING;
    }
    return place(widget);
}

ofxUIWidget* ofxUICanvas::addWidgetSouthOf(ofxUIWidget* widget, const std::string& reference) {
    if (!widget) return nullptr;
    ofxUIRectangle* r = widget->getRect();
    if (ofxUIWidget* ref = getWidget(reference)) {
        const ofxUIRectangle p = ref->getPaddingRect();
        r->x = ref->getRect()->x;
        r->y = p.y + p.height + OFX_UI_GLOBAL_WIDGET_SPACING;
    } else {
        r->y = OFX_UI_GLOBAL_WIDGET_SPACING;
    }
    return place(widget);
}

ofxUIWidget* ofxUICanvas::addWidget(ofxUIWidget* widget) { return addWidgetDown(widget); }

ofxUISpacer* ofxUICanvas::addSpacer(float w, float h) {
    auto* spacer = new ofxUISpacer(w, h);
    addWidget(spacer);
    return spacer;
}

ofxUIWidget* ofxUICanvas::getWidget(const std::string& name) {
    for (ofxUIWidget* w : widgets_) {
        if (w->getName() == name) return w;
        for (ofxUIWidget* c : w->children())
            if (c->getName() == name) return c;
    }
    return nullptr;
}

ofTrueTypeFont& ofxUICanvas::getFont(int size) { return *fonts_[std::clamp(size, 0, 2)]; }

void ofxUICanvas::triggerEvent(ofxUIWidget* widget) {
    ofxUIEventArgs args;
    args.widget = widget;
    ofNotifyEvent(newGUIEvent, args);
}

void ofxUICanvas::draw() {
    if (!enabled_ || !ofHasGLContext()) return;
    const ofColor before = ofGetStyleColor();
    ofEnableAlphaBlending();
    ofFill();
    if (drawBack_) {
        ofSetColor(0, 0, 0, 60);
        ofRect(rect_.getX(), rect_.getY(), rect_.width, rect_.height);
    }
    for (ofxUIWidget* w : widgets_)
        if (w->isVisible()) w->draw();
    ofSetColor(before);
    ofFill();
}

void ofxUICanvas::update() {}

void ofxUICanvas::mousePressed(int x, int y) {
    if (!enabled_) return;
    // Children (the radio's toggles) take the press for their owner.
    std::vector<std::pair<ofxUIWidget*, ofxUIWidget*>> targets;
    for (ofxUIWidget* w : widgets_) {
        std::vector<ofxUIWidget*> kids = w->children();
        if (kids.empty()) targets.emplace_back(w, nullptr);
        for (ofxUIWidget* c : kids) targets.emplace_back(c, w);
    }
    ofxUIWidget* hit = nullptr;
    // A click anywhere else takes the typing focus away from a text input.
    for (auto& [w, owner] : targets)
        if (w->getKind() == OFX_UI_WIDGET_TEXTINPUT &&
            !(visibleInCanvas(w, owner) && w->getRect()->inside(x, y)))
            static_cast<ofxUITextInput*>(w)->setFocus(false);
    for (auto& [w, owner] : targets) {
        if (!visibleInCanvas(w, owner)) continue;
        if (w->mousePressed(static_cast<float>(x), static_cast<float>(y))) {
            hit = w;
            break;
        }
    }
    // The handler may have disabled this canvas; then no release belongs here.
    if (enabled_) pressed_ = hit;
}

void ofxUICanvas::mouseDragged(int x, int y) {
    if (!enabled_ || !pressed_) return;
    pressed_->mouseDragged(static_cast<float>(x), static_cast<float>(y));
}

void ofxUICanvas::mouseReleased(int x, int y) {
    if (!enabled_ || !pressed_) return;
    ofxUIWidget* w = pressed_;
    pressed_ = nullptr;
    w->mouseReleased(static_cast<float>(x), static_cast<float>(y));
}

void ofxUICanvas::keyPressed(int key) {
    if (!enabled_) return;
    for (ofxUIWidget* w : widgets_) {
        if (w->getKind() != OFX_UI_WIDGET_TEXTINPUT || !w->isVisible()) continue;
        auto* input = static_cast<ofxUITextInput*>(w);
        if (input->hasFocus()) input->keyPressed(key);
    }
}

void ofxUICanvas::onDraw(ofEventArgs&) { draw(); }
void ofxUICanvas::onUpdate(ofEventArgs&) { update(); }
void ofxUICanvas::onMousePressed(ofMouseEventArgs& a) { mousePressed(a.x, a.y); }
void ofxUICanvas::onMouseDragged(ofMouseEventArgs& a) { mouseDragged(a.x, a.y); }
void ofxUICanvas::onMouseReleased(ofMouseEventArgs& a) { mouseReleased(a.x, a.y); }
void ofxUICanvas::onKeyPressed(ofKeyEventArgs& a) { keyPressed(a.key); }
