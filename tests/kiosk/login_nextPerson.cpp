// What one person leaves on the log-in screen must not greet the next: once
// a log-in completes, whichever screen it opens, the "ERRORS" label is
// hidden and the "ID" field empty, also when the kiosk comes back to the
// log-in screen after that run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runs_helpers.h"

namespace {

// Two returning participants: ab1 has no tapping file yet (every song is
// left), cd2 has done all three songs.
const char* const kUsers =
    "<users>\n"
    "    <records>2</records>\n"
    "    <maxID>2</maxID>\n"
    "    <user>\n"
    "        <ID>1</ID>\n"
    "        <name>ab1</name>\n"
    "        <fullname>anna berg</fullname>\n"
    "        <date>2014-01-01-10-00-00-000</date>\n"
    "    </user>\n"
    "    <user>\n"
    "        <ID>2</ID>\n"
    "        <name>cd2</name>\n"
    "        <fullname>carl dahl</fullname>\n"
    "        <date>2014-01-01-11-00-00-000</date>\n"
    "    </user>\n"
    "</users>\n";

// cd2's whole run as the kiosk writes it: the song order of numeric id 2.
std::string completeRun() {
    std::string xml =
        "<tapping userID=\"2\" currentSound=\"3\">\n    <songIndexes>2 0 1 </songIndexes>\n";
    for (int id : {2, 0, 1}) {
        xml += "    <song songID=\"" + std::to_string(id) +
               "\" tryNo=\"1\">\n        <fileName>sounds/song" + std::to_string(id) +
               ".wav</fileName>\n        <transcription>500 1000 </transcription>\n"
               "        <transcription2></transcription2>\n    </song>\n";
    }
    return xml + "</tapping>\n";
}

struct Case {
    const char* name;
    bool newUser;
    const char* entry;
    const char* screen;  // what the completed log-in opens
    // The presses that lead from there back to the log-in screen.
    std::vector<std::pair<const char*, const char*>> wayBack;
};

}  // namespace

TEST(LoginLeavesNothingBehind, EveryCompletedLogInClearsAnEarlierError) {
    const std::vector<Case> cases = {
        {"new participant",
         true,
         "Nora Lind",
         "instructions",
         {{"instructions", "START"}, {"tapping", "QUIT"}}},
        {"returning, songs left", false, "ab1", "tapping", {{"tapping", "QUIT"}}},
        {"returning, run complete", false, "cd2", "thanks", {{"thanks", "FINISH"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        h.dir.write("data/users.xml", kUsers);
        h.dir.write("data/cd2.xml", completeRun());
        h.prepare(3, 1000);
        testApp* app = h.start();
        auto* input = h.as<ofxUITextInput>(app->guiLogin, "ID");
        ofxUIWidget* errors = h.widget(app->guiLogin, "ERRORS");
        ASSERT_TRUE(input && errors);

        // Someone before: an unknown user ID.
        h.click(app->guiLogin, "EXISTING");
        h.click(app->guiLogin, "ID");
        h.type("zz9");
        h.click(app->guiLogin, "START");
        ASSERT_TRUE(h.framesUntilLoggedIn());
        ASSERT_TRUE(errors->isVisible());
        ASSERT_EQ(h.label(app->guiLogin, "ERRORS"),
                  "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");

        // The participant; someone else types into the field before the
        // log-in completes (where the screen is still live).
        h.click(app->guiLogin, c.newUser ? "NEW" : "EXISTING");
        h.click(app->guiLogin, "ID");
        h.type(c.entry);
        h.click(app->guiLogin, "START");
        h.click(app->guiLogin, "ID");
        h.type("next");
        ASSERT_TRUE(h.framesUntilLoggedIn());
        h.frame();
        ASSERT_EQ(kt::enabledScreen(app), c.screen);
        EXPECT_FALSE(errors->isVisible());
        EXPECT_EQ(input->getTextString(), "");

        const std::map<std::string, ofxUICanvas*> screens = {{"instructions", app->guiInstructions},
                                                             {"tapping", app->guiTapping},
                                                             {"thanks", app->guiThanks}};
        for (const auto& [screen, button] : c.wayBack) {
            h.click(screens.at(screen), button);
            h.frame();
        }
        ASSERT_EQ(kt::enabledScreen(app), "login");
        EXPECT_FALSE(errors->isVisible()) << "the next person sees the earlier error";
        EXPECT_EQ(input->getTextString(), "");
    }
}
