// The kiosk's lifecycle run headless in a child process: the exit code and
// what quitting writes, Escape, the refusal to start without songs, the role
// lines and the state set-up leaves.
//
// A child that quits through the kiosk ends with status 0; every child body
// ends with _Exit(kDidNotQuit) after the frame that should have quit, so a
// kiosk that kept running is told apart from one that quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kioskHarness.h"

namespace {

// Any status other than 0 works here, because a kiosk that quits ends with 0 and
// EXPECT_EQ(r.status, 0) then tells the two apart.
constexpr int kDidNotQuit = 42;

// The flush is needed because every child body ends with _Exit, which does not flush stdio
// buffers, so an unflushed marker would never reach r.out.
void say(const char* marker) {
    std::fputs(marker, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The names are sorted so that two listings of the same folder compare equal whatever order the
// directory iterator gives. A missing folder makes the iterator throw.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The quit code's letters count as typed keys even though they come from different entries. Here
// "Evo" gives v and o, and the later r and q complete the code.
TEST(Lifecycle, ExitCodeTypedInPiecesAcrossEntriesQuits) {
    kt::KioskHarness k;
    k.prepare();
    const kt::ChildResult r = kt::runInChild([&] {
        testApp* app = k.start();
        // A participant types a name that holds the code's first letters...
        k.click(app->guiLogin, "ID");
        k.type("Evo");
        k.frame(3);
        auto* input = k.as<ofxUITextInput>(app->guiLogin, "ID");
        if (input && input->getTextString() == "Evo") say("name in the field");
        say("still running");
        // ...the entry is emptied, and someone else types the rest later.
        if (input) input->setTextString("");
        // Five seconds pass between the pieces, and the code still quits afterwards.
        k.advance(5000);
        k.frame(2);
        // After r the keys hold the code minus its last letter, so the kiosk must still be
        // running.
        k.type("r");
        k.frame(2);
        say("still running after r");
        k.type("q");
        k.frame();
        say("did not quit");
        std::_Exit(kDidNotQuit);
    });
    ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("name in the field"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("still running after r"), std::string::npos) << r.out;
    // The marker's absence shows that the frame after q ended the child through the kiosk.
    EXPECT_EQ(r.out.find("did not quit"), std::string::npos) << r.out;
    // Quitting on the log-in screen: the score table and, on the server, the
    // user table are written; no tapping file.
    EXPECT_TRUE(k.dir.exists("data/scores.xml"));
    EXPECT_TRUE(k.dir.exists("data/users.xml"));
}

TEST(Lifecycle, CodeInsideOneNameQuitsBeforeStart) {
    kt::KioskHarness k;
    // Setting passToExit replaces the default code, so the "vorq" typed below must not quit.
    k.settings["passToExit"] = "zz9";
    k.prepare();
    const kt::ChildResult r = kt::runInChild([&] {
        testApp* app = k.start();
        k.click(app->guiLogin, "ID");
        k.type("vorq ");  // the default code means nothing with another one set
        k.frame(2);
        say("default code ignored");
        // The code sits inside a longer name, with letters before and after it.
        k.type("Azz9bert");
        k.frame();
        say("did not quit");
        std::_Exit(kDidNotQuit);
    });
    ASSERT_TRUE(r.exited) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("default code ignored"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("did not quit"), std::string::npos) << r.out;
}

TEST(Lifecycle, EscapeIsAnOrdinaryKey) {
    kt::KioskHarness k;
    k.prepare();
    const kt::ChildResult r = kt::runInChild([&] {
        testApp* app = k.start();
        ofHeadless::keyPressed(OF_KEY_ESC);
        k.frame(3);
        // Escape lands in typedKeys as the single byte 0x1b instead of closing the kiosk.
        if (app->typedKeys == "\x1b") say("escape recorded");
        say("still running");
        // Escape between the code's letters breaks the code.
        k.type("vo");
        // 27 is the same byte that OF_KEY_ESC sends. The keys now read "vo", Escape, "rq", which
        // does not hold the code.
        ofHeadless::keyPressed(27);
        k.type("rq");
        k.frame(2);
        say("escape broke the code");
        // A clean run of the code's four letters must then quit.
        k.type("vorq");
        k.frame();
        say("did not quit");
        std::_Exit(kDidNotQuit);
    });
    ASSERT_TRUE(r.exited) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("escape recorded"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("escape broke the code"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("did not quit"), std::string::npos) << r.out;
}

TEST(Lifecycle, FewerThanTwoSongsRefusesToStartAndWritesNothing) {
    struct Case {
        const char* name;
        int songs;          // -1: no sounds folder at all
    };
    // The three cases cover a missing folder, an empty folder and a single song, all below the
    // two-song minimum.
    const Case cases[] = {{"no sounds folder", -1}, {"empty sounds folder", 0}, {"one song", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness k;
        // Settings are written by hand rather than with prepare(), because prepare() would create
        // songs whenever data/sounds is missing.
        k.dir.write("data/settings.xml", kt::settingsXml(k.settings));
        if (c.songs >= 0) k.dir.mkdir("data/sounds");
        if (c.songs > 0) kt::writeSongs(k.dir.path() + "/data/sounds", c.songs, 500);
        // Tables from an earlier day must survive untouched.
        const std::string scores = "<scores>\n    <user>\n        <id>3</id>\n    </user>\n</scores>\n";
        const std::string users = "<users>\n    <records>1</records>\n</users>\n";
        k.dir.write("data/scores.xml", scores);
        k.dir.write("data/users.xml", users);
        const std::vector<std::string> before = filesIn(k.dir.path() + "/data");

        const kt::ChildResult r = kt::runInChild([&] {
            k.start();
            say("set-up returned");
            std::_Exit(kDidNotQuit);
        });
        ASSERT_TRUE(r.exited) << r.out;
        // Refusing to start still ends the child with status 0, before set-up returns to the test
        // body.
        EXPECT_EQ(r.status, 0) << r.out;
        // The exact line, with its trailing newline, must be in the output.
        EXPECT_NE(r.out.find("NO SOUNDS IN THE SOUND DIRECTORY!\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("set-up returned"), std::string::npos) << r.out;
        EXPECT_EQ(k.dir.read("data/scores.xml"), scores);
        EXPECT_EQ(k.dir.read("data/users.xml"), users);
        EXPECT_EQ(filesIn(k.dir.path() + "/data"), before);
    }
}

// Exactly two songs pass the check, and set-up leaves the log-in screen enabled. This test runs in
// process, because nothing here should quit.
TEST(Lifecycle, TwoSongsAreEnough) {
    kt::KioskHarness k;
    k.prepare(2, 500);
    testApp* app = k.start();
    EXPECT_EQ(app->numSounds, 2);
    ASSERT_NE(app->guiLogin, nullptr);
    EXPECT_TRUE(app->guiLogin->isEnabled());
}

TEST(Lifecycle, ExitHandlerSavesTheTappingFileOnlyWithTwoFirstListTaps) {
    struct Case {
        const char* name;
        bool onTappingScreen;
        std::vector<int> first, second;
        bool fileWanted;
    };
    // The file is wanted only on the tapping screen and only when the current song's first list
    // holds at least two taps. The second list never counts.
    const Case cases[] = {
        {"two taps", true, {300, 800}, {}, true},
        {"one tap", true, {300}, {}, false},
        {"second list only", true, {}, {100, 200, 300}, false},
        {"two taps, log-in screen", false, {300, 800}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness k;
        k.prepare(3, 500);
        const kt::ChildResult r = kt::runInChild([&] {
            testApp* app = k.start();
            // A run at its second song, put in place directly.
            app->tapping.fileStem = "ab1";
            app->tapping.userID = 1;
            app->tapping.songs.assign(3, tappingEntry());
            for (int i = 0; i < 3; ++i) app->tapping.songs[i].songID = i;
            // The taps go to index 1, the current song, not to song 0.
            app->tapping.currentSong = 1;
            app->tapping.songs[1].transcription = c.first;
            app->tapping.songs[1].transcription2 = c.second;
            // Switching screens by hand puts the kiosk on the tapping screen without a log-in.
            if (c.onTappingScreen) {
                app->guiLogin->disable();
                app->guiTapping->enable();
            }
            k.type("vorq");
            k.frame();
            std::_Exit(kDidNotQuit);
        });
        ASSERT_TRUE(r.exited) << r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(k.dir.exists("data/ab1.xml"), c.fileWanted);
        EXPECT_TRUE(k.dir.exists("data/scores.xml"));
        if (c.fileWanted) {
            // The taps are written in order, each followed by a space.
            EXPECT_NE(k.dir.read("data/ab1.xml").find("300 800 "), std::string::npos);
        }
    }
}

TEST(Lifecycle, RoleLineOnlyWhenVerbose) {
    struct Case {
        const char* verbose;
        const char* isClient;
        const char* wanted;   // nullptr: neither line
    };
    // With verbose on, the role line matches isClient and has a space on each side. With verbose
    // off, no line holds TALVORA.
    const Case cases[] = {{"1", "0", " TALVORA SERVER \n"},
                          {"1", "1", " TALVORA CLIENT \n"},
                          {"0", "0", nullptr},
                          {"0", "1", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("verbose ") + c.verbose + " isClient " + c.isClient);
        kt::KioskHarness k;
        k.settings["verbose"] = c.verbose;
        k.settings["isClient"] = c.isClient;
        // The client case gets a server address to start with.
        k.settings["ipServer"] = "127.0.0.1";
        k.prepare(2, 500);
        const kt::ChildResult r = kt::runInChild([&] {
            k.start();
            // Exit status 7 differs from 0 and from kDidNotQuit, so it shows that set-up returned
            // normally rather than quitting.
            std::_Exit(7);
        });
        ASSERT_TRUE(r.exited) << r.out;
        EXPECT_EQ(r.status, 7) << r.out;
        if (c.wanted) {
            EXPECT_NE(r.out.find(c.wanted), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.find("TALVORA"), std::string::npos) << r.out;
        }
        // The other role's line must never appear, whatever the verbose setting.
        const char* other = std::string(c.isClient) == "1" ? "TALVORA SERVER" : "TALVORA CLIENT";
        EXPECT_EQ(r.out.find(other), std::string::npos) << r.out;
    }
}

TEST(Lifecycle, SetUpLeavesNoRunAndTheLogInScreenLive) {
    kt::KioskHarness k;
    k.prepare(4, 500);
    testApp* app = k.start();
    // An empty file stem and -1 for the user and the current song mean that no run is in progress.
    EXPECT_EQ(app->tapping.fileStem, "");
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(app->tapping.currentSong, -1);
    EXPECT_TRUE(app->tapping.songs.empty());
    EXPECT_FALSE(app->loginRequested);
    EXPECT_FALSE(app->scriptPending);
    EXPECT_FALSE(app->playRequested);
    EXPECT_EQ(app->pendingMidiTapMs, 0);
    EXPECT_EQ(app->playsOfCurrentSong, 0);
    EXPECT_EQ(app->numSounds, 4);
    EXPECT_EQ(app->soundPaths.size(), 4u);
    // A new user is the default, before anyone picks an existing ID.
    EXPECT_TRUE(app->isNewUser);
    EXPECT_TRUE(app->typedKeys.empty());
    // Five more frames must leave the log-in screen enabled without any input.
    k.frame(5);
    EXPECT_TRUE(app->guiLogin->isEnabled());
}
