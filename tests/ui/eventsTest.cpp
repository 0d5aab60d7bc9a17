// Input through the headless runner: button presses and releases, toggles
// and radios, hidden widgets and disabled canvases, typing into the text
// input after the application has seen the key, sliders and the dial.
#include <memory>

#include "ofBaseApp.h"
#include "ofConstants.h"
#include "uiTestSupport.h"

namespace {

using uitest::Event;
using uitest::HeadlessUi;
using uitest::Recorder;

class Events : public HeadlessUi {};

TEST_F(Events, ButtonFiresTrueOnPressAndFalseOnRelease) {
    ofxUICanvas canvas(168, 240, 640, 480);
    auto* start = new ofxUIButton("START", false, 48, 48);
    canvas.addWidgetDown(start);
    Recorder rec;
    rec.listen(canvas);

    ofHeadless::mousePressed(cx(start), cy(start));
    EXPECT_TRUE(start->getValue());
    ASSERT_EQ(rec.events, (std::vector<Event>{{"START", OFX_UI_WIDGET_BUTTON, true}}));
    // Released far away: still the pressed button's release.
    ofHeadless::mouseReleased(5, 5);
    EXPECT_FALSE(start->getValue());
    EXPECT_EQ(rec.events, (std::vector<Event>{{"START", OFX_UI_WIDGET_BUTTON, true},
                                              {"START", OFX_UI_WIDGET_BUTTON, false}}));

    // A press beside the box, where only its caption is drawn, is no press.
    rec.events.clear();
    ofHeadless::click(static_cast<int>(start->getRect()->getX() + 48 + 10), cy(start));
    ofHeadless::click(static_cast<int>(start->getRect()->getX() - 2), cy(start));
    EXPECT_TRUE(rec.events.empty());
    // The edge of the box is part of it.
    ofHeadless::click(static_cast<int>(start->getRect()->getX()),
                      static_cast<int>(start->getRect()->getY()));
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(Events, RadioTogglesAreExclusiveAndFirePerClick) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* radio = new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, 24, 24);
    canvas.addWidgetDown(radio);
    Recorder rec;
    rec.listen(canvas);
    ofxUIToggle* fresh = radio->getToggles()[0];
    ofxUIToggle* existing = radio->getToggles()[1];

    // Switching programmatically fires nothing.
    radio->activateToggle("NEW");
    EXPECT_TRUE(fresh->getValue());
    EXPECT_FALSE(existing->getValue());
    EXPECT_EQ(radio->getActive(), fresh);
    EXPECT_TRUE(rec.events.empty());

    struct Step {
        ofxUIToggle* clicked;
        bool freshOn, existingOn;
    } steps[] = {
        {existing, false, true},
        {existing, false, true},  // the active one stays on and fires again
        {fresh, true, false},
    };
    for (const auto& s : steps) {
        rec.events.clear();
        click(s.clicked);
        EXPECT_EQ(fresh->getValue(), s.freshOn) << s.clicked->getName();
        EXPECT_EQ(existing->getValue(), s.existingOn) << s.clicked->getName();
        EXPECT_EQ(rec.events,
                  (std::vector<Event>{{s.clicked->getName(), OFX_UI_WIDGET_TOGGLE, true}}));
    }
    // The title is no toggle.
    rec.events.clear();
    ofHeadless::click(static_cast<int>(radio->getRect()->getX() + 2),
                      static_cast<int>(radio->getRect()->getY() + 2));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(radio->getActive(), fresh);
}

TEST_F(Events, LoneToggleFlipsOncePerClick) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* toggle = new ofxUIToggle("SOUND", false, 24, 24);
    canvas.addWidgetDown(toggle);
    Recorder rec;
    rec.listen(canvas);
    click(toggle);
    click(toggle);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"SOUND", OFX_UI_WIDGET_TOGGLE, true},
                                              {"SOUND", OFX_UI_WIDGET_TOGGLE, false}}));
}

TEST_F(Events, HiddenWidgetsAndDisabledCanvasesTakeNoInput) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* start = new ofxUIButton("START", false, 48, 48);
    auto* scores = new ofxUIButton("SCORES", false, 48, 48);
    auto* radio = new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, 24, 24);
    canvas.addWidgetDown(start);
    canvas.addWidgetRight(scores);
    canvas.addWidgetDown(radio);
    Recorder rec;
    rec.listen(canvas);

    scores->setVisible(false);
    radio->setVisible(false);
    click(scores);
    click(radio->getToggles()[1]);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(radio->getToggles()[1]->getValue());

    canvas.disable();
    EXPECT_FALSE(canvas.isEnabled());
    click(start);
    canvas.mousePressed(cx(start), cy(start));  // also when called directly
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(start->getValue());

    canvas.enable();
    canvas.enable();  // twice is still one registration: one event per press
    scores->setVisible(true);
    click(scores);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"SCORES", OFX_UI_WIDGET_BUTTON, true},
                                              {"SCORES", OFX_UI_WIDGET_BUTTON, false}}));
}

// A press whose handler switches screens: the old screen gets no release,
// and the new one does not take the release for a press it never saw.
TEST_F(Events, PressThatSwitchesScreens) {
    ofxUICanvas login(0, 0, 640, 480), next(0, 0, 640, 480);
    next.disable();
    auto* start = new ofxUIButton("START", false, 48, 48);
    auto* other = new ofxUIButton("OTHER", false, 48, 48);
    login.addWidgetDown(start);
    next.addWidgetDown(other);
    struct Switcher {
        ofxUICanvas *from, *to;
        std::vector<Event> seen;
        void onGui(ofxUIEventArgs& a) {
            const bool v = static_cast<ofxUIButton*>(a.widget)->getValue();
            seen.push_back({a.getName(), a.getKind(), v});
            if (a.getName() == "START" && v) {
                from->disable();
                to->enable();
            }
        }
    } sw{&login, &next, {}};
    ofAddListener(login.newGUIEvent, &sw, &Switcher::onGui);
    ofAddListener(next.newGUIEvent, &sw, &Switcher::onGui);

    click(start);  // both buttons lie under the same point
    EXPECT_EQ(sw.seen, (std::vector<Event>{{"START", OFX_UI_WIDGET_BUTTON, true}}));
    EXPECT_FALSE(other->getValue());
    click(other);
    EXPECT_EQ(sw.seen.size(), 3u);
}

// The press that switched screens never gets its release; when the screen
// shows again its button is drawn released, no event comes of it, and the
// next click is an ordinary one. A toggle (a kind of button) keeps its value.
TEST_F(Events, ScreenThatComesBackShowsItsButtonReleased) {
    ofxUICanvas login(0, 0, 640, 480), next(0, 0, 640, 480);
    next.disable();
    auto* start = new ofxUIButton("START", false, 48, 48);
    auto* back = new ofxUIButton("FINISH", false, 48, 48);
    auto* radio = new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, 24, 24);
    login.addWidgetDown(start);
    login.addWidgetDown(radio);
    next.addWidgetDown(back);
    radio->activateToggle("EXISTING");
    struct Switcher {
        ofxUICanvas *a, *b;
        std::vector<Event> seen;
        void onGui(ofxUIEventArgs& e) {
            auto* button = dynamic_cast<ofxUIButton*>(e.widget);
            const bool v = button && button->getValue();
            seen.push_back({e.getName(), e.getKind(), v});
            if (!v) return;
            if (e.getName() == "START") {
                a->disable();
                b->enable();
            } else if (e.getName() == "FINISH") {
                b->disable();
                a->enable();
            }
        }
    } sw{&login, &next, {}};
    ofAddListener(login.newGUIEvent, &sw, &Switcher::onGui);
    ofAddListener(next.newGUIEvent, &sw, &Switcher::onGui);

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        sw.seen.clear();
        click(start);
        EXPECT_FALSE(start->getValue()) << "START still held down on the hidden screen";
        EXPECT_TRUE(next.isEnabled());
        click(back);
        EXPECT_TRUE(login.isEnabled());
        EXPECT_FALSE(start->getValue());
        EXPECT_FALSE(back->getValue());
        // One press event each, no releases: neither screen saw its release.
        EXPECT_EQ(sw.seen, (std::vector<Event>{{"START", OFX_UI_WIDGET_BUTTON, true},
                                               {"FINISH", OFX_UI_WIDGET_BUTTON, true}}));
    }
    EXPECT_TRUE(radio->getToggles()[1]->getValue());
    EXPECT_FALSE(radio->getToggles()[0]->getValue());
}

TEST_F(Events, TriggerEventNotifiesWithTheWidget) {
    ofxUICanvas canvas(0, 0, 640, 480);
    ofxUIWidget* label = canvas.addWidgetDown(new ofxUILabel("NAME", OFX_UI_FONT_MEDIUM));
    Recorder rec;
    rec.listen(canvas);
    canvas.triggerEvent(label);
    EXPECT_EQ(rec.events, (std::vector<Event>{{"NAME", OFX_UI_WIDGET_LABEL, false}}));
}

// The application sees each key before the screens do; only a focused input
// takes it.
class TypingApp : public ofBaseApp {
public:
    ofxUICanvas* canvas = nullptr;
    ofxUITextInput* input = nullptr;
    ofxUIButton* start = nullptr;
    Recorder rec;
    std::vector<std::pair<int, std::string>> seen;  // key, input text at that moment

    void setup() override {
        canvas = new ofxUICanvas(168, 240, 640, 480);
        start = new ofxUIButton("START", false, 48, 48);
        canvas->addWidgetDown(start);
        input = new ofxUITextInput("ID", "", 232, 0, OFX_UI_FONT_MEDIUM);
        canvas->addWidgetDown(input);
        rec.listen(*canvas);
    }
    void keyPressed(int key) override { seen.emplace_back(key, input->getTextString()); }
    void exit() override { delete canvas; }
};

TEST_F(Events, TextInputTakesKeysOnlyWhileFocused) {
    auto* app = new TypingApp;
    ofHeadless::runApp(app);
    ofxUITextInput* input = app->input;

    ofHeadless::keyPressed('x');
    EXPECT_EQ(input->getTextString(), "");
    EXPECT_FALSE(input->hasFocus());

    click(input);
    EXPECT_TRUE(input->hasFocus());
    for (int key :
         std::initializer_list<int>{'N', 'o', 'r', 'a', ' ', 0xE9, OF_KEY_LEFT, OF_KEY_F1, 9, 7})
        ofHeadless::keyPressed(key);
    EXPECT_EQ(input->getTextString(), "Nora \xC3\xA9");  // the Latin-1 key as UTF-8
    // The application saw every key, each before the input took it.
    ASSERT_EQ(app->seen.size(), 11u);
    EXPECT_EQ(app->seen[2], (std::pair<int, std::string>{'o', "N"}));

    ofHeadless::keyPressed(OF_KEY_BACKSPACE);
    ofHeadless::keyPressed(OF_KEY_DEL);
    EXPECT_EQ(input->getTextString(), "Nora");
    EXPECT_TRUE(app->rec.events.empty());  // typing fires nothing

    ofHeadless::keyPressed(OF_KEY_RETURN);
    EXPECT_FALSE(input->hasFocus());
    EXPECT_EQ(app->rec.events, (std::vector<Event>{{"ID", OFX_UI_WIDGET_TEXTINPUT, false}}));
    ofHeadless::keyPressed('z');
    EXPECT_EQ(input->getTextString(), "Nora");

    // A click elsewhere takes the focus away; a hidden input takes no keys.
    click(input);
    click(app->start);
    ofHeadless::keyPressed('z');
    EXPECT_EQ(input->getTextString(), "Nora");
    click(input);
    input->setVisible(false);
    ofHeadless::keyPressed('z');
    EXPECT_EQ(input->getTextString(), "Nora");
    input->setVisible(true);
    ofHeadless::keyPressed('!');
    EXPECT_EQ(input->getTextString(), "Nora!");

    // Emptying from outside and typing on.
    input->setTextString("");
    ofHeadless::keyPressed(OF_KEY_BACKSPACE);
    ofHeadless::keyPressed('1');
    EXPECT_EQ(input->getTextString(), "1");
}

// The keyboard gives a letter beyond ASCII as its Latin-1 code; the input
// keeps it as UTF-8, and Backspace takes whole characters.
TEST_F(Events, TextInputKeepsLatin1KeysAsUtf8) {
    auto* app = new TypingApp;
    ofHeadless::runApp(app);
    ofxUITextInput* input = app->input;
    click(input);

    const struct {
        const char* what;
        std::vector<int> keys;
        std::string text;
    } cases[] = {
        {"a letter, then ASCII",
         {0xD6, 'b', '1'},
         "\xC3\x96"
         "b1"},
        {"the first and last Latin-1 keys", {0xA0, 0xFF}, "\xC2\xA0\xC3\xBF"},
        {"every printable ASCII key keeps its byte", {' ', '~', '%', '<'}, " ~%<"},
        {"C1 controls are no letters", {'a', 0x80, 0x85, 0x9F, 'b'}, "ab"},
        {"Backspace takes the whole letter", {'a', 0xD6, OF_KEY_BACKSPACE}, "a"},
        {"Delete too", {0xE9, 0xE9, OF_KEY_DEL}, "\xC3\xA9"},
        {"and then the ASCII before it", {'x', 0xE9, OF_KEY_BACKSPACE, OF_KEY_BACKSPACE}, ""},
        {"on an empty text nothing", {OF_KEY_BACKSPACE, 0xFC}, "\xC3\xBC"},
    };
    for (const auto& c : cases) {
        input->setTextString("");
        for (int key : c.keys) ofHeadless::keyPressed(key);
        EXPECT_EQ(input->getTextString(), c.text) << c.what;
    }

    // Texts set from outside, as the font reads them: Backspace takes a
    // three- or four-byte character whole, and a byte that is not part of
    // valid UTF-8 (drawn as its Latin-1 letter) on its own.
    const struct {
        std::string before, after;
    } erased[] = {
        {"a\xE6\x97\xA5", "a"},
        {"a\xF0\x9F\x8E\xB5", "a"},
        {"a\xE9", "a"},                // Latin-1
        {"\xC3\xA9\xA9", "\xC3\xA9"},  // a stray continuation byte after a letter
        {"a\xE6\x97", "a\xE6"},        // a cut sequence: byte by byte
        {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80"},
        {"\xED\xA0\x80", "\xED\xA0"},  // a surrogate is no character
        {"\xC3", ""},
    };
    for (const auto& e : erased) {
        input->setTextString(e.before);
        ofHeadless::keyPressed(OF_KEY_BACKSPACE);
        EXPECT_EQ(input->getTextString(), e.after) << testing::PrintToString(e.before);
    }
}

// A text longer than the field shows its end, cut at whole characters: no
// half of a two-byte letter is left at the front to be drawn as another.
TEST_F(Events, LongTextShowsItsEndInWholeCharacters) {
    ofxUICanvas canvas(0, 0, 640, 480);
    std::vector<ofxUITextInput*> inputs;
    for (int w = 40; w <= 232; w += 3) {
        inputs.push_back(new ofxUITextInput("ID" + std::to_string(w), "", static_cast<float>(w), 0,
                                            OFX_UI_FONT_MEDIUM));
        canvas.addWidgetDown(inputs.back());
    }
    const ofTrueTypeFont& font = canvas.getFont(OFX_UI_FONT_MEDIUM);
    const std::string letters[] = {"\xC3\x96", "b", "\xC3\xA9", "\xE6\x97\xA5", "W", "i"};
    std::string text;
    for (int i = 0; i < 60; ++i) text += letters[(i * 7) % 6];
    for (ofxUITextInput* input : inputs) {
        input->setTextString(text);
        const std::string shown = input->getShownText();
        const float room = input->getRect()->getWidth() - 2 * input->getPadding() - 3;
        ASSERT_FALSE(shown.empty());
        ASSERT_LT(shown.size(), text.size());
        EXPECT_EQ(text.substr(text.size() - shown.size()), shown) << "the end of the text";
        const unsigned char first = static_cast<unsigned char>(shown[0]);
        EXPECT_NE(first & 0xC0, 0x80) << "starts inside a character: field " << input->getName();
        EXPECT_LE(font.stringWidth(shown), room) << input->getName();
        // One character more would not fit.
        size_t more = text.size() - shown.size() - 1;
        while ((static_cast<unsigned char>(text[more]) & 0xC0) == 0x80) --more;
        EXPECT_GT(font.stringWidth(text.substr(more)), room) << input->getName();
    }
    inputs.back()->setTextString("Nora");
    EXPECT_EQ(inputs.back()->getShownText(), "Nora") << "a short text shows whole";
}

TEST_F(Events, SliderValuesClampAndRenewTheCaption) {
    struct Case {
        float w, h, min, max, set;
        float scaled;
        const char* caption;
    } cases[] = {
        {72, 72, 0, 100, 150, 100, "%: 100.00"},
        {72, 72, 0, 100, -5, 0, "%: 0.00"},
        {72, 72, 0, 100, 33.3333f, 33.3333f, "%: 33.33"},
        {72, 72, 0, 100, 66.666f, 66.666f, "%: 66.67"},
        {24, 72, 0, 99, 75, 75, "%"},  // vertical: the name only
        {24, 72, 0, 99, 120, 99, "%"},
        {200, 20, -1, 1, 0.5f, 0.5f, "%: 0.50"},
    };
    for (const auto& c : cases) {
        ofxUISlider slider("%", c.min, c.max, c.min, c.w, c.h);
        slider.setValue(c.set);
        EXPECT_FLOAT_EQ(slider.getScaledValue(), c.scaled) << c.set;
        EXPECT_FLOAT_EQ(slider.getValue(), (c.scaled - c.min) / (c.max - c.min)) << c.set;
        EXPECT_EQ(slider.getCaption(), c.caption) << c.set;
    }
    ofxUIRotarySlider dial(72, 0, 100, 0, "%");
    EXPECT_EQ(dial.getCaption(), "%: 0.00");
    dial.setValue(100.0f * 0.4567f);
    EXPECT_EQ(dial.getCaption(), "%: 45.67");
}

TEST_F(Events, SlidersFollowPressAndDrag) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* bar = new ofxUISlider("BAR", 0, 100, 0, 200, 20);
    auto* vol = new ofxUISlider("VOL", 0, 99, 75, 24, 72);
    auto* dial = new ofxUIRotarySlider(72, 0, 100, 0, "%");
    canvas.addWidgetDown(bar);
    canvas.addWidgetDown(vol);
    canvas.addWidgetDown(dial);
    Recorder rec;
    rec.listen(canvas);

    const float bx = bar->getRect()->getX(), by = bar->getRect()->getY();
    ofHeadless::mousePressed(static_cast<int>(bx + 50), static_cast<int>(by + 10));
    EXPECT_FLOAT_EQ(bar->getScaledValue(), 25);
    EXPECT_EQ(bar->getCaption(), "BAR: 25.00");
    ofHeadless::mouseDragged(static_cast<int>(bx + 150), static_cast<int>(by + 300));
    EXPECT_FLOAT_EQ(bar->getScaledValue(), 75);
    ofHeadless::mouseDragged(static_cast<int>(bx + 900), static_cast<int>(by));
    EXPECT_FLOAT_EQ(bar->getScaledValue(), 100);
    ofHeadless::mouseReleased(0, 0);
    EXPECT_EQ(rec.events.size(), 3u);
    ofHeadless::mouseDragged(static_cast<int>(bx + 50), static_cast<int>(by + 10));
    EXPECT_FLOAT_EQ(bar->getScaledValue(), 100);  // no drag without a press

    // Vertical: the top is the maximum.
    const float vy = vol->getRect()->getY();
    ofHeadless::click(cx(vol), static_cast<int>(vy));
    EXPECT_FLOAT_EQ(vol->getScaledValue(), 99);
    ofHeadless::click(cx(vol), static_cast<int>(vy + 72));
    EXPECT_FLOAT_EQ(vol->getScaledValue(), 0);
    EXPECT_EQ(vol->getCaption(), "VOL");

    // The dial runs clockwise from lower left over the top to lower right.
    const int dx = cx(dial), dy = cy(dial);
    struct Point {
        int x, y;
        float value;
    } points[] = {{dx, dy - 30, 50},
                  {dx + 30, dy, 83.333f},
                  {dx - 30, dy, 16.667f},
                  {dx - 1, dy + 30, 0},
                  {dx + 1, dy + 30, 100}};
    for (const auto& p : points) {
        ofHeadless::click(p.x, p.y);
        EXPECT_NEAR(dial->getScaledValue(), p.value, 0.5) << p.x - dx << "," << p.y - dy;
    }
    EXPECT_EQ(rec.events.back().name, "%");
}

}  // namespace
