// A returning participant after a change to the sounds folder. The song
// order follows the listing, so a song added or taken away can put other
// songs at the positions already done: the earlier taps must then stay with
// the songs they were made on (the earlier files kept aside unchanged, one
// line on the log, the run begun anew), while a change that leaves the done
// positions alone resumes as before.
#include <gtest/gtest.h>

#include <utility>

#include "runs_helpers.h"
#include "visit_steps.h"

namespace {

constexpr int kSongMs = 1500;
const char* const kLogLine = "the sounds folder has changed since the earlier visit";

// (fileName, transcription) of each song element of a tapping file.
using SongTaps = std::vector<std::pair<std::string, std::string>>;
SongTaps songTaps(const std::string& xml) {
    SongTaps songs;
    ofxXmlSettings doc;
    if (!doc.loadFromBuffer(xml) || !doc.pushTag("tapping", 0)) return songs;
    for (int i = 0; i < doc.getNumTags("song"); ++i) {
        doc.pushTag("song", i);
        songs.emplace_back(doc.getValue("fileName", ""), doc.getValue("transcription", ""));
        doc.popTag();
    }
    return songs;
}

void restart(kt::KioskHarness& h) {
    ofHeadless::shutdown();
    h.app = nullptr;
}

struct Case {
    const char* name;
    bool randomFiles;
    std::vector<const char*> songs;  // at the first visit
    const char* added;               // before the return, or null
    const char* removed;             // before the return, or null
    // Song 2 of the run (0-based position 1) at the first visit and after
    // the change, for the participant of numeric id 0: the orders come from
    // the platform's generator seeded with 0 (four songs 0 2 1 3, five songs
    // 0 3 1 2 4).
    const char* wasSecond;
    const char* nowSecond;
};

// The participant of numeric id 0 taps two songs, leaves, and returns after
// the change (with a result file of an earlier analysis beside the taps),
// then comes back once more with the folder as it is then.
void returnAfterTheChange(const Case& c) {
    const bool changed = std::string(c.wasSecond) != c.nowSecond;
    kt::KioskHarness h;
    h.settings["randomFiles"] = c.randomFiles ? "1" : "0";
    h.dir.mkdir("data/sounds");
    for (const char* song : c.songs)
        kt::writeWav(h.dir.path() + "/data/sounds/" + song + ".wav", kSongMs);
    h.prepare();
    kt::Visit v{h, h.start(), kSongMs};

    // First visit: two songs tapped, then the kiosk ends (the exit
    // handler saves nothing more: the third song has no tap).
    v.logInNew("Song Change");
    ASSERT_EQ(h.app->tapping.userID, 0);
    ASSERT_EQ(h.app->tapping.fileStem, "sc1");
    v.startFromInstructions();
    v.tapCurrentSong(2);
    v.next();
    v.tapCurrentSong(3);
    v.next();
    ASSERT_EQ(h.app->tapping.currentSong, 2);
    restart(h);
    const std::string firstVisit = h.dir.read("data/sc1.xml");
    const SongTaps firstTaps = songTaps(firstVisit);
    ASSERT_EQ(firstTaps.size(), 2u) << firstVisit;
    ASSERT_EQ(firstTaps[1].first, std::string("sounds/") + c.wasSecond + ".wav") << firstVisit;
    ASSERT_NE(firstTaps[0].second, firstTaps[1].second);
    const std::string result = "<results>\n    <OverallMean>0.5</OverallMean>\n</results>\n";
    h.dir.write("data/sc1out.xml", result);

    if (c.added) kt::writeWav(h.dir.path() + "/data/sounds/" + c.added + ".wav", kSongMs);
    if (c.removed) h.dir.remove(std::string("data/sounds/") + c.removed + ".wav");

    // The return.
    v.app = h.start();
    testing::internal::CaptureStderr();
    v.logInReturning("sc1");
    ASSERT_TRUE(h.framesUntilLoggedIn());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(kt::enabledScreen(h.app), "tapping");
    ASSERT_EQ(h.app->tapping.userID, 0);
    const std::string nowSecond = std::string("sounds/") + c.nowSecond + ".wav";
    EXPECT_EQ(h.app->soundPaths[h.app->tapping.songs[1].songID], nowSecond);
    const std::vector<std::string> keptTaps =
        kt::namesStartingWith(h.dir.path() + "/data", "sc1.xml.earlier-");
    const std::vector<std::string> keptResult =
        kt::namesStartingWith(h.dir.path() + "/data", "sc1out.xml.earlier-");

    if (changed) {
        // The earlier files, unchanged, beside their own song names;
        // the run begins anew on the current listing.
        ASSERT_EQ(keptTaps.size(), 1u);
        ASSERT_EQ(keptResult.size(), 1u);
        EXPECT_EQ(h.dir.read("data/" + keptTaps[0]), firstVisit);
        EXPECT_EQ(h.dir.read("data/" + keptResult[0]), result);
        EXPECT_FALSE(h.dir.exists("data/sc1.xml"));
        EXPECT_FALSE(h.dir.exists("data/sc1out.xml"));
        EXPECT_EQ(h.app->tapping.currentSong, 0);
        EXPECT_EQ(h.label(h.app->guiTapping, "SONG ID"), "SONG ID: 1");
        for (const tappingEntry& e : h.app->tapping.songs) {
            EXPECT_EQ(e.tryNo, 0);
            EXPECT_TRUE(e.transcription.empty());
        }
        EXPECT_EQ(kt::linesWith(log, kLogLine), 1) << log;
        EXPECT_EQ(kt::linesWith(log, "participant sc1: " + std::string(kLogLine) +
                                         ": song 2 of the run was sounds/" + c.wasSecond +
                                         ".wav and is now " + nowSecond +
                                         "; the earlier taps are kept unchanged in data/" +
                                         keptTaps[0] + ", their result in data/" + keptResult[0] +
                                         "; the run starts again at the first song"),
                  1)
            << log;
    } else {
        // Every song done is where it was: the run resumes at song 3.
        EXPECT_TRUE(keptTaps.empty());
        EXPECT_TRUE(keptResult.empty());
        EXPECT_EQ(h.dir.read("data/sc1.xml"), firstVisit);
        EXPECT_EQ(h.app->tapping.currentSong, 2);
        EXPECT_EQ(h.label(h.app->guiTapping, "SONG ID"), "SONG ID: 3");
        EXPECT_EQ(kt::tapCount(h.app, 0), 2);
        EXPECT_EQ(kt::tapCount(h.app, 1), 3);
        EXPECT_EQ(kt::linesWith(log, kLogLine), 0) << log;
    }

    // The song that opens is tapped once and the run moves on; then the
    // participant comes back once more, the folder as it is now.
    v.tapCurrentSong(1);
    v.next();
    const size_t done = changed ? 1 : 3;
    ASSERT_EQ(songTaps(h.dir.read("data/sc1.xml")).size(), done);
    restart(h);
    const std::string secondVisit = h.dir.read("data/sc1.xml");
    v.app = h.start();
    testing::internal::CaptureStderr();
    v.logInReturning("sc1");
    ASSERT_TRUE(h.framesUntilLoggedIn());
    EXPECT_EQ(kt::linesWith(testing::internal::GetCapturedStderr(), kLogLine), 0);
    EXPECT_EQ(h.app->tapping.currentSong, static_cast<int>(done));
    EXPECT_EQ(h.dir.read("data/sc1.xml"), secondVisit);
    EXPECT_EQ(kt::namesStartingWith(h.dir.path() + "/data", "sc1.xml.earlier-").size(),
              changed ? 1u : 0u);

    // No file on disk pairs a tap list of the first visit with a song
    // other than the one it was made on.
    for (const std::string& file : kt::namesStartingWith(h.dir.path() + "/data", "sc1")) {
        for (const auto& song : songTaps(h.dir.read("data/" + file))) {
            for (const auto& first : firstTaps) {
                if (song.second == first.second) {
                    EXPECT_EQ(song.first, first.first) << file << ": " << song.second;
                }
            }
        }
    }
    restart(h);
}

TEST(SongsFolderChanged, EarlierTapsStayWithTheirSongs) {
    const Case cases[] = {
        {"random order, a song removed",
         true,
         {"songA", "songB", "songC", "songD", "songE"},
         nullptr,
         "songE",
         "songD",
         "songC"},
        {"random order, a song added at the end",
         true,
         {"songA", "songB", "songC", "songD"},
         "songE",
         nullptr,
         "songC",
         "songD"},
        {"listing order, a song added before the second",
         false,
         {"songA", "songB", "songC", "songD"},
         "songAA",
         nullptr,
         "songB",
         "songAA"},
        {"listing order, a song added at the end",
         false,
         {"songA", "songB", "songC", "songD"},
         "songE",
         nullptr,
         "songB",
         "songB"},
        {"listing order, an untapped song removed",
         false,
         {"songA", "songB", "songC", "songD"},
         nullptr,
         "songD",
         "songB",
         "songB"},
        {"random order, nothing changed",
         true,
         {"songA", "songB", "songC", "songD", "songE"},
         nullptr,
         nullptr,
         "songD",
         "songD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        returnAfterTheChange(c);
    }
}

// A file records a name as the reader gives it back, which is not always
// the listing's bytes: white space is condensed, a name that is not UTF-8 is
// read as Latin-1. The same songs must still resume.
TEST(SongsFolderChanged, NamesThatTheFileAltersStillResume) {
    const std::vector<std::vector<std::string>> cases = {
        {"a  b.wav", "c\td.wav"},
        {"R&B <live>.wav", "it's \"x\".wav"},
        {"caf\xe9.wav", "na\xefve.wav"},
        {"line\nbreak.wav", "x\r\ny.wav"},
    };
    for (const auto& names : cases) {
        SCOPED_TRACE(names[0] + " / " + names[1]);
        kt::KioskHarness h;
        h.settings["randomFiles"] = "0";
        h.dir.mkdir("data/sounds");
        for (const std::string& name : names)
            kt::writeWav(h.dir.path() + "/data/sounds/" + name, kSongMs);
        kt::writeWav(h.dir.path() + "/data/sounds/zz.wav", kSongMs);
        h.prepare();
        kt::Visit v{h, h.start(), kSongMs};
        v.logInNew("Odd Names");
        v.startFromInstructions();
        v.tapCurrentSong(2);
        v.next();
        v.tapCurrentSong(3);
        v.next();
        restart(h);
        const std::string firstVisit = h.dir.read("data/on1.xml");
        ASSERT_EQ(songTaps(firstVisit).size(), 2u) << firstVisit;

        v.app = h.start();
        testing::internal::CaptureStderr();
        v.logInReturning("on1");
        ASSERT_TRUE(h.framesUntilLoggedIn());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(kt::linesWith(log, kLogLine), 0) << log;
        EXPECT_EQ(h.app->tapping.currentSong, 2);
        EXPECT_EQ(kt::tapCount(h.app, 1), 3);
        EXPECT_TRUE(kt::namesStartingWith(h.dir.path() + "/data", "on1.xml.earlier-").empty());
        restart(h);
    }
}

}  // namespace
