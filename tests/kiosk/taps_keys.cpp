// Keyboard taps: SPACE and TAB tap only while the song plays and only when
// their setting allows it; every key, tapping or not, enters typedKeys.
#include <gtest/gtest.h>

#include <thread>

#include "runs_helpers.h"

namespace {

constexpr int kSongMs = 2000;

TEST(KeyboardTaps, KeysSwitchesAndPlayerState) {
    enum State { Before, Requested, Playing, Ended };
    struct Case {
        const char* name;
        bool space, tab;
        State state;
        int key;
        std::vector<int> first, second;
    };
    const Case cases[] = {
        {"SPACE while playing", true, true, Playing, ' ', {700}, {}},
        {"SPACE switched off", false, true, Playing, ' ', {}, {}},
        {"TAB while playing", true, true, Playing, '\t', {}, {700}},
        {"TAB switched off", true, false, Playing, '\t', {}, {}},
        {"TAB alone switched on", false, true, Playing, '\t', {}, {700}},
        {"SPACE before the first PLAYF", true, true, Before, ' ', {}, {}},
        {"SPACE after PLAYF, before the frame that starts the song",
         true,
         true,
         Requested,
         ' ',
         {},
         {}},
        {"SPACE after the song's end", true, true, Ended, ' ', {}, {}},
        {"special key with low byte 32", true, true, Playing, 256 + 32, {}, {}},
        {"special key with low byte 9", true, true, Playing, 256 + 9, {}, {}},
        {"an ordinary letter", true, true, Playing, 'x', {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        h.settings["tapWithSpace"] = c.space ? "1" : "0";
        h.settings["tapWithTab"] = c.tab ? "1" : "0";
        h.prepare(2, kSongMs);
        h.start();
        kt::toFirstSong(h);
        if (c.state != Before) {
            h.click(h.app->guiTapping, "PLAYF");
            if (c.state != Requested) h.frame();
        }
        h.advance(c.state == Ended ? kSongMs + 100 : 700);
        if (c.state == Ended) h.frame();
        const size_t typed = h.app->typedKeys.size();

        ofHeadless::keyPressed(c.key);

        ASSERT_EQ(h.app->typedKeys.size(), typed + 1);
        EXPECT_EQ(h.app->typedKeys.back(), static_cast<char>(c.key & 0xff));
        const tappingEntry& e = h.app->tapping.songs.at(0);
        ASSERT_EQ(e.transcription.size(), c.first.size());
        ASSERT_EQ(e.transcription2.size(), c.second.size());
        // The tap is the player's position when the key is handled.
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_NEAR(e.transcription[i], c.first[i], 1);
        for (size_t i = 0; i < c.second.size(); ++i)
            EXPECT_NEAR(e.transcription2[i], c.second[i], 1);
    }
}

TEST(KeyboardTaps, TapsFollowThePlaybackPosition) {
    kt::KioskHarness h;
    h.prepare(2, kSongMs);
    h.start();
    kt::toFirstSong(h);
    h.click(h.app->guiTapping, "PLAYF");
    h.frame();
    const int at[] = {120, 480, 481, 1500, 1999};
    int clock = 0;
    for (int ms : at) {
        h.advance(ms - clock);
        clock = ms;
        ofHeadless::keyPressed(ms % 2 ? '\t' : ' ');
    }
    const tappingEntry& e = h.app->tapping.songs.at(0);
    ASSERT_EQ(e.transcription.size(), 3u);
    ASSERT_EQ(e.transcription2.size(), 2u);
    EXPECT_NEAR(e.transcription[0], 120, 1);
    EXPECT_NEAR(e.transcription[1], 480, 1);
    EXPECT_NEAR(e.transcription[2], 1500, 1);
    EXPECT_NEAR(e.transcription2[0], 481, 1);
    EXPECT_NEAR(e.transcription2[1], 1999, 1);
}

TEST(KeyboardTaps, EveryKeyOnEveryScreenEntersTypedKeys) {
    kt::KioskHarness h;
    h.prepare(2, kSongMs);
    h.start();
    h.type("Anna B");
    ofHeadless::keyPressed(27);  // Escape is an ordinary key
    ofHeadless::keyPressed(256 + 101);
    EXPECT_EQ(h.app->typedKeys, std::string("Anna B\x1b") + static_cast<char>(101));
    EXPECT_EQ(kt::enabledScreen(h.app), "login");
    EXPECT_TRUE(h.app->tapping.songs.empty());
}

}  // namespace

// PLAYF followed by QUIT or by NEXTF on the last song, both before the next
// frame, leaves the start request standing: the song starts while the run
// has no current song any more (discarded, or past its last song). A tap
// then has no entry to go to and must be dropped, not written out of bounds.
// PLAYF asks for the song to start in the next frame. A QUIT or NEXTF pressed
// before that frame must not leave a song playing on another screen with no
// current song to tap into: QUIT cancels the start, and NEXTF treats a start
// under way like a playing song (it does nothing).
TEST(KeyboardTaps, StartRequestedJustBeforeQuitOrNext) {
    struct Case {
        const char* name;
        const char* minTaps;
        bool lastSong;
        const char* screen;
        bool playing;
    };
    const Case cases[] = {
        {"QUIT discards the run and cancels the start", "5", false, "login", false},
        {"NEXTF on the last song waits for the start", "1", true, "tapping", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        h.settings["minTaps"] = c.minTaps;
        h.settings["midiChannel"] = "0";  // every control change is a tap
        h.settings["midiNote"] = "0";
        h.prepare(2, kSongMs);
        h.start();
        kt::toFirstSong(h);
        if (c.lastSong) {
            h.click(h.app->guiTapping, "PLAYF");
            h.frame();
            h.advance(kSongMs + 100);
            h.frame();
            h.click(h.app->guiTapping, "NEXTF");
            h.frame();
            ASSERT_EQ(h.app->tapping.currentSong, 1);
        }
        h.click(h.app->guiTapping, "PLAYF");
        h.click(h.app->guiTapping, c.lastSong ? "NEXTF" : "QUIT");
        h.frame();
        ASSERT_EQ(kt::enabledScreen(h.app), c.screen);
        ASSERT_EQ(kt::isPlaying(h.app), c.playing);

        h.advance(300);
        ofHeadless::keyPressed(' ');
        ofHeadless::keyPressed('\t');
        std::thread([&] { h.app->midiIn.injectMessage({0xB9, 16, 127}); }).join();

        if (c.lastSong) {
            // The song plays where it belongs and takes the taps.
            EXPECT_EQ(h.app->tapping.currentSong, 1);
            EXPECT_EQ(kt::tapCount(h.app, 1), 2);
            EXPECT_EQ(kt::tapCount(h.app, 1, true), 1);
        } else {
            EXPECT_TRUE(h.app->tapping.songs.empty());
            EXPECT_EQ(h.app->tapping.currentSong, -1);
        }
    }
}
