// How the screens answer the mouse: a button fires on the press and on the
// release and only the press acts; hidden widgets and disabled screens take
// no clicks; every screen's events reach its own handler.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kioskHarness.h"

namespace {

// Records every event a screen delivers, next to the kiosk's own handler.
struct EventLog {
    std::vector<std::pair<std::string, bool>> events;
    void onEvent(ofxUIEventArgs& e) {
        auto* button = dynamic_cast<ofxUIButton*>(e.widget);
        events.emplace_back(e.getName(), button ? button->getValue() : false);
    }
};

struct Kiosk : kt::KioskHarness {
    explicit Kiosk(bool launch = true, bool quit = true) {
        settings["launchScript"] = launch ? "1" : "0";
        settings["canQuit"] = quit ? "1" : "0";
        prepare(3, 500);
        start();
    }
    void show(ofxUICanvas* screen) {
        for (ofxUICanvas* c : {app->guiLogin, app->guiInstructions, app->guiTapping, app->guiThanks}) c->disable();
        screen->enable();
    }
    void clickAt(ofxUIRectangle* r) {
        const int x = static_cast<int>(r->getX() + r->getWidth() / 2);
        const int y = static_cast<int>(r->getY() + r->getHeight() / 2);
        ofHeadless::mousePressed(x, y);
        ofHeadless::mouseReleased(x, y);
    }
};

}  // namespace

TEST(ScreensEvents, APressAndAReleaseButOnlyThePressActs) {
    Kiosk k;
    testApp* app = k.app;
    k.show(app->guiTapping);
    EventLog log;
    ofAddListener(app->guiTapping->newGUIEvent, &log, &EventLog::onEvent);

    // INSTRUCTIONS flips the instructions text: a release that acted would
    // flip it back.
    ASSERT_FALSE(app->showTapInstructions);
    k.click(app->guiTapping, "INSTRUCTIONS");
    EXPECT_TRUE(app->showTapInstructions);
    k.frame();
    k.click(app->guiTapping, "INSTRUCTIONS");
    EXPECT_FALSE(app->showTapInstructions);
    const std::vector<std::pair<std::string, bool>> want = {
        {"INSTRUCTIONS", true}, {"INSTRUCTIONS", false}, {"INSTRUCTIONS", true}, {"INSTRUCTIONS", false}};
    EXPECT_EQ(log.events, want);
    EXPECT_FALSE(k.as<ofxUIButton>(app->guiTapping, "INSTRUCTIONS")->getValue());

    log.events.clear();
    k.click(app->guiTapping, "PLAYF");
    const std::vector<std::pair<std::string, bool>> play = {{"PLAYF", true}, {"PLAYF", false}};
    EXPECT_EQ(log.events, play);
    ofRemoveListener(app->guiTapping->newGUIEvent, &log, &EventLog::onEvent);
}

TEST(ScreensEvents, ScoresPressFlipsTheTableOnce) {
    Kiosk k;
    ASSERT_FALSE(k.app->showHighScores);
    k.click(k.app->guiLogin, "SCORES");
    EXPECT_TRUE(k.app->showHighScores);
    k.frame();
    k.click(k.app->guiLogin, "SCORES");
    EXPECT_FALSE(k.app->showHighScores);
}

TEST(ScreensEvents, HiddenButtonsTakeNoClicks) {
    Kiosk k(/*launch=*/false, /*quit=*/false);
    testApp* app = k.app;
    EventLog login, tapping;
    ofAddListener(app->guiLogin->newGUIEvent, &login, &EventLog::onEvent);
    ofAddListener(app->guiTapping->newGUIEvent, &tapping, &EventLog::onEvent);

    k.clickAt(k.widget(app->guiLogin, "SCORES")->getRect());
    EXPECT_TRUE(login.events.empty());
    EXPECT_FALSE(app->showHighScores);

    k.show(app->guiTapping);
    k.clickAt(k.widget(app->guiTapping, "QUIT")->getRect());
    EXPECT_TRUE(tapping.events.empty());
    EXPECT_TRUE(app->guiTapping->isEnabled());

    // The visible neighbour still works, so the clicks above did land.
    k.click(app->guiTapping, "INSTRUCTIONS");
    EXPECT_EQ(tapping.events.size(), 2u);
    ofRemoveListener(app->guiLogin->newGUIEvent, &login, &EventLog::onEvent);
    ofRemoveListener(app->guiTapping->newGUIEvent, &tapping, &EventLog::onEvent);
}

TEST(ScreensEvents, DisabledScreensTakeNoClicks) {
    Kiosk k;
    testApp* app = k.app;
    EventLog instructions, tapping, thanks;
    ofAddListener(app->guiInstructions->newGUIEvent, &instructions, &EventLog::onEvent);
    ofAddListener(app->guiTapping->newGUIEvent, &tapping, &EventLog::onEvent);
    ofAddListener(app->guiThanks->newGUIEvent, &thanks, &EventLog::onEvent);

    // Only the log-in screen is live at start: clicks where the other
    // screens' buttons lie reach none of them.
    k.clickAt(k.widget(app->guiInstructions, "START")->getRect());
    k.clickAt(k.widget(app->guiTapping, "INSTRUCTIONS")->getRect());
    k.clickAt(k.widget(app->guiTapping, "PLAYF")->getRect());
    k.clickAt(k.widget(app->guiThanks, "FINISH")->getRect());
    k.frame();
    EXPECT_TRUE(instructions.events.empty());
    EXPECT_TRUE(tapping.events.empty());
    EXPECT_TRUE(thanks.events.empty());
    EXPECT_FALSE(app->showTapInstructions);

    // Switched the other way round, the log-in screen is the deaf one.
    EventLog login;
    ofAddListener(app->guiLogin->newGUIEvent, &login, &EventLog::onEvent);
    k.show(app->guiTapping);
    k.clickAt(k.widget(app->guiLogin, "SCORES")->getRect());
    k.clickAt(k.widget(app->guiLogin, "START")->getRect());
    EXPECT_TRUE(login.events.empty());
    EXPECT_FALSE(app->showHighScores);
    for (ofxUICanvas* c : {app->guiLogin, app->guiInstructions, app->guiTapping, app->guiThanks}) c->disable();
    ofRemoveListener(app->guiInstructions->newGUIEvent, &instructions, &EventLog::onEvent);
    ofRemoveListener(app->guiTapping->newGUIEvent, &tapping, &EventLog::onEvent);
    ofRemoveListener(app->guiThanks->newGUIEvent, &thanks, &EventLog::onEvent);
    ofRemoveListener(app->guiLogin->newGUIEvent, &login, &EventLog::onEvent);
}

TEST(ScreensEvents, EachScreenReachesItsOwnHandler) {
    // A press on a screen's button does what that screen's handler does:
    // the log-in START with no name answers on the log-in screen's label.
    Kiosk k;
    testApp* app = k.app;
    k.click(app->guiLogin, "START");
    EXPECT_TRUE(k.widget(app->guiLogin, "ERRORS")->isVisible());
    EXPECT_EQ(k.label(app->guiLogin, "ERRORS"), "ERROR! PLEASE ENTER YOUR NAME AGAIN");
    // The radio's toggles reach the same handler.
    k.click(app->guiLogin, "EXISTING");
    EXPECT_FALSE(app->isNewUser);
    EXPECT_EQ(k.label(app->guiLogin, "NAME"), "ID");
    k.click(app->guiLogin, "NEW");
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(k.label(app->guiLogin, "NAME"), "NAME");
}
