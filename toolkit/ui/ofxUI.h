// The widget kit: a canvas (one screen) holding labels, buttons, toggles, a
// radio, a text input, sliders, a dial, an image and spacers.
//
// Layout: every widget has a rectangle relative to its canvas and a padding
// of 4 pixels around it (its padded rectangle); placed widgets are 8 pixels
// apart. Placement is relative to the previous widget (the one placed last)
// or to a named one; see ofxUICanvas. Sizes never change after placement
// except a label's, whose rectangle always fits its current text.
//
// Fonts: every canvas loads "GUI/NewMedia Fett.ttf" (data folder) at 10, 8
// and 6 points at 150 dpi (large, medium, small); a missing file falls back
// as ofTrueTypeFont does.
//
// Events: a canvas delivers its widgets' events through newGUIEvent on the
// main thread. A button fires on the press (value true) and again on the
// release (value false), wherever the mouse is released. A toggle fires once
// per click, on the press, with its new value; a radio's toggles fire as
// themselves (kind OFX_UI_WIDGET_TOGGLE), always with the value true. A hidden
// widget is neither drawn nor pressable but keeps its place; a disabled
// canvas is neither drawn nor given input. Disabling a canvas ends a press
// on it without a release event: a button pressed then is released (value
// false) when its screen shows again. The text input takes the keyboard
// focus when clicked and then receives keys after the application's own
// keyPressed has seen them.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofEvents.h"
#include "ofImage.h"
#include "ofTrueTypeFont.h"
#include "ofTypes.h"

enum ofxUIWidgetKind {
    OFX_UI_WIDGET_LABEL,
    OFX_UI_WIDGET_BUTTON,
    OFX_UI_WIDGET_TOGGLE,
    OFX_UI_WIDGET_RADIO,
    OFX_UI_WIDGET_TEXTINPUT,
    OFX_UI_WIDGET_SLIDER_H,
    OFX_UI_WIDGET_SLIDER_V,
    OFX_UI_WIDGET_ROTARYSLIDER,
    OFX_UI_WIDGET_IMAGE,
    OFX_UI_WIDGET_SPACER
};
enum ofxUIFontSize { OFX_UI_FONT_LARGE, OFX_UI_FONT_MEDIUM, OFX_UI_FONT_SMALL };
enum ofxUIOrientation { OFX_UI_ORIENTATION_VERTICAL, OFX_UI_ORIENTATION_HORIZONTAL };

constexpr float OFX_UI_GLOBAL_PADDING = 4;
constexpr float OFX_UI_GLOBAL_WIDGET_SPACING = 8;

class ofxUICanvas;
class ofxUIWidget;
class ofxUIRadio;

// x, y relative to the parent; getX/getY absolute (own plus all parents').
class ofxUIRectangle {
public:
    float x = 0, y = 0, width = 0, height = 0;
    ofxUIRectangle* parent = nullptr;
    float getX() const;
    float getY() const;
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    bool inside(float absX, float absY) const;
};

struct ofxUIEventArgs {
    ofxUIWidget* widget = nullptr;
    std::string getName() const;
    int getKind() const;
};

class ofxUIWidget {
public:
    virtual ~ofxUIWidget();
    const std::string& getName() const { return name_; }
    int getKind() const { return kind_; }
    ofxUIRectangle* getRect() { return &rect_; }
    // The rectangle grown by the padding on every side. A button's or
    // toggle's visible caption belongs to it too, so whatever is placed to
    // its right never covers the caption.
    virtual ofxUIRectangle getPaddingRect() const;
    // Where the widget draws, in window coordinates: its rectangle and the
    // caption that goes with it (right of a button's box, under a slider,
    // a dial or a picture), without the padding.
    virtual ofRectangle getDrawnBounds() const;
    float getPadding() const { return padding_; }
    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    void setColorFill(const ofColor& color) { fill_ = color; }
    const ofColor& getColorFill() const { return fill_; }
    ofxUICanvas* getCanvas() const { return canvas_; }

    // Called by the canvas (absolute window coordinates).
    virtual void draw() {}
    virtual bool mousePressed(float, float) { return false; }
    virtual void mouseDragged(float, float) {}
    virtual void mouseReleased(float, float) {}
    virtual void keyPressed(int) {}
    // The canvas is being disabled in the middle of a press (a handler
    // switched screens): the press ends here, silently, so the widget looks
    // released when its screen shows again. Values the press made stay.
    virtual void cancelPress() {}
    // Called when the canvas adopts the widget: fonts and size can be fixed.
    virtual void setCanvas(ofxUICanvas* canvas);
    // Widgets that own further widgets (the radio's toggles).
    virtual std::vector<ofxUIWidget*> children() { return {}; }

protected:
    ofxUIWidget(const std::string& name, int kind);
    void fire();  // delivers an event for this widget through its canvas

    std::string name_;
    int kind_;
    ofxUIRectangle rect_;
    float padding_ = OFX_UI_GLOBAL_PADDING;
    bool visible_ = true;
    ofColor fill_{255, 255, 255, 200};
    ofxUICanvas* canvas_ = nullptr;
};

class ofxUILabel : public ofxUIWidget {
public:
    ofxUILabel(const std::string& name, int size);  // text = name
    ofxUILabel(const std::string& name, const std::string& text, int size);
    void setLabel(const std::string& text);  // the rectangle follows the text
    const std::string& getLabel() const { return text_; }
    int getSize() const { return size_; }
    // A width above 0 makes the label wrap: its text is broken into lines
    // whose ink is at most that wide, at blanks (which the break takes), and
    // inside a word only when the word alone is wider. Lines are one line
    // height of the font apart. 0, the default, keeps the text on one line
    // however long it is.
    void setWrapWidth(float width);
    float getWrapWidth() const { return wrapWidth_; }
    // One line as draw() puts it: the text with its baseline starting at
    // (x, baseline), absolute window coordinates.
    struct Line {
        std::string text;
        float x, baseline;
    };
    std::vector<Line> getDrawnLines() const;
    void setCanvas(ofxUICanvas* canvas) override;
    void draw() override;

private:
    void fit();
    std::string text_;
    int size_;
    float wrapWidth_ = 0;
    // Filled by fit(): the lines, and where each one's baseline and ink left
    // edge lie relative to the rectangle's top-left.
    std::vector<Line> lines_;
};

class ofxUIButton : public ofxUIWidget {
public:
    ofxUIButton(const std::string& name, bool value, float w, float h,
                int size = OFX_UI_FONT_SMALL);
    bool getValue() const { return value_; }
    void setValue(bool value) { value_ = value; }
    // The caption (the name, right of the box) can be switched off.
    void setLabelVisible(bool visible) { labelVisible_ = visible; }
    bool isLabelVisible() const { return labelVisible_; }
    // The room the caption takes right of the box, its gap included (0
    // without a caption or before the canvas adopts the widget).
    float getCaptionWidth() const;
    ofxUIRectangle getPaddingRect() const override;
    ofRectangle getDrawnBounds() const override;
    void draw() override;
    bool mousePressed(float x, float y) override;
    void mouseReleased(float x, float y) override;
    void cancelPress() override;

protected:
    ofxUIButton(const std::string& name, int kind, bool value, float w, float h, int size);
    bool value_;
    bool labelVisible_ = true;
    bool pressed_ = false;
    int size_;
};

class ofxUIToggle : public ofxUIButton {
public:
    ofxUIToggle(const std::string& name, bool value, float w, float h,
                int size = OFX_UI_FONT_SMALL);
    void draw() override;
    bool mousePressed(float x, float y) override;
    void mouseReleased(float x, float y) override;

private:
    friend class ofxUIRadio;
    ofxUIRadio* radio_ = nullptr;  // the radio that owns this toggle, if any
};

class ofxUIRadio : public ofxUIWidget {
public:
    // A title label (medium font) with the toggles under it (vertical) or
    // side by side (horizontal), 8 pixels apart; its rectangle encloses them
    // all, the toggles' captions included, so that a widget placed east of
    // the radio clears the captions.
    ofxUIRadio(const std::string& name, const std::vector<std::string>& names, int orientation,
               float w, float h, int size = OFX_UI_FONT_SMALL);
    ~ofxUIRadio() override;
    // Switches the named toggle on and every other off; fires no event.
    void activateToggle(const std::string& name);
    ofxUIToggle* getActive() const;
    const std::vector<ofxUIToggle*>& getToggles() const { return toggles_; }
    void setCanvas(ofxUICanvas* canvas) override;
    std::vector<ofxUIWidget*> children() override;
    void draw() override;
    // Called by a toggle of this radio when it was switched on by a click.
    void toggleClicked(ofxUIToggle* toggle);

private:
    ofxUILabel* title_ = nullptr;
    std::vector<ofxUIToggle*> toggles_;
    int orientation_;
    float toggleW_, toggleH_;
};

class ofxUITextInput : public ofxUIWidget {
public:
    // Height 0: fitted to the font (its ascender and descender plus the
    // padding above and below the text).
    ofxUITextInput(const std::string& name, const std::string& text, float w, float h = 0,
                   int size = OFX_UI_FONT_MEDIUM);
    // The text is UTF-8: a typed key 160..255 (the keyboard's Latin-1
    // letter) is stored as its two-byte UTF-8 form, ASCII keys as their
    // byte; Backspace and Delete remove the last whole character.
    const std::string& getTextString() const { return text_; }
    void setTextString(const std::string& text) { text_ = text; }
    // What the field shows: the longest end of the text, in whole
    // characters, that fits inside it.
    std::string getShownText() const;
    bool hasFocus() const { return focus_; }
    void setFocus(bool focus) { focus_ = focus; }
    void setCanvas(ofxUICanvas* canvas) override;
    void draw() override;
    bool mousePressed(float x, float y) override;
    void keyPressed(int key) override;

private:
    std::string text_;
    float requestedH_;
    int size_;
    bool focus_ = false;
};

class ofxUISlider : public ofxUIWidget {
public:
    // Vertical when narrower than high. A horizontal slider's caption shows
    // "name: value" (two decimals); a vertical one's only the name.
    ofxUISlider(const std::string& name, float min, float max, float value, float w, float h);
    void setValue(float scaled);   // clamped to the range; renews the caption
    float getScaledValue() const;  // in min..max
    float getValue() const;        // normalised 0..1
    float getMin() const { return min_; }
    float getMax() const { return max_; }
    void updateLabel();
    const std::string& getCaption() const { return caption_; }
    ofRectangle getDrawnBounds() const override;
    void setCanvas(ofxUICanvas* canvas) override;
    void draw() override;
    bool mousePressed(float x, float y) override;
    void mouseDragged(float x, float y) override;
    void mouseReleased(float x, float y) override;
    void cancelPress() override { dragging_ = false; }

protected:
    void setFromPoint(float x, float y);
    float min_, max_, value_;
    std::string caption_;
    bool dragging_ = false;
};

class ofxUIRotarySlider : public ofxUISlider {
public:
    // A dial of the given diameter; caption "name: value" (two decimals,
    // small font) under it.
    ofxUIRotarySlider(float diameter, float min, float max, float value, const std::string& name);
    void draw() override;

protected:
    // The dial turns with a drag: its value follows the angle.
};

class ofxUIImage : public ofxUIWidget {
public:
    // The picture drawn at w x h, its name as a caption (small font) under it.
    ofxUIImage(float w, float h, ofImage* image, const std::string& name);
    ofRectangle getDrawnBounds() const override;
    void draw() override;

private:
    ofImage* image_;
};

class ofxUISpacer : public ofxUIWidget {
public:
    ofxUISpacer(float w, float h);  // name "OFX_UI_SPACER"
    ofxUISpacer(float w, float h, const std::string& name);
    void draw() override;
};

class ofxUICanvas {
public:
    // Enabled at creation: it listens to the runner's draw, update, mouse and
    // key events.
    ofxUICanvas(float x, float y, float w, float h);
    ~ofxUICanvas();
    ofxUICanvas(const ofxUICanvas&) = delete;
    ofxUICanvas& operator=(const ofxUICanvas&) = delete;

    void enable();
    void disable();
    bool isEnabled() const { return enabled_; }
    void setDrawBack(bool drawBack) { drawBack_ = drawBack; }

    // Placement (relative to the canvas's top-left; the canvas takes the
    // widget over and deletes it):
    // - addWidgetDown: top = previous widget's padded bottom + 8, left = 8;
    //   the first widget goes to (8, 8).
    // - addWidgetRight: left = previous widget's padded right + 8, top =
    //   previous widget's top.
    // - addWidgetEastOf(ref): left = ref's padded right + 8, top = ref's top;
    //   with no such widget only top := 8.
    // - addWidgetSouthOf(ref): top = ref's padded bottom + 8, left = ref's
    //   left; with no such widget only top := 8.
    // - addWidget: the default placement, the same as addWidgetDown.
    ofxUIWidget* addWidgetDown(ofxUIWidget* widget);
    ofxUIWidget* addWidgetRight(ofxUIWidget* widget);
    ofxUIWidget* addWidgetEastOf(ofxUIWidget* widget, const std::string& reference);
    ofxUIWidget* addWidgetSouthOf(ofxUIWidget* widget, const std::string& reference);
    ofxUIWidget* addWidget(ofxUIWidget* widget);
    ofxUISpacer* addSpacer(float w, float h);  // unnamed spacer, default placement

    // The first widget of that name (radio toggles included); null when none.
    ofxUIWidget* getWidget(const std::string& name);
    const std::vector<ofxUIWidget*>& getWidgets() const { return widgets_; }
    ofxUIRectangle* getRect() { return &rect_; }
    float getPadding() const { return OFX_UI_GLOBAL_PADDING; }
    ofTrueTypeFont& getFont(int size);

    ofEvent<ofxUIEventArgs> newGUIEvent;

    // Also called by the runner's events while enabled; public for tests.
    void draw();
    void update();
    void mousePressed(int x, int y);
    void mouseDragged(int x, int y);
    void mouseReleased(int x, int y);
    void keyPressed(int key);
    void triggerEvent(ofxUIWidget* widget);

private:
    void onDraw(ofEventArgs&);
    void onUpdate(ofEventArgs&);
    void onMousePressed(ofMouseEventArgs&);
    void onMouseDragged(ofMouseEventArgs&);
    void onMouseReleased(ofMouseEventArgs&);
    void onKeyPressed(ofKeyEventArgs&);
    ofxUIWidget* place(ofxUIWidget* widget);

    ofxUIRectangle rect_;
    bool enabled_ = false;
    bool drawBack_ = true;
    std::vector<ofxUIWidget*> widgets_;  // owned, in placement order
    ofxUIWidget* previous_ = nullptr;
    ofxUIWidget* pressed_ = nullptr;
    std::unique_ptr<ofTrueTypeFont> fonts_[3];
};
