// Where widgets land: the placement rules with their fallbacks, the radio's
// own layout, labels that follow their text, and the sizes the screens rely
// on (the kiosk's own numbers for a 640 x 480 window).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofTrueTypeFont.h"
#include "uiTestSupport.h"

namespace {

using uitest::HeadlessUi;

class Layout : public HeadlessUi {};

// A bare 48 x 48 box: the caption is switched off so that only the rules move it.
ofxUIButton* box(const std::string& name) {
    auto* b = new ofxUIButton(name, false, 48, 48);
    b->setLabelVisible(false);
    return b;
}

TEST_F(Layout, PlacementRules) {
    struct Case {
        const char* name;
        // Places widgets and returns the one whose position is checked.
        std::function<ofxUIWidget*(ofxUICanvas&)> place;
        float x, y;
    } cases[] = {
        {"first widget", [](ofxUICanvas& c) { return c.addWidgetDown(box("A")); }, 8, 8},
        {"down: padded bottom + 8, left at 8",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetRight(box("B"));
             return c.addWidgetDown(box("C"));
         },
         8, 8 + 48 + 4 + 8},
        {"right: padded right + 8, same top",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetDown(box("B"));
             return c.addWidgetRight(box("C"));
         },
         68, 68},
        {"right of a right",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetRight(box("B"));
             return c.addWidgetRight(box("C"));
         },
         128, 8},
        {"default placement is down",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             return c.addWidget(box("B"));
         },
         8, 68},
        {"east of a named widget, not of the previous one",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetDown(box("B"));
             c.addWidgetDown(box("C"));
             return c.addWidgetEastOf(box("D"), "B");
         },
         68, 68},
        {"south of a named widget keeps its left edge",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetRight(box("B"));
             c.addWidgetDown(box("C"));
             return c.addWidgetSouthOf(box("D"), "B");
         },
         68, 68},
        {"east of a missing name: only top := 8",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetDown(box("B"));
             ofxUIWidget* w = box("C");
             w->getRect()->x = 33;
             return c.addWidgetEastOf(w, "nothing");
         },
         33, 8},
        {"south of a missing name: only top := 8",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetDown(box("B"));
             ofxUIWidget* w = box("C");
             w->getRect()->x = 21;
             return c.addWidgetSouthOf(w, "nothing");
         },
         21, 8},
        {"a fallback placement still becomes the previous widget",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addWidgetDown(box("B"));
             c.addWidgetEastOf(box("C"), "nothing");  // at (0, 8)
             return c.addWidgetDown(box("D"));
         },
         8, 68},
        {"a spacer's height counts like any other",
         [](ofxUICanvas& c) {
             c.addWidgetDown(box("A"));
             c.addSpacer(100, 2);
             return c.addWidgetDown(box("B"));
         },
         8, 68 + 2 + 4 + 8},
    };
    for (const auto& c : cases) {
        ofxUICanvas canvas(100, 50, 640, 480);
        ofxUIWidget* w = c.place(canvas);
        EXPECT_FLOAT_EQ(w->getRect()->x, c.x) << c.name;
        EXPECT_FLOAT_EQ(w->getRect()->y, c.y) << c.name;
        // Absolute positions add the canvas's corner.
        EXPECT_FLOAT_EQ(w->getRect()->getX(), 100 + c.x) << c.name;
        EXPECT_FLOAT_EQ(w->getRect()->getY(), 50 + c.y) << c.name;
        EXPECT_EQ(w->getCanvas(), &canvas) << c.name;
    }
}

// A captioned button owns its caption: the widget placed right of it starts
// after the caption, so the caption is never covered.
TEST_F(Layout, CaptionBelongsToItsButton) {
    ofxUICanvas canvas(100, 50, 640, 480);
    auto* start = static_cast<ofxUIButton*>(canvas.addWidgetDown(new ofxUIButton("START", false, 48, 48)));
    ofxUIWidget* scores = canvas.addWidgetRight(box("SCORES"));
    const float caption = start->getCaptionWidth();
    EXPECT_GT(caption, 4.0f);
    EXPECT_FLOAT_EQ(start->getRect()->width, 48);  // the box itself keeps its size
    EXPECT_FLOAT_EQ(scores->getRect()->x, 8 + 48 + 4 + caption + 8);
    EXPECT_FLOAT_EQ(scores->getRect()->y, start->getRect()->y);
}

// The instructions screen of a 640 x 480 window: the hidden room for the
// instructions keeps its place, and the picture beside it starts at 707.2.
TEST_F(Layout, InstructionsScreenNumbers) {
    const float textWidth = 472;
    const float lineWidth = static_cast<float>(1.1 * textWidth);
    ofxUICanvas canvas(640 - textWidth, 480 / 2, 640, 480);
    canvas.setDrawBack(false);
    ofxUIWidget* title = canvas.addWidgetDown(new ofxUILabel("INSTRUCTIONS", OFX_UI_FONT_LARGE));
    canvas.addSpacer(lineWidth, 2);
    ofxUIWidget* id = canvas.addWidgetDown(new ofxUILabel("ID", OFX_UI_FONT_MEDIUM));
    ofxUIWidget* room = canvas.addWidgetDown(new ofxUISpacer(lineWidth, 120, "SPACER"));
    room->setVisible(false);
    ofxUIWidget* start = canvas.addWidgetDown(box("START"));
    ofImage missing;
    ofxUIWidget* image = canvas.addWidgetEastOf(
        new ofxUIImage(missing.getWidth(), missing.getHeight(), &missing, "SNAPSHOT"), "SPACER");

    EXPECT_FLOAT_EQ(title->getRect()->getX(), 176);
    EXPECT_FLOAT_EQ(title->getRect()->getY(), 248);
    EXPECT_FLOAT_EQ(room->getRect()->getWidth(), 519.2f);
    EXPECT_FLOAT_EQ(room->getPaddingRect().x + room->getPaddingRect().width, 531.2f);
    EXPECT_FLOAT_EQ(image->getRect()->getX(), 707.2f);
    EXPECT_FLOAT_EQ(image->getRect()->y, room->getRect()->y);
    EXPECT_FLOAT_EQ(image->getRect()->getWidth(), 0);
    EXPECT_FLOAT_EQ(start->getRect()->y, room->getRect()->y + 120 + 4 + 8);
    EXPECT_FLOAT_EQ(room->getRect()->y, id->getRect()->y + id->getRect()->getHeight() + 12);
    EXPECT_EQ(canvas.getWidget("SPACER"), room);
}

TEST_F(Layout, RadioEnclosesTitleTogglesAndCaptions) {
    ofxUICanvas canvas(0, 0, 640, 480);
    canvas.addWidgetDown(new ofxUILabel("TALVORA", OFX_UI_FONT_LARGE));
    auto* radio = new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, 24, 24);
    canvas.addWidgetDown(radio);
    ofxUIWidget* name = canvas.addWidgetEastOf(new ofxUILabel("NAME", OFX_UI_FONT_MEDIUM), "USER");

    const ofTrueTypeFont& medium = canvas.getFont(OFX_UI_FONT_MEDIUM);
    const float titleH = medium.getStringBoundingBox("USER", 0, 0).height;
    ASSERT_GT(titleH, 0);
    ASSERT_EQ(radio->getToggles().size(), 2u);
    ofxUIToggle* fresh = radio->getToggles()[0];
    ofxUIToggle* existing = radio->getToggles()[1];
    EXPECT_EQ(fresh->getName(), "NEW");
    EXPECT_EQ(existing->getName(), "EXISTING");

    // Toggles stacked under the title, 8 apart, in the radio's frame.
    const float top = radio->getRect()->getY();
    EXPECT_FLOAT_EQ(fresh->getRect()->getY(), top + titleH + 8);
    EXPECT_FLOAT_EQ(existing->getRect()->getY(), top + titleH + 8 + 24 + 8);
    EXPECT_FLOAT_EQ(fresh->getRect()->getX(), radio->getRect()->getX());
    EXPECT_FLOAT_EQ(fresh->getRect()->getWidth(), 24);
    EXPECT_FLOAT_EQ(radio->getRect()->getHeight(), titleH + 8 + 24 + 8 + 24);

    // The widest caption decides the width, so "NAME" clears it.
    const float caption = existing->getCaptionWidth();
    EXPECT_GT(caption, fresh->getCaptionWidth());
    EXPECT_FLOAT_EQ(radio->getRect()->getWidth(), 24 + caption);
    EXPECT_FLOAT_EQ(name->getRect()->x, 8 + 24 + caption + 4 + 8);
    EXPECT_FLOAT_EQ(name->getRect()->y, radio->getRect()->y);

    // Horizontal: side by side, each toggle's caption before the next box.
    ofxUICanvas other(0, 0, 640, 480);
    auto* row = new ofxUIRadio("ROW", {"A", "B"}, OFX_UI_ORIENTATION_HORIZONTAL, 20, 20);
    other.addWidgetDown(row);
    ofxUIToggle* a = row->getToggles()[0];
    ofxUIToggle* b = row->getToggles()[1];
    EXPECT_FLOAT_EQ(a->getRect()->getY(), b->getRect()->getY());
    EXPECT_FLOAT_EQ(b->getRect()->getX(), a->getRect()->getX() + 20 + a->getCaptionWidth() + 8);
}

TEST_F(Layout, LabelRectFollowsItsText) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* label = new ofxUILabel("PLAY AGAIN", OFX_UI_FONT_SMALL);
    canvas.addWidgetDown(label);
    ofxUIWidget* song =
        canvas.addWidgetEastOf(new ofxUILabel("SONG ID", OFX_UI_FONT_MEDIUM), "PLAY AGAIN");
    const ofTrueTypeFont& small = canvas.getFont(OFX_UI_FONT_SMALL);

    struct Case {
        const char* text;
    } cases[] = {{"PLAY AGAIN"}, {"PLAY"}, {"ERROR! PLEASE ENTER YOUR NAME AGAIN"}, {"gy"}, {""}};
    for (const auto& c : cases) {
        label->setLabel(c.text);
        const ofRectangle ink = small.getStringBoundingBox(c.text, 0, 0);
        EXPECT_EQ(label->getLabel(), c.text);
        EXPECT_FLOAT_EQ(label->getRect()->getWidth(), ink.width) << c.text;
        EXPECT_FLOAT_EQ(label->getRect()->getHeight(), ink.height) << c.text;
    }
    label->setLabel("PLAY");
    EXPECT_LT(label->getRect()->getWidth(), small.stringWidth("PLAY AGAIN") - 20);
    // A label placed earlier does not move when its neighbour's text changes.
    EXPECT_GT(song->getRect()->x, 8 + small.stringWidth("PLAY AGAIN"));
    EXPECT_EQ(label->getName(), "PLAY AGAIN");

    // Bigger sizes are bigger.
    ofxUICanvas other(0, 0, 640, 480);
    auto* large = new ofxUILabel("TALVORA", OFX_UI_FONT_LARGE);
    auto* medium = new ofxUILabel("TALVORA", OFX_UI_FONT_MEDIUM);
    other.addWidgetDown(large);
    other.addWidgetDown(medium);
    EXPECT_GT(large->getRect()->getHeight(), medium->getRect()->getHeight());
    EXPECT_GT(medium->getRect()->getHeight(), 0);
}

TEST_F(Layout, GivenSizesAreKept) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* button = new ofxUIButton("START", false, 60, 60);
    auto* dial = new ofxUIRotarySlider(72, 0, 100, 0, "%");
    auto* vol = new ofxUISlider("VOL", 0, 99, 75, 24, 72);
    auto* input = new ofxUITextInput("ID", "", 232, 0, OFX_UI_FONT_MEDIUM);
    auto* fixed = new ofxUITextInput("FIXED", "", 100, 30);
    for (ofxUIWidget* w : std::initializer_list<ofxUIWidget*>{button, dial, vol, input, fixed})
        canvas.addWidgetDown(w);
    EXPECT_FLOAT_EQ(button->getRect()->getWidth(), 60);  // the caption is not part of it
    EXPECT_FLOAT_EQ(button->getRect()->getHeight(), 60);
    EXPECT_FLOAT_EQ(dial->getRect()->getWidth(), 72);
    EXPECT_FLOAT_EQ(dial->getRect()->getHeight(), 72);
    EXPECT_FLOAT_EQ(vol->getRect()->getWidth(), 24);
    EXPECT_FLOAT_EQ(vol->getRect()->getHeight(), 72);
    EXPECT_EQ(vol->getKind(), OFX_UI_WIDGET_SLIDER_V);
    EXPECT_EQ(dial->getKind(), OFX_UI_WIDGET_ROTARYSLIDER);
    EXPECT_FLOAT_EQ(fixed->getRect()->getHeight(), 30);
    // Fitted to its font: room for capitals and descenders whatever is typed.
    const ofTrueTypeFont& medium = canvas.getFont(OFX_UI_FONT_MEDIUM);
    EXPECT_FLOAT_EQ(input->getRect()->getWidth(), 232);
    EXPECT_GT(input->getRect()->getHeight(), medium.stringHeight("\xc3\x89gy") + 4);
    EXPECT_LT(input->getRect()->getHeight(), 2 * medium.getLineHeight());
    EXPECT_FLOAT_EQ(dial->getRect()->y, button->getRect()->y + 60 + 12);
}

TEST_F(Layout, CanvasFontsFallBackWhenTheFileIsMissing) {
    ofxUICanvas canvas(0, 0, 640, 480);
    float previous = 1e9f;
    for (int size : {OFX_UI_FONT_LARGE, OFX_UI_FONT_MEDIUM, OFX_UI_FONT_SMALL}) {
        const ofTrueTypeFont& font = canvas.getFont(size);
        EXPECT_TRUE(font.isLoaded());
        EXPECT_EQ(font.getLoadedPath(), "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        EXPECT_LT(font.getLineHeight(), previous);
        previous = font.getLineHeight();
    }
    // 6 points at 150 dpi: 12.5 pixels per em.
    EXPECT_NEAR(canvas.getFont(OFX_UI_FONT_SMALL).getLineHeight(), 12.5 * 2384 / 2048, 0.02);
}

TEST_F(Layout, GetWidgetFindsRadioTogglesByName) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* radio = new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, 24, 24);
    canvas.addWidgetDown(radio);
    canvas.addSpacer(10, 2);
    canvas.addSpacer(10, 2);
    EXPECT_EQ(canvas.getWidget("USER"), radio);
    EXPECT_EQ(canvas.getWidget("EXISTING"), radio->getToggles()[1]);
    EXPECT_EQ(canvas.getWidget("EXISTING")->getKind(), OFX_UI_WIDGET_TOGGLE);
    EXPECT_EQ(canvas.getWidget("OFX_UI_SPACER"), canvas.getWidgets()[1]);
    EXPECT_EQ(canvas.getWidget("nothing"), nullptr);
}

}  // namespace

// A label given a width breaks its text into lines no wider than that: at
// blanks while words fit, inside a word only when the word alone is wider.
// Its rectangle is the ink of every line as draw() places them, so what is
// placed around it clears all of it.
TEST_F(Layout, LabelWrapsToItsWidth) {
    ofxUICanvas canvas(0, 0, 640, 480);
    auto* label = new ofxUILabel("ERRORS", OFX_UI_FONT_SMALL);
    canvas.addWidgetDown(label);
    const ofTrueTypeFont& small = canvas.getFont(OFX_UI_FONT_SMALL);
    const auto ink = [&](const std::string& text) {
        return small.getStringBoundingBox(text, 0, 0).width;
    };
    const std::string message = "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE";

    const struct Case {
        const char* name;
        std::string text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits on one line",
         "ERROR! PLEASE ENTER YOUR ID AGAIN",
         400,
         {"ERROR! PLEASE ENTER YOUR ID AGAIN"}},
        {"breaks at the last blank that fits",
         message,
         ink("ERROR! THE USER WITH THIS ID DOESN'T EXIST") + 1,
         {"ERROR! THE USER WITH THIS ID DOESN'T EXIST", "IN THE DATABASE"}},
        {"a line exactly as wide as the room", "AB CD", ink("AB CD"), {"AB CD"}},
        {"a word wider than the room is cut",
         "HHHHHHHHH II",
         ink("HHHH") + 0.5f,
         {"HHHH", "HHHH", "H II"}},
        // The two bytes of a letter beyond ASCII stay together.
        {"cut between whole characters",
         "\xC3\x96\xC3\x96\xC3\x96\xC3\x96",
         ink("\xC3\x96\xC3\x96") + 0.5f,
         {"\xC3\x96\xC3\x96", "\xC3\x96\xC3\x96"}},
        {"no width: one line however long", message, 0, {message}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        label->setWrapWidth(c.width);
        label->setLabel(c.text);
        EXPECT_EQ(label->getLabel(), c.text);
        const std::vector<ofxUILabel::Line> lines = label->getDrawnLines();
        std::vector<std::string> texts;
        for (const auto& line : lines) texts.push_back(line.text);
        EXPECT_EQ(texts, c.lines);

        // Where draw() puts the ink: inside the rectangle, every line's ink
        // starting at its left edge, no line wider than the room, baselines
        // one line height apart.
        const ofxUIRectangle* r = label->getRect();
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].text);
            const ofRectangle box =
                small.getStringBoundingBox(lines[i].text, lines[i].x, lines[i].baseline);
            EXPECT_NEAR(box.x, r->getX(), 1e-3);
            EXPECT_GE(box.y, r->getY() - 1e-3);
            EXPECT_LE(box.y + box.height, r->getY() + r->getHeight() + 1e-3);
            EXPECT_LE(box.width, r->getWidth() + 1e-3);
            if (c.width > 0) {
                EXPECT_LE(box.width, c.width);
            }
            if (i > 0) {
                EXPECT_FLOAT_EQ(lines[i].baseline - lines[i - 1].baseline, small.getLineHeight());
            }
        }
        const ofRectangle first = small.getStringBoundingBox(lines.front().text, 0, 0);
        EXPECT_NEAR(lines.front().baseline, r->getY() - first.y, 1e-3)
            << "the ink's top is the rectangle's";
    }

    // One line, with or without a width: the same rectangle and place as
    // before wrapping existed.
    label->setWrapWidth(400);
    label->setLabel("PLAY AGAIN");
    const ofRectangle one = small.getStringBoundingBox("PLAY AGAIN", 0, 0);
    EXPECT_FLOAT_EQ(label->getRect()->getWidth(), one.width);
    EXPECT_FLOAT_EQ(label->getRect()->getHeight(), one.height);
    ASSERT_EQ(label->getDrawnLines().size(), 1u);
    EXPECT_FLOAT_EQ(label->getDrawnLines()[0].x, label->getRect()->getX() - one.x);
    EXPECT_FLOAT_EQ(label->getDrawnLines()[0].baseline, label->getRect()->getY() - one.y);

    // Two lines are taller than one, by a line height.
    label->setWrapWidth(ink("ERROR! THE USER WITH THIS ID DOESN'T EXIST") + 1);
    label->setLabel(message);
    EXPECT_NEAR(label->getRect()->getHeight(),
                small.getLineHeight() + small.getStringBoundingBox("ERROR!", 0, 0).height, 1.5);
}
