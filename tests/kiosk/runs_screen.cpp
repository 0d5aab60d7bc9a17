// A participant's run on the tapping screen, driven headless through the real
// widgets: each case is a sequence of presses, keys and clock moves, then what
// a person would see (screen, labels, dial) and what is on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "runs_helpers.h"

namespace {

// Length of each generated song in milliseconds, so "end" moves the clock 2100 ms, past the end of
// any song even when nothing has advanced it yet, while "mid" moves only 300 ms and stays inside
// the song.
constexpr int kSongMs = 2000;

// Steps, separated by blanks:
//   PLAYF NEXTF QUIT INSTRUCTIONS  a click on that button of the tapping screen
//   f      one frame            play   PLAYF, then a frame (the song starts)
//   mid    300 ms, then a frame end    past the song's end, then a frame
//   sp tab the key
void run(kt::KioskHarness& h, const std::string& steps) {
    // Tokens are split on white space only, so a case string is a flat list of words; extra spaces
    // between steps do not matter.
    std::istringstream in(steps);
    std::string s;
    // Any word that is not one of the named steps falls through to a click, so button names such
    // as PLAYF, NEXTF, QUIT and INSTRUCTIONS need no branch of their own.
    while (in >> s) {
        if (s == "f") {
            h.frame();
        } else if (s == "play") {
            // PLAYF is only accepted here; the song starts on the following frame, which is why
            // "play" adds one.
            h.click(h.app->guiTapping, "PLAYF");
            h.frame();
        } else if (s == "mid") {
            h.advance(300);
            h.frame();
        } else if (s == "end") {
            h.advance(kSongMs + 100);
            h.frame();
        } else if (s == "sp") {
            // Keys are sent without a frame. The cases show that space adds a tap to the first
            // list and tab adds one to the second list, which is read back with the "second" key.
            ofHeadless::keyPressed(' ');
        } else if (s == "tab") {
            ofHeadless::keyPressed('\t');
        } else {
            h.click(h.app->guiTapping, s);
        }
    }
}

// Reduces the participant's file to "songs:current": "none" if the file is absent, otherwise the
// number of song elements and the currentSound attribute, e.g. "3:3" after the last of three
// songs.
std::string fileState(kt::KioskHarness& h, const std::string& stem) {
    const std::string rel = "data/" + stem + ".xml";
    if (!h.dir.exists(rel)) return "none";
    const std::string xml = h.dir.read(rel);
    const size_t at = xml.find("currentSound=\"");
    const std::string current =
        at == std::string::npos ? "?" : xml.substr(at + 14, xml.find('"', at + 14) - at - 14);
    return std::to_string(kt::songElements(xml)) + ":" + current;
}

// Checks "key=value" pairs against the kiosk; see the keys below.
void expectState(kt::KioskHarness& h, const std::string& expected,
                 const std::string& stem = "ab1") {
    // Each item is a key=value pair; an underscore in the value stands for a space, so
    // "label=PLAY_AGAIN" is compared with "PLAY AGAIN".
    testApp* app = h.app;
    std::istringstream in(expected);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        for (char& c : value)
            if (c == '_') c = ' ';
        // The numeric form of the value, used by the counting keys; for text values such as labels
        // it is unused.
        const int n = std::atoi(value.c_str());
        // Every failure below is tagged with the pair that produced it, so a case with many keys
        // still shows which one failed.
        SCOPED_TRACE(item);
        if (key == "screen")
            EXPECT_EQ(kt::enabledScreen(app), value);
        else if (key == "song")
            EXPECT_EQ(app->tapping.currentSong, n);
        else if (key == "entries")
            EXPECT_EQ(static_cast<int>(app->tapping.songs.size()), n);
        else if (key == "plays")
            EXPECT_EQ(app->playsOfCurrentSong, n);
        else if (key == "playing")
            EXPECT_EQ(kt::isPlaying(app), n != 0);
        else if (key.rfind("try", 0) == 0) {
            // The position comes from the digits after "try", so "try0" checks the first song. An
            // ASSERT failing here returns from expectState, and any later keys go unchecked.
            const int pos = std::atoi(key.c_str() + 3);
            ASSERT_LT(pos, static_cast<int>(app->tapping.songs.size()));
            EXPECT_EQ(app->tapping.songs[pos].tryNo, n);
        } else if (key.rfind("taps", 0) == 0)
            EXPECT_EQ(kt::tapCount(app, std::atoi(key.c_str() + 4)), n);
        else if (key.rfind("second", 0) == 0)
            EXPECT_EQ(kt::tapCount(app, std::atoi(key.c_str() + 6), true), n);
        else if (key == "label")
            EXPECT_EQ(h.label(app->guiTapping, "PLAY AGAIN"), value);
        else if (key == "songText")
            EXPECT_EQ(h.label(app->guiTapping, "SONG ID"), "SONG ID: " + value);
        else if (key == "dial") {
            auto* dial = h.as<ofxUIRotarySlider>(app->guiTapping, "%");
            ASSERT_NE(dial, nullptr);
            // The dial shows the played share of the song in percent: 0 before or at the start,
            // 100 once the song has ended.
            EXPECT_NEAR(dial->getScaledValue(), n, 0.01);
        } else if (key == "file")
            EXPECT_EQ(fileState(h, stem), value);
        else if (key == "tapInstr")
            EXPECT_EQ(app->showTapInstructions, n != 0);
        else if (key == "loginReset") {
            // the log-in screen is ready for the next participant
            EXPECT_TRUE(app->isNewUser);
            // A reset log-in screen shows the NAME placeholder, has NEW selected in the USER
            // radio, and leaves no stem and a user ID of -1.
            EXPECT_EQ(h.label(app->guiLogin, "NAME"), "NAME");
            auto* radio = h.as<ofxUIRadio>(app->guiLogin, "USER");
            ASSERT_NE(radio, nullptr);
            ASSERT_NE(radio->getActive(), nullptr);
            EXPECT_EQ(radio->getActive()->getName(), "NEW");
            EXPECT_TRUE(app->tapping.fileStem.empty());
            EXPECT_EQ(app->tapping.userID, -1);
        } else if (key == "released") {
            // the screen went away under the pressed button
            for (const char* b : {"NEXTF", "QUIT"}) {
                // Both buttons must read as released; a button still reading pressed after its
                // screen was disabled would count as pressed when that screen returns.
                auto* button = h.as<ofxUIButton>(app->guiTapping, b);
                ASSERT_NE(button, nullptr);
                EXPECT_FALSE(button->getValue()) << b;
            }
        } else
            ADD_FAILURE() << "unknown key " << key;
    }
}

// One scripted case: settings overrides, the steps for run, and the key=value pairs for
// expectState.
struct RunCase {
    const char* name;
    std::map<std::string, std::string> settings;
    const char* steps;
    const char* expected;
};

TEST(RunsOnTheTappingScreen, PressesAndTheirEffects) {
    // A worked case: "play sp tab end play" plays once (plays=1, try0=1), adds a first-list and a
    // second-list tap, ends, then plays again, so plays=2 and try0=2 while both tap lists of song
    // 0 are back to 0.
    const RunCase cases[] = {
        {"PLAYF is accepted at once but the song starts in the next frame",
         {},
         "PLAYF",
         "playing=0 plays=1 try0=1 label=PLAY"},
        {"the frame after PLAYF plays the song",
         {},
         "PLAYF f",
         "playing=1 plays=1 try0=1 label=PLAY dial=0"},
        {"PLAYF while playing is neither acted on nor counted",
         {},
         "play mid PLAYF f",
         "playing=1 plays=1 try0=1"},
        {"a played song offers PLAY AGAIN and shows a full dial",
         {},
         "play sp mid end",
         "playing=0 plays=1 taps0=1 label=PLAY_AGAIN dial=100"},
        {"the second play discards the taps of the first",
         {},
         "play sp tab end play",
         "playing=1 plays=2 try0=2 taps0=0 second0=0 label=PLAY_AGAIN"},
        {"beyond noPlays a press counts but starts nothing",
         {},
         "play end play end PLAYF f",
         "playing=0 plays=3 try0=2"},
        {"noPlays 0: the press starts nothing but counts",
         {{"noPlays", "0"}},
         "PLAYF f",
         "playing=0 plays=1 try0=0 label=PLAY_AGAIN dial=0"},
        {"noPlays 0: NEXTF then saves the song with empty lists",
         {{"noPlays", "0"}},
         "PLAYF f NEXTF f",
         "screen=tapping song=1 plays=0 try0=0 taps0=0 file=1:0 label=PLAY songText=2"},
        {"NEXTF before any PLAYF does nothing",
         {},
         "NEXTF f",
         "screen=tapping song=0 file=none songText=1"},
        {"NEXTF while playing does nothing", {}, "play NEXTF f", "song=0 playing=1 file=none"},
        {"NEXTF after a play saves and moves on",
         {},
         "play sp sp end NEXTF f",
         "screen=tapping song=1 plays=0 taps0=2 file=1:0 label=PLAY songText=2 dial=0"},
        {"NEXTF after the last song ends the run",
         {},
         "play end NEXTF play end NEXTF play sp end NEXTF f",
         "screen=thanks song=3 file=3:3 label=PLAY plays=0 released=1"},
        {"QUIT, minTaps 1, no tap: the run is discarded",
         {},
         "play QUIT f",
         "screen=login song=-1 entries=0 playing=0 plays=0 file=none loginReset=1"},
        {"QUIT, minTaps 1, one tap: saved, the run ends",
         {},
         "play sp QUIT f",
         "screen=thanks song=0 entries=3 playing=0 file=1:0 label=PLAY released=1"},
        {"QUIT, minTaps 0, no tap: the run ends, nothing written",
         {{"minTaps", "0"}},
         "QUIT f",
         "screen=thanks song=-1 file=none"},
        {"QUIT, minTaps 3, second song tapped: discarded, the file stays",
         {{"minTaps", "3"}},
         "play sp end NEXTF play sp QUIT f",
         "screen=login song=-1 entries=0 file=2:1 loginReset=1"},
        {"QUIT, minTaps 2, second song tapped: the run ends",
         {{"minTaps", "2"}},
         "play sp end NEXTF play sp QUIT f",
         "screen=thanks song=1 file=2:1"},
        {"QUIT with taps only in the second list: discarded",
         {},
         "play tab tab QUIT f",
         "screen=login song=-1 file=none"},
        {"QUIT on the second song with only second-list taps counts one song",
         {},
         "play sp end NEXTF play tab QUIT f",
         "screen=thanks song=0 file=1:0"},
        {"QUIT is hidden without canQuit",
         {{"canQuit", "0"}},
         "play sp QUIT f",
         "screen=tapping song=0 playing=1 file=none"},
        {"INSTRUCTIONS shows the instructions text",
         {},
         "INSTRUCTIONS",
         "tapInstr=1 screen=tapping"},
        {"INSTRUCTIONS again hides it", {}, "INSTRUCTIONS INSTRUCTIONS", "tapInstr=0"},
    };
    // Each case gets a fresh harness with three songs, so no state carries from one case to the
    // next.
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        // The overrides are written before prepare and start so the kiosk runs the case with them.
        for (const auto& kv : c.settings) h.settings[kv.first] = kv.second;
        h.prepare(3, kSongMs);
        h.start();
        kt::toFirstSong(h);
        // An ASSERT inside this loop ends the whole test, so the cases after a failed one do not
        // run.
        ASSERT_EQ(kt::enabledScreen(h.app), "tapping");
        run(h, c.steps);
        expectState(h, c.expected);
    }
}

TEST(RunsOnTheTappingScreen, NewParticipantSeesInstructionsThenTheFirstSong) {
    kt::KioskHarness h;
    h.prepare(3, kSongMs);
    h.start();
    // Numeric id 13, stem "xy4", and true for a new participant, who sees the instructions before
    // the first song; the run is already set up with its three songs.
    kt::beginRunAs(h.app, 13, "xy4", true);
    EXPECT_EQ(kt::enabledScreen(h.app), "instructions");
    EXPECT_TRUE(h.app->showInstructions);
    // The ID label keeps a trailing space after the stem, here and on the tapping and thanks
    // screens.
    EXPECT_EQ(h.label(h.app->guiInstructions, "ID"), "PLEASE REMEMBER YOUR USER ID: xy4 ");
    EXPECT_EQ(h.app->tapping.currentSong, 0);
    ASSERT_EQ(h.app->tapping.songs.size(), 3u);

    h.click(h.app->guiInstructions, "START");
    EXPECT_EQ(kt::enabledScreen(h.app), "tapping");
    EXPECT_FALSE(h.app->showInstructions);
    EXPECT_EQ(h.label(h.app->guiTapping, "ID"), "PLEASE REMEMBER YOUR USER ID: xy4 ");
    EXPECT_EQ(h.label(h.app->guiThanks, "ID"), "PLEASE REMEMBER YOUR USER ID: xy4 ");
    EXPECT_EQ(h.label(h.app->guiTapping, "SONG ID"), "SONG ID: 1");
    auto* vol = h.as<ofxUISlider>(h.app->guiTapping, "VOL");
    ASSERT_NE(vol, nullptr);
    // The volume slider starts at 75 on its scale.
    EXPECT_FLOAT_EQ(vol->getScaledValue(), 75);
    // The player is read under runLock, held here until the end of the test.
    std::lock_guard<std::mutex> lock(h.app->runLock);
    EXPECT_TRUE(h.app->player.isLoaded());
}

TEST(RunsOnTheTappingScreen, StartBeforeTheRunHasBegunIsIgnored) {
    // A client kiosk shows the instructions before the server has answered.
    kt::KioskHarness h;
    h.prepare(3, kSongMs);
    h.start();
    // The kiosk is put straight onto the instructions screen without beginning a run, so
    // currentSong stays -1 and START must leave the screen as it is.
    h.app->guiLogin->disable();
    h.app->guiInstructions->enable();
    h.click(h.app->guiInstructions, "START");
    h.frame();
    EXPECT_EQ(kt::enabledScreen(h.app), "instructions");
    EXPECT_EQ(h.app->tapping.currentSong, -1);
}

TEST(RunsOnTheTappingScreen, DialFollowsThePlayAndVolumeFollowsTheSlider) {
    kt::KioskHarness h;
    h.prepare(3, kSongMs);
    h.start();
    kt::toFirstSong(h);
    auto* vol = h.as<ofxUISlider>(h.app->guiTapping, "VOL");
    auto* dial = h.as<ofxUIRotarySlider>(h.app->guiTapping, "%");
    ASSERT_NE(vol, nullptr);
    ASSERT_NE(dial, nullptr);
    // The frame pushes the slider value to the player: 75 on the slider becomes 75/99, about
    // 0.758.
    h.frame();
    {
        // The lock is scoped so it is released before the play step runs frames.
        std::lock_guard<std::mutex> lock(h.app->runLock);
        EXPECT_NEAR(h.app->player.getVolume(), 75.0 / 99.0, 1e-3);
    }
    run(h, "play");
    vol->setValue(33);
    // Half of the 2000 ms song, so the dial should read 50 within one unit, and the slider's 33
    // should reach the player as 33/99, about 0.333.
    h.advance(kSongMs / 2);
    h.frame();
    EXPECT_NEAR(dial->getScaledValue(), 50, 1);
    std::lock_guard<std::mutex> lock(h.app->runLock);
    EXPECT_NEAR(h.app->player.getVolume(), 33.0 / 99.0, 1e-3);
}

TEST(RunsOnTheTappingScreen, EndOfRunWithAnalysisHidesFinishUntilTheResult) {
    kt::KioskHarness h;
    // The command given is "true", which exits at once, so the analysis ends by itself.
    h.settings["launchScript"] = "1";
    h.settings["appToLaunchPath"] = "true";
    h.prepare(2, kSongMs);
    h.start();
    kt::toFirstSong(h);
    // The last NEXTF has no frame after it, so the state is read before any frame can notice that
    // the command has ended.
    run(h, "play sp end NEXTF f play sp end NEXTF");
    // Checked right after the press, before the wait step can see the end.
    EXPECT_EQ(kt::enabledScreen(h.app), "thanks");
    EXPECT_TRUE(h.app->scriptPending);
    auto* finish = h.widget(h.app->guiThanks, "FINISH");
    auto* wait = h.widget(h.app->guiThanks, "PLEASE WAIT...");
    ASSERT_NE(finish, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_FALSE(finish->isVisible());
    EXPECT_TRUE(wait->isVisible());

    // The command ends by itself; the wait step then brings FINISH back.
    for (int i = 0; i < 1000 && h.app->scriptPending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.frame();
    }
    EXPECT_FALSE(h.app->scriptPending);
    EXPECT_TRUE(finish->isVisible());
    EXPECT_FALSE(wait->isVisible());
}

// A returning participant: the file from the earlier visit decides where the
// run resumes; the song order is computed again, whatever the file says.
TEST(RunsOnTheTappingScreen, ReturningParticipantResumesWithTheComputedOrder) {
    kt::KioskHarness h;
    h.prepare(3, kSongMs);
    // Two songs done, recorded with a made-up order; the names are those of
    // the songs that the computed order puts there (a file that names other
    // songs is not resumed: see the songs folder tests).
    h.dir.write("data/cd2.xml",
                "<tapping userID=\"1\" currentSound=\"1\"><songIndexes>2 2 2 </songIndexes>"
                "<song songID=\"2\" tryNo=\"2\"><fileName>sounds/song0.wav</fileName>"
                "<transcription>100 200 </transcription><transcription2></transcription2></song>"
                "<song songID=\"2\" tryNo=\"1\"><fileName>sounds/song2.wav</fileName>"
                "<transcription>300 </transcription><transcription2>5 </transcription2></song>"
                "</tapping>");
    h.start();
    // A returning participant (false) with numeric id 1 and stem "cd2"; the two song elements put
    // the run at position 2, shown as SONG ID 3.
    kt::beginRunAs(h.app, 1, "cd2", false);
    EXPECT_EQ(kt::enabledScreen(h.app), "tapping");
    EXPECT_EQ(h.app->tapping.currentSong, 2);
    EXPECT_EQ(h.label(h.app->guiTapping, "SONG ID"), "SONG ID: 3");
    // seed 1, three songs: 0 2 1 (see the song order cases)
    std::vector<int> order;
    for (const auto& e : h.app->tapping.songs) order.push_back(e.songID);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
    // Values from the file stay with their positions: the first element's tryNo 2 goes to
    // songs[0], the second element's second list "5" goes to songs[1].
    EXPECT_EQ(h.app->tapping.songs[0].tryNo, 2);
    EXPECT_EQ(h.app->tapping.songs[1].transcription2, (std::vector<int>{5}));

    // Finishing the last song writes the whole run in the computed order.
    run(h, "play sp end NEXTF f");
    EXPECT_EQ(kt::enabledScreen(h.app), "thanks");
    const std::string xml = h.dir.read("data/cd2.xml");
    EXPECT_NE(xml.find("<songIndexes>0 2 1 </songIndexes>"), std::string::npos) << xml;
    // The writer indents the element, hence the newline and eight spaces in the searched text.
    EXPECT_NE(
        xml.find("<song songID=\"1\" tryNo=\"1\">\n        <fileName>sounds/song1.wav</fileName>"),
        std::string::npos)
        << xml;
    EXPECT_EQ(kt::songElements(xml), 3);
}

TEST(RunsOnTheTappingScreen, ReturningParticipantWithEverySongDoneGoesToThanks) {
    kt::KioskHarness h;
    h.settings["launchScript"] = "1";
    // Two songs and two song elements in the file: currentSong becomes 2, equal to the song count,
    // so the run goes straight to thanks, and with launchScript set the analysis is pending.
    h.prepare(2, kSongMs);
    std::string songs;
    for (int i = 0; i < 2; ++i)
        songs += "<song songID=\"0\" tryNo=\"1\"><transcription>1 </transcription></song>";
    h.dir.write("data/ef3.xml", "<tapping userID=\"9\">" + songs + "</tapping>");
    h.start();
    kt::beginRunAs(h.app, 9, "ef3", false);
    EXPECT_EQ(kt::enabledScreen(h.app), "thanks");
    EXPECT_EQ(h.app->tapping.currentSong, 2);
    EXPECT_TRUE(h.app->scriptPending);
    EXPECT_FALSE(h.app->loginRequested);
    EXPECT_EQ(h.label(h.app->guiThanks, "ID"), "PLEASE REMEMBER YOUR USER ID: ef3 ");
    EXPECT_FALSE(h.app->showLoginHelp || h.app->showDescription || h.app->showHighScores);
}

}  // namespace

namespace {

// A tapping file that cannot be written (here a folder stands in its place)
// is not noticed: the run goes on as if it had been saved.
TEST(RunsOnTheTappingScreen, SaveThatCannotWriteDoesNotStopTheRun) {
    // Two songs, and the stem "ab1" that toFirstSong uses by default (the same stem expectState
    // checks).
    kt::KioskHarness h;
    h.prepare(2, kSongMs);
    h.start();
    // A folder named like the participant's file sits where the save would write, after start and
    // before the run begins.
    h.dir.mkdir("data/ab1.xml");
    kt::toFirstSong(h);
    run(h, "play sp end NEXTF f");
    // The run still moves on to song 2 and then to thanks, as if both saves had succeeded.
    expectState(h, "screen=tapping song=1 songText=2");
    run(h, "play sp end NEXTF f");
    expectState(h, "screen=thanks song=2");
}

}  // namespace
