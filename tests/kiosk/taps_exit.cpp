// Quitting with the exit code while a participant taps: the exit handler
// keeps the current song only when its first tap list holds two taps or
// more. The kiosk really ends (exit status 0), so each case runs in a child
// process and the parent looks at the files left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "runs_helpers.h"

namespace {

constexpr int kSongMs = 2000;

TEST(ExitWhileTapping, TheCurrentSongIsKeptOnlyWithTwoFirstSourceTaps) {
    struct Case {
        const char* name;
        const char* steps;  // before the exit code: s = SPACE, t = TAB, n = next song
        const char* file;   // "none" or "<song elements>:<currentSound>"
        int taps;           // first-list taps of the last saved song
    };
    const Case cases[] = {
        {"one tap", "s", "none", 0},
        {"two taps", "ss", "1:0", 2},
        {"two taps in the second list only", "tt", "none", 0},
        {"no tap", "", "none", 0},
        {"second song, one tap: the file of the first song stays", "ns", "1:0", 1},
        {"second song, three taps", "nstss", "2:1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        h.settings["passToExit"] = "zq9";
        h.prepare(3, kSongMs);
        const kt::ChildResult r = kt::runInChild([&] {
            h.start();
            kt::toFirstSong(h, 4, "ex1");
            h.click(h.app->guiTapping, "PLAYF");
            h.frame();
            for (const char* p = c.steps; *p; ++p) {
                h.advance(100);
                if (*p == 's') ofHeadless::keyPressed(' ');
                if (*p == 't') ofHeadless::keyPressed('\t');
                if (*p == 'n') {
                    // one tap on the first song, then on to the second and play it
                    ofHeadless::keyPressed(' ');
                    h.advance(kSongMs);
                    h.frame();
                    h.click(h.app->guiTapping, "NEXTF");
                    h.frame();
                    h.click(h.app->guiTapping, "PLAYF");
                    h.frame();
                }
            }
            h.type("zq9");
            h.frame();
            std::_Exit(3);  // only reached when the exit code did not quit
        });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0);
        const bool exists = h.dir.exists("data/ex1.xml");
        if (std::string(c.file) == "none") {
            EXPECT_FALSE(exists);
            continue;
        }
        ASSERT_TRUE(exists);
        const std::string xml = h.dir.read("data/ex1.xml");
        const std::string elements = std::to_string(kt::songElements(xml));
        EXPECT_EQ(elements + ":" + std::string(1, xml[xml.find("currentSound=\"") + 14]), c.file)
            << xml;
        // The last <transcription> holds the kept taps.
        const size_t at = xml.rfind("<transcription>");
        std::istringstream taps(xml.substr(at + 15, xml.find('<', at + 1) - at - 15));
        int n = 0, v = 0;
        while (taps >> v) ++n;
        EXPECT_EQ(n, c.taps) << xml;
    }
}

// The file that the exit handler kept is where the participant resumes.
TEST(ExitWhileTapping, KeptFileResumesAtTheNextSong) {
    kt::KioskHarness h;
    h.settings["passToExit"] = "zq9";
    h.prepare(3, kSongMs);
    const kt::ChildResult r = kt::runInChild([&] {
        h.start();
        kt::toFirstSong(h, 6, "ex2");
        h.click(h.app->guiTapping, "PLAYF");
        h.frame();
        h.advance(300);
        ofHeadless::keyPressed(' ');
        h.advance(300);
        ofHeadless::keyPressed(' ');
        h.type("zq9");
        h.frame();
        std::_Exit(3);
    });
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(h.dir.exists("data/ex2.xml"));

    h.start();
    kt::beginRunAs(h.app, 6, "ex2", false);
    EXPECT_EQ(kt::enabledScreen(h.app), "tapping");
    EXPECT_EQ(h.app->tapping.currentSong, 1);
    ASSERT_EQ(h.app->tapping.songs[0].transcription.size(), 2u);
    EXPECT_NEAR(h.app->tapping.songs[0].transcription[1], 600, 1);
}

}  // namespace
