// The four screens as set-up builds them: which widgets, in which order,
// where and how large, and what they show before anyone touches the kiosk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kioskHarness.h"

namespace {

const char* kInstructions =
    "Press PLAY to hear a song. Tap SPACE along with the beat until the song ends, then press NEXT. "
    "You may play each song twice. Your taps are kept under your user ID.";

// A kiosk with a picture and an instructions text, so that the hidden
// spacers and the picture have sizes of their own.
struct Kiosk : kt::KioskHarness {
    explicit Kiosk(int dim, bool launch = true, bool quit = true, bool fullscreen = false) {
        settings["itemDimGUI"] = std::to_string(dim);
        settings["launchScript"] = launch ? "1" : "0";
        settings["canQuit"] = quit ? "1" : "0";
        settings["fullscreen"] = fullscreen ? "1" : "0";
        dir.write("data/instructions.txt", kInstructions);
        // ImageMagick's convert writes a solid 120x90 picture as data/screen.png; the picture
        // widget is expected at exactly that size later. The path is quoted so a directory with
        // spaces still works. A failed command only records a failure and the kiosk still starts,
        // so the picture checks then fail on their own.
        const std::string cmd = "convert -size 120x90 xc:'#336699' '" + dir.path() + "/data/screen.png'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make the picture: " << cmd;
        // Settings and data files are put in place before prepare and start, because the screens
        // built at start depend on them, as SettingsThatHideButtons shows.
        prepare(3, 500);
        start();
    }
};

// One row per widget of a screen, in the order the canvas lists them; kind is the kit's
// widget-kind constant.
struct Expected {
    int kind;
    const char* name;
    char placement;       // D down, R right, E east of, S south of, first widget: D
    // A null reference means the widget is placed from the one before it, or from the canvas
    // corner if it is the first.
    const char* reference;
};

// The radio's toggles "NEW" and "EXISTING" get no rows: the canvas lists the radio alone, and
// checkScreen fails if the row count differs.
const std::vector<Expected> kLogin = {
    {OFX_UI_WIDGET_LABEL, "TALVORA", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_RADIO, "USER", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "OFX_UI_SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "START", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "SCORES", 'R', nullptr},
    {OFX_UI_WIDGET_LABEL, "NAME", 'E', "USER"},
    {OFX_UI_WIDGET_TEXTINPUT, "ID", 'S', "NAME"},
    {OFX_UI_WIDGET_LABEL, "ERRORS", 'S', "ID"},
};
// The picture is placed east of the hidden "SPACER", so its x follows that spacer's width, not the
// window's.
const std::vector<Expected> kInstructionsScreen = {
    {OFX_UI_WIDGET_LABEL, "INSTRUCTIONS", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "OFX_UI_SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_LABEL, "ID", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "START", 'D', nullptr},
    {OFX_UI_WIDGET_IMAGE, "SNAPSHOT OF THE TAPPING INTERFACE", 'E', "SPACER"},
};
// Both dividers here share the name "OFX_UI_SPACER"; no row uses that name as a reference, so the
// lookup by name never has to choose between them.
const std::vector<Expected> kTapping = {
    {OFX_UI_WIDGET_LABEL, "TALVORA", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "OFX_UI_SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "PLAYF", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "NEXTF", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "OFX_UI_SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "INSTRUCTIONS", 'D', nullptr},
    {OFX_UI_WIDGET_LABEL, "ID", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "QUIT", 'E', "INSTRUCTIONS"},
    {OFX_UI_WIDGET_LABEL, "PLAY AGAIN", 'E', "PLAYF"},
    {OFX_UI_WIDGET_LABEL, "NEXT SONG", 'E', "NEXTF"},
    {OFX_UI_WIDGET_LABEL, "SONG ID", 'E', "PLAY AGAIN"},
    {OFX_UI_WIDGET_ROTARYSLIDER, "%", 'S', "SONG ID"},
    {OFX_UI_WIDGET_SLIDER_V, "VOL", 'E', "%"},
    {OFX_UI_WIDGET_LABEL, "PLEASE WAIT...", 'E', "QUIT"},
};
// "SPACER2" is the hidden room for the results text drawn between the "ID" label and "FINISH".
const std::vector<Expected> kThanks = {
    {OFX_UI_WIDGET_LABEL, "THANK YOU!", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "OFX_UI_SPACER", 'D', nullptr},
    {OFX_UI_WIDGET_LABEL, "ID", 'D', nullptr},
    {OFX_UI_WIDGET_SPACER, "SPACER2", 'D', nullptr},
    {OFX_UI_WIDGET_BUTTON, "FINISH", 'D', nullptr},
    {OFX_UI_WIDGET_LABEL, "PLEASE WAIT...", 'E', "FINISH"},
};

// Position relative to the canvas.
float relX(ofxUICanvas* c, ofxUIWidget* w) { return w->getRect()->getX() - c->getRect()->getX(); }
float relY(ofxUICanvas* c, ofxUIWidget* w) { return w->getRect()->getY() - c->getRect()->getY(); }

// Checks kinds, names, order and every placement of a screen against its
// table, by the kit's rules: a new widget's edge lies 8 beyond the padded
// rectangle of the widget it is placed from (positions relative to the
// canvas).
void checkScreen(const char* screen, ofxUICanvas* c, const std::vector<Expected>& want) {
    // Each screen and each widget name is put on the failure trace, so a wrong placement names
    // both.
    SCOPED_TRACE(screen);
    const auto& got = c->getWidgets();
    // Stops this screen's check on a count mismatch, so got[i] below never reads past the end.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        ofxUIWidget* w = got[i];
        EXPECT_EQ(w->getKind(), want[i].kind);
        EXPECT_EQ(w->getName(), want[i].name);
        // The placement arithmetic below assumes a padding of 4 on every side of each widget.
        EXPECT_FLOAT_EQ(w->getPadding(), 4);
        ofxUIWidget* ref = nullptr;
        if (want[i].reference) {
            // Looked up by name on this canvas only, so an "ID" on another screen can't be picked.
            ref = c->getWidget(want[i].reference);
            ASSERT_NE(ref, nullptr);
        } else if (i > 0) {
            ref = got[i - 1];
        }
        const float x = relX(c, w), y = relY(c, w);
        // The first widget sits 8 in from the canvas corner: with the canvas at 168,240 that is
        // 176,248.
        if (!ref) {
            EXPECT_FLOAT_EQ(x, 8);
            EXPECT_FLOAT_EQ(y, 8);
            continue;
        }
        // padLeft and padTop turn the padding rectangle's corner into canvas coordinates: 4 left
        // of and above the reference.
        const ofxUIRectangle p = ref->getPaddingRect();
        const float refX = relX(c, ref), refY = relY(c, ref);
        const float padLeft = refX - (ref->getRect()->x - p.x);
        const float padTop = refY - (ref->getRect()->y - p.y);
        switch (want[i].placement) {
            // Down: back to the left margin, below the reference. A reference at y 8 and 24 high
            // gives padTop 4 and padded height 32, so y = 4 + 32 + 8 = 44, twelve below its bottom
            // edge at 32.
            case 'D':
                EXPECT_FLOAT_EQ(x, 8);
                EXPECT_FLOAT_EQ(y, padTop + p.height + 8);
                break;
            // Right of and east of are checked alike: the same top, 12 past the reference's right
            // edge.
            case 'R':
            case 'E':
                EXPECT_FLOAT_EQ(x, padLeft + p.width + 8);
                EXPECT_FLOAT_EQ(y, refY);
                break;
            // South of: the same left edge as the reference and 12 below it, as for a down
            // placement.
            case 'S':
                EXPECT_FLOAT_EQ(x, refX);
                EXPECT_FLOAT_EQ(y, padTop + p.height + 8);
                break;
        }
    }
}

void expectSize(ofxUICanvas* c, const char* name, float w, float h) {
    SCOPED_TRACE(name);
    ofxUIWidget* widget = c->getWidget(name);
    ASSERT_NE(widget, nullptr);
    EXPECT_FLOAT_EQ(widget->getRect()->getWidth(), w);
    EXPECT_FLOAT_EQ(widget->getRect()->getHeight(), h);
}

// Every widget's absolute rectangle, for comparing two kiosks.
std::string layout(testApp* app) {
    std::ostringstream out;
    for (ofxUICanvas* c : {app->guiLogin, app->guiInstructions, app->guiTapping, app->guiThanks}) {
        ofxUIRectangle* cr = c->getRect();
        out << "canvas " << cr->getX() << " " << cr->getY() << " " << cr->getWidth() << " " << cr->getHeight() << "\n";
        for (ofxUIWidget* w : c->getWidgets()) {
            ofxUIRectangle* r = w->getRect();
            out << "  " << w->getName() << " " << r->getX() << " " << r->getY() << " " << r->getWidth() << " "
                << r->getHeight() << "\n";
        }
    }
    return out.str();
}

}  // namespace

TEST(ScreensLayout, GeometryForBothUnitSizes) {
    // Two unit sizes show which sizes scale with itemDimGUI and which, like the canvas, stay
    // fixed.
    for (int dim : {24, 30}) {
        SCOPED_TRACE("itemDimGUI " + std::to_string(dim));
        Kiosk k(dim);
        testApp* app = k.app;
        const float d = static_cast<float>(dim);

        for (ofxUICanvas* c : {app->guiLogin, app->guiInstructions, app->guiTapping, app->guiThanks}) {
            ofxUIRectangle* r = c->getRect();
            // The canvas stays at 168,240 and 640x480 whatever the unit size.
            EXPECT_FLOAT_EQ(r->getX(), 168);
            EXPECT_FLOAT_EQ(r->getY(), 240);
            EXPECT_FLOAT_EQ(r->getWidth(), 640);
            EXPECT_FLOAT_EQ(r->getHeight(), 480);
            ofxUIRectangle* first = c->getWidgets().front()->getRect();
            EXPECT_FLOAT_EQ(first->getX(), 176);
            EXPECT_FLOAT_EQ(first->getY(), 248);
        }

        // "SONG ID" keeps room for the longer caption of "PLAY AGAIN": check
        // its placement against that text.
        auto* playAgain = k.as<ofxUILabel>(app->guiTapping, "PLAY AGAIN");
        ASSERT_NE(playAgain, nullptr);
        // With the short start caption "PLAY" the label would be narrower and "SONG ID" would seem
        // misplaced.
        playAgain->setLabel("PLAY AGAIN");
        checkScreen("log-in", app->guiLogin, kLogin);
        checkScreen("instructions", app->guiInstructions, kInstructionsScreen);
        checkScreen("tapping", app->guiTapping, kTapping);
        checkScreen("thank-you", app->guiThanks, kThanks);
        // Restores the caption the kiosk shows at start.
        playAgain->setLabel("PLAY");

        // Buttons are two units square: 48 at itemDimGUI 24, 60 at 30.
        for (const char* b : {"START", "SCORES"}) expectSize(app->guiLogin, b, 2 * d, 2 * d);
        expectSize(app->guiInstructions, "START", 2 * d, 2 * d);
        for (const char* b : {"PLAYF", "NEXTF", "INSTRUCTIONS", "QUIT"}) expectSize(app->guiTapping, b, 2 * d, 2 * d);
        expectSize(app->guiThanks, "FINISH", 2 * d, 2 * d);
        for (const char* t : {"NEW", "EXISTING"}) expectSize(app->guiLogin, t, d, d);
        expectSize(app->guiTapping, "%", 3 * d, 3 * d);
        expectSize(app->guiTapping, "VOL", d, 3 * d);
        // The name field's width does not change with the unit size.
        EXPECT_FLOAT_EQ(k.widget(app->guiLogin, "ID")->getRect()->getWidth(), 232);

        // Visible lines: 1.1 x 472, two high.
        for (ofxUICanvas* c : {app->guiLogin, app->guiInstructions, app->guiTapping, app->guiThanks}) {
            for (ofxUIWidget* w : c->getWidgets()) {
                // Hidden spacers are skipped here; they are sized by the texts they keep room for
                // and checked below.
                if (w->getKind() != OFX_UI_WIDGET_SPACER || !w->isVisible()) continue;
                EXPECT_FLOAT_EQ(w->getRect()->getWidth(), 519.2f) << w->getName();
                EXPECT_FLOAT_EQ(w->getRect()->getHeight(), 2) << w->getName();
            }
        }
        // The hidden spacers keep the room of the texts drawn there.
        EXPECT_GT(app->instructionsBlock.getHeight(), 0);
        // The instructions screen's hidden spacer has the full rule width but the wrapped
        // instructions' height, so the START button below starts under the drawn text.
        expectSize(app->guiInstructions, "SPACER", 519.2f, app->instructionsBlock.getHeight());
        EXPECT_GT(app->resultsText.getHeight(), 0);
        // The thank-you spacer is 472 wide, narrower than the visible rules.
        expectSize(app->guiThanks, "SPACER2", 472, app->resultsText.getHeight());
        EXPECT_FALSE(k.widget(app->guiInstructions, "SPACER")->isVisible());
        EXPECT_FALSE(k.widget(app->guiThanks, "SPACER2")->isVisible());

        // The picture at its own size, right of the hidden spacer: beyond the
        // right edge of a 640-wide window.
        ofxUIWidget* picture = k.widget(app->guiInstructions, "SNAPSHOT OF THE TAPPING INTERFACE");
        ASSERT_NE(picture, nullptr);
        // From the hidden spacer at relative x 8, 519.2 wide with padding 4: 8 + 519.2 + 12 =
        // 539.2, plus the canvas's 168 gives 707.2.
        EXPECT_FLOAT_EQ(picture->getRect()->getX(), 707.2f);
        EXPECT_FLOAT_EQ(picture->getRect()->getWidth(), 120);
        EXPECT_FLOAT_EQ(picture->getRect()->getHeight(), 90);
    }
}

TEST(ScreensLayout, WithoutAnalysisThereIsNoResultRoom) {
    // launchScript 0 leaves the results text empty, so the thank-you spacer has no height.
    Kiosk k(24, /*launch=*/false);
    expectSize(k.app->guiThanks, "SPACER2", 472, 0);
    ofxUIWidget* id = k.widget(k.app->guiThanks, "ID");
    // The spacer sits 12 below "ID" and, being 0 high, puts "FINISH" another 12 below it.
    ofxUIWidget* finish = k.widget(k.app->guiThanks, "FINISH");
    ASSERT_TRUE(id && finish);
    // The empty spacer still takes its place: two gaps under "ID".
    EXPECT_FLOAT_EQ(finish->getRect()->getY(), id->getRect()->getY() + id->getRect()->getHeight() + 12 + 12);
}

TEST(ScreensLayout, MissingPictureAndInstructionsLeaveEmptyRoom) {
    // A plain harness writes neither instructions.txt nor screen.png.
    kt::KioskHarness k;
    k.prepare(3, 500);
    k.start();
    ofxUIWidget* picture = k.widget(k.app->guiInstructions, "SNAPSHOT OF THE TAPPING INTERFACE");
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->getRect()->getWidth(), 0);
    EXPECT_FLOAT_EQ(picture->getRect()->getHeight(), 0);
    // Without instructions the spacer keeps its rule width but has no height.
    expectSize(k.app->guiInstructions, "SPACER", 519.2f, 0);
}

TEST(ScreensLayout, FullScreenMovesNothing) {
    std::string windowed, full;
    {
        // Each kiosk lives in its own block, so the first is torn down before the second starts.
        Kiosk k(24, true, true, false);
        // Five frames run before the dump, so a change made after start would show in the
        // comparison.
        k.frame(5);
        windowed = layout(k.app);
    }
    {
        Kiosk k(24, true, true, true);
        k.frame(5);
        full = layout(k.app);
    }
    EXPECT_EQ(windowed, full);
}

TEST(ScreensStart, WhatTheScreensShowAtStart) {
    Kiosk k(24);
    testApp* app = k.app;
    // Only the log-in screen takes clicks at start.
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_FALSE(app->guiInstructions->isEnabled());
    EXPECT_FALSE(app->guiTapping->isEnabled());
    EXPECT_FALSE(app->guiThanks->isEnabled());

    // log-in
    auto* user = k.as<ofxUIRadio>(app->guiLogin, "USER");
    ASSERT_NE(user, nullptr);
    // Asserted before the name is read, so a radio with nothing chosen fails here rather than
    // crashing.
    ASSERT_NE(user->getActive(), nullptr);
    EXPECT_EQ(user->getActive()->getName(), "NEW");
    EXPECT_TRUE(k.as<ofxUIToggle>(app->guiLogin, "NEW")->getValue());
    EXPECT_FALSE(k.as<ofxUIToggle>(app->guiLogin, "EXISTING")->getValue());
    // The chosen toggle and the app's flag agree: a new user by default.
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(k.label(app->guiLogin, "TALVORA"), "TALVORA");
    EXPECT_EQ(k.label(app->guiLogin, "NAME"), "NAME");
    EXPECT_EQ(k.as<ofxUITextInput>(app->guiLogin, "ID")->getTextString(), "");
    EXPECT_FALSE(k.widget(app->guiLogin, "ERRORS")->isVisible());
    EXPECT_TRUE(k.widget(app->guiLogin, "SCORES")->isVisible());
    for (const char* b : {"START", "SCORES"}) EXPECT_FALSE(k.as<ofxUIButton>(app->guiLogin, b)->getValue()) << b;

    // instructions
    EXPECT_EQ(k.label(app->guiInstructions, "INSTRUCTIONS"), "INSTRUCTIONS");
    EXPECT_EQ(k.label(app->guiInstructions, "ID"), "ID");

    // tapping
    EXPECT_EQ(k.label(app->guiTapping, "PLAY AGAIN"), "PLAY");
    EXPECT_EQ(k.label(app->guiTapping, "NEXT SONG"), "NEXT SONG");
    EXPECT_EQ(k.label(app->guiTapping, "SONG ID"), "SONG ID");
    // The two song buttons show no caption of their own; the labels placed east of them carry the
    // words.
    EXPECT_FALSE(k.as<ofxUIButton>(app->guiTapping, "PLAYF")->isLabelVisible());
    EXPECT_FALSE(k.as<ofxUIButton>(app->guiTapping, "NEXTF")->isLabelVisible());
    EXPECT_TRUE(k.as<ofxUIButton>(app->guiTapping, "INSTRUCTIONS")->isLabelVisible());
    auto* dial = k.as<ofxUIRotarySlider>(app->guiTapping, "%");
    ASSERT_NE(dial, nullptr);
    EXPECT_FLOAT_EQ(dial->getMin(), 0);
    EXPECT_FLOAT_EQ(dial->getMax(), 100);
    EXPECT_FLOAT_EQ(dial->getScaledValue(), 0);
    // The dial's caption carries its value with two decimals.
    EXPECT_EQ(dial->getCaption(), "%: 0.00");
    auto* vol = k.as<ofxUISlider>(app->guiTapping, "VOL");
    ASSERT_NE(vol, nullptr);
    EXPECT_FLOAT_EQ(vol->getMin(), 0);
    EXPECT_FLOAT_EQ(vol->getMax(), 99);
    // The volume runs from 0 to 99 and starts at 75.
    EXPECT_FLOAT_EQ(vol->getScaledValue(), 75);
    EXPECT_EQ(vol->getCaption(), "VOL");
    EXPECT_TRUE(k.widget(app->guiTapping, "QUIT")->isVisible());
    // The wait notices start hidden while the buttons beside them show.
    EXPECT_FALSE(k.widget(app->guiTapping, "PLEASE WAIT...")->isVisible());

    // thank-you
    EXPECT_EQ(k.label(app->guiThanks, "THANK YOU!"), "THANK YOU!");
    EXPECT_TRUE(k.widget(app->guiThanks, "FINISH")->isVisible());
    EXPECT_FALSE(k.widget(app->guiThanks, "PLEASE WAIT...")->isVisible());

    // Only the three "ID" labels are black; every other label keeps the
    // kit's white.
    const ofColor black(0, 0, 0, 255), white(255, 255, 255, 200);
    for (ofxUICanvas* c : {app->guiLogin, app->guiInstructions, app->guiTapping, app->guiThanks}) {
        for (ofxUIWidget* w : c->getWidgets()) {
            if (w->getKind() != OFX_UI_WIDGET_LABEL) continue;
            const ofColor& f = w->getColorFill();
            // The log-in "ID" is a text input, not a label, so only the other three screens' "ID"
            // labels are expected black.
            const ofColor& want = (c != app->guiLogin && w->getName() == "ID") ? black : white;
            EXPECT_TRUE(f.r == want.r && f.g == want.g && f.b == want.b && f.a == want.a)
                << w->getName() << " fill " << int(f.r) << "," << int(f.g) << "," << int(f.b) << "," << int(f.a);
        }
    }
}

TEST(ScreensStart, SettingsThatHideButtons) {
    struct Case {
        bool launch, quit;
    };
    // Both settings on are the default kiosk, already covered by the other tests.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string("launchScript ") + (c.launch ? "1" : "0") + " canQuit " + (c.quit ? "1" : "0"));
        Kiosk k(24, c.launch, c.quit);
        EXPECT_EQ(k.widget(k.app->guiLogin, "SCORES")->isVisible(), c.launch);
        EXPECT_EQ(k.widget(k.app->guiTapping, "QUIT")->isVisible(), c.quit);
        // "FINISH" stays visible whatever the two settings are.
        EXPECT_TRUE(k.widget(k.app->guiThanks, "FINISH")->isVisible());
    }
}

namespace {

// The widest extent of a log-in widget as drawn: its rectangle, grown by a
// button's or toggle's caption, or a radio's rectangle, which holds its
// toggles' captions.
float rightEdge(ofxUIWidget* w) {
    const ofxUIRectangle* r = w->getRect();
    // A radio is not a button, so only its rectangle counts; its toggles are measured as its
    // children.
    float right = r->getX() + r->getWidth();
    if (auto* b = dynamic_cast<ofxUIButton*>(w)) right += b->getCaptionWidth();
    return right;
}

// Every text the "ERRORS" label of the log-in screen is given.
const char* const kLoginMessages[] = {
    "ERROR! PLEASE ENTER YOUR NAME AGAIN",
    "ERROR! PLEASE ENTER YOUR ID AGAIN",
    "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE",
    "ERROR! LOG-IN NOT POSSIBLE NOW. PLEASE TRY AGAIN LATER",
    "AUTHENTICATING...",
};

}  // namespace

// With the fallback font (no installer's font in the data folder), every
// text of the log-in screen's left column ends before its rules do, so none
// runs into the description drawn beside them; a message that needs two
// lines stays clear of the widgets under it.
TEST(ScreensLayout, LogInTextsStayLeftOfTheRulesEnd) {
    Kiosk k(24);
    ofxUICanvas* login = k.app->guiLogin;
    auto* errors = k.as<ofxUILabel>(login, "ERRORS");
    ASSERT_NE(errors, nullptr);
    const ofTrueTypeFont& small = login->getFont(OFX_UI_FONT_SMALL);
    // The limits below hold for this font only; a different font fails here instead of giving
    // misleading widths.
    ASSERT_EQ(small.getLoadedPath(), "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

    const ofxUIRectangle* rule = k.widget(login, "SPACER")->getRect();
    const float ruleEnd = rule->getX() + rule->getWidth();
    const ofxUIRectangle* lowerRule = k.widget(login, "OFX_UI_SPACER")->getRect();
    // Both rules end at the same x: 176 + 519.2 = 695.2, and 48 more gives 743.2.
    ASSERT_FLOAT_EQ(lowerRule->getX() + lowerRule->getWidth(), ruleEnd);
    // Where the description starts (see draw()).
    EXPECT_FLOAT_EQ(ruleEnd + 2 * 24, 743.2f);

    // The other widgets, with each text the "NAME" label takes.
    auto* name = k.as<ofxUILabel>(login, "NAME");
    ASSERT_NE(name, nullptr);
    // "NAME" reads "NAME" for a new user and "ID" for an existing one, so both widths are tried.
    for (const char* caption : {"NAME", "ID"}) {
        name->setLabel(caption);
        for (ofxUIWidget* w : login->getWidgets()) {
            // The error label is measured by its ink below, and the rules are the limit being
            // tested.
            if (w == errors || w->getKind() == OFX_UI_WIDGET_SPACER) continue;
            EXPECT_LE(rightEdge(w), ruleEnd) << w->getName() << " with NAME reading " << caption;
        }
    }

    for (const char* message : kLoginMessages) {
        SCOPED_TRACE(message);
        errors->setLabel(message);
        // Shown explicitly, since the label is hidden at start.
        errors->setVisible(true);
        // The drawn extent: the ink of every line where draw() puts it.
        const auto lines = errors->getDrawnLines();
        ASSERT_FALSE(lines.empty());
        std::string shown;
        // Start values that any real line replaces on the first pass.
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (const auto& line : lines) {
            // Measured where the label draws each line, at its baseline, not at the label's
            // rectangle.
            const ofRectangle ink = small.getStringBoundingBox(line.text, line.x, line.baseline);
            left = std::min(left, ink.x);
            top = std::min(top, ink.y);
            right = std::max(right, ink.x + ink.width);
            bottom = std::max(bottom, ink.y + ink.height);
            shown += (shown.empty() ? "" : " ") + line.text;
        }
        // Rejoining with single spaces gives back the message only if wrapping broke at spaces and
        // dropped no words.
        EXPECT_EQ(shown, message) << "the text is shown whole";
        EXPECT_LE(right, ruleEnd);
        EXPECT_FLOAT_EQ(left, errors->getRect()->getX()) << "the label does not move";

        // Clear of every other widget (the radio's toggles included), and a
        // pixel above the lower rule, so the text never touches it.
        for (ofxUIWidget* w : login->getWidgets()) {
            std::vector<ofxUIWidget*> parts = {w};
            // Children are checked as well, so the radio's toggles count.
            for (ofxUIWidget* c : w->children()) parts.push_back(c);
            for (ofxUIWidget* p : parts) {
                if (p == errors) continue;
                const ofxUIRectangle* r = p->getRect();
                // Two rectangles are apart when one lies wholly to a side of the other; the other
                // widget's right edge includes its caption.
                const bool apart = right <= r->getX() || rightEdge(p) <= left ||
                                   bottom <= r->getY() || r->getY() + r->getHeight() <= top;
                EXPECT_TRUE(apart) << "over " << p->getName();
            }
        }
        // At least one pixel lies between the lowest ink and the lower rule.
        EXPECT_LT(bottom + 1, lowerRule->getY());
    }
}
