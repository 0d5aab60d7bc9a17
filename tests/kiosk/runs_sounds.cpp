// The sounds folder: its listing gives the song indices, too few songs stop
// the kiosk at set-up, and a file that is not a song must never stop a run.
#include <gtest/gtest.h>

#include "runs_helpers.h"

namespace {

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(SoundsFolder, ListingGivesTheSongIndicesInByteOrder) {
    kt::KioskHarness h;
    h.dir.mkdir("data/sounds");
    for (const char* name : {"b.wav", "B.wav", "_x.wav", "a.wav"})
        kt::writeWav(h.dir.path() + "/data/sounds/" + name, 300);
    h.prepare();
    h.start();
    EXPECT_EQ(h.app->numSounds, 4);
    EXPECT_EQ(h.app->soundPaths, (std::vector<std::string>{"sounds/B.wav", "sounds/_x.wav",
                                                           "sounds/a.wav", "sounds/b.wav"}));
}

TEST(SoundsFolder, FewerThanTwoSongsStopTheKioskAtSetUp) {
    for (int songs : {0, 1}) {
        SCOPED_TRACE(std::to_string(songs) + " songs");
        kt::KioskHarness h;
        h.dir.write("data/scores.xml", "<scores>unchanged</scores>\n");
        if (songs > 0) kt::writeSongs(h.dir.path() + "/data/sounds", songs, 300);
        h.prepare(0);
        const kt::ChildResult r = kt::runInChild([&] { h.start(); });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "NO SOUNDS IN THE SOUND DIRECTORY!\n");
        EXPECT_EQ(h.dir.read("data/scores.xml"), "<scores>unchanged</scores>\n");
        EXPECT_FALSE(h.dir.exists("data/users.xml"));
    }
}

// A song that cannot be loaded: every PLAYF says so and counts, so NEXTF can
// move past it and the song is saved with try 0 and no taps.
TEST(SoundsFolder, FileThatIsNotASongFailsToLoadAndCanBePassed) {
    struct Case {
        const char* name;
        const char* content;  // null: a folder of that name
    };
    const Case cases[] = {
        {"a-text.wav", "this is not a song\n"},
        {"a-empty.wav", ""},
        {"a-noise.ogg", "OggS\x01\x02garbage\xff\xfe"},
        {"a-folder", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        h.settings["randomFiles"] = "0";  // the broken file, listed first, is song 1
        kt::writeSongs(h.dir.path() + "/data/sounds", 2, 1000);
        if (c.content)
            h.dir.write(std::string("data/sounds/") + c.name, c.content);
        else
            h.dir.mkdir(std::string("data/sounds/") + c.name);
        h.prepare();
        h.start();
        ASSERT_EQ(h.app->soundPaths.at(0), std::string("sounds/") + c.name);
        kt::toFirstSong(h, 5, "gh1");
        ASSERT_EQ(kt::enabledScreen(h.app), "tapping");

        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) {  // also beyond noPlays (2)
            h.click(h.app->guiTapping, "PLAYF");
            h.frame();
            ofHeadless::keyPressed(' ');
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(occurrences(out, "sound failed to load\n"), 3) << out;
        EXPECT_EQ(h.app->playsOfCurrentSong, 3);
        EXPECT_FALSE(kt::isPlaying(h.app));
        EXPECT_EQ(kt::tapCount(h.app, 0), 0);

        h.click(h.app->guiTapping, "NEXTF");
        h.frame();
        EXPECT_EQ(h.app->tapping.currentSong, 1);
        const std::string xml = h.dir.read("data/gh1.xml");
        EXPECT_NE(
            xml.find(std::string("<song songID=\"0\" tryNo=\"0\">\n        <fileName>sounds/") +
                     c.name + "</fileName>\n        <transcription></transcription>\n"),
            std::string::npos)
            << xml;

        // The next song is a real one and plays.
        h.click(h.app->guiTapping, "PLAYF");
        h.frame();
        EXPECT_TRUE(kt::isPlaying(h.app));
    }
}

}  // namespace
