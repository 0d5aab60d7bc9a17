// A participant's whole road through the real screens: registered on the
// log-in screen, a song tapped and saved, the run left with QUIT, then back
// as a returning user who resumes at the next song in the same order.
#include <gtest/gtest.h>

#include "runs_helpers.h"

namespace {

constexpr int kSongMs = 1500;

void logIn(kt::KioskHarness& h, bool newUser, const std::string& text) {
    h.click(h.app->guiLogin, newUser ? "NEW" : "EXISTING");
    h.click(h.app->guiLogin, "ID");
    h.type(text);
    h.click(h.app->guiLogin, "START");
    h.frame();
    EXPECT_TRUE(h.framesUntilLoggedIn()) << "the log-in never completed";
}

TEST(RunThroughTheScreens, RegisterTapQuitAndResume) {
    kt::KioskHarness h;
    h.settings["minTaps"] = "3";  // QUIT on the second song discards the run
    h.prepare(4, kSongMs);
    h.start();

    logIn(h, true, "Anna Berg");
    ASSERT_EQ(kt::enabledScreen(h.app), "instructions");
    const std::string userId = h.app->tapping.fileStem;
    const int numericId = h.app->tapping.userID;
    ASSERT_FALSE(userId.empty());
    EXPECT_EQ(h.label(h.app->guiInstructions, "ID"),
              "PLEASE REMEMBER YOUR USER ID: " + userId + " ");
    std::vector<int> order;
    for (const auto& e : h.app->tapping.songs) order.push_back(e.songID);

    h.click(h.app->guiInstructions, "START");
    h.click(h.app->guiTapping, "PLAYF");
    h.frame();
    h.advance(250);
    ofHeadless::keyPressed(' ');
    h.advance(250);
    ofHeadless::keyPressed(' ');
    h.advance(kSongMs);
    h.frame();
    h.click(h.app->guiTapping, "NEXTF");
    h.frame();
    ASSERT_EQ(h.app->tapping.currentSong, 1);
    h.click(h.app->guiTapping, "QUIT");
    h.frame();
    ASSERT_EQ(kt::enabledScreen(h.app), "login");
    ASSERT_TRUE(h.dir.exists("data/" + userId + ".xml"));

    logIn(h, false, userId);
    EXPECT_EQ(kt::enabledScreen(h.app), "tapping");
    EXPECT_EQ(h.app->tapping.userID, numericId);
    EXPECT_EQ(h.app->tapping.currentSong, 1);
    EXPECT_EQ(h.label(h.app->guiTapping, "SONG ID"), "SONG ID: 2");
    std::vector<int> again;
    for (const auto& e : h.app->tapping.songs) again.push_back(e.songID);
    EXPECT_EQ(again, order);
    ASSERT_EQ(h.app->tapping.songs[0].transcription.size(), 2u);
    EXPECT_NEAR(h.app->tapping.songs[0].transcription[0], 250, 1);
    EXPECT_NEAR(h.app->tapping.songs[0].transcription[1], 500, 1);
}

}  // namespace
