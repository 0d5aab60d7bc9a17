// The tapping file: the exact bytes the writer produces (the analysis command
// reads them) and the reader's rules for damaged, foreign and partial files.
// A bare application object in a temporary working folder is enough here:
// both operations only need the run record and the song list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fileNames.h"
#include "songName.h"
#include "testApp.h"
#include "testSupport.h"

namespace {

// gtest builds a new fixture for each test. dir is declared before app, so the working folder
// exists before the app is constructed and outlives it, since members are destroyed in reverse
// order.
class TappingFile : public ::testing::Test {
protected:
    kt::TempWorkDir dir;
    std::unique_ptr<testApp> app = std::make_unique<testApp>();

    // A run of five songs, in listing order unless the test reorders it.
    void fiveSongRun(int userId, const std::string& stem) {
        // Resets the whole run record, which is why loops call it again for every case. Any
        // earlier songs are replaced by five new entries whose songID equals their position.
        app->numSounds = 5;
        app->soundPaths.clear();
        for (int i = 0; i < 5; ++i)
            app->soundPaths.push_back("sounds/song" + std::to_string(i) + ".wav");
        app->tapping.userID = userId;
        app->tapping.fileStem = stem;
        app->tapping.currentSong = 0;
        app->tapping.songs.assign(5, tappingEntry());
        for (int i = 0; i < 5; ++i) app->tapping.songs[i].songID = i;
    }
};

// Fixtures are read from the source tree, not from the temporary folder.
std::string fixture(const std::string& name) {
    return kt::readFile(std::string(KIOSK_SOURCE_DIR) + "/tests/kiosk/fixtures/" + name);
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    // Each search resumes one past the last hit, so overlapping matches count too; for example,
    // "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(TappingFile, ExampleParticipantAfterNextIsTheEightLineFile) {
    // The stem "ab3" names the file data/ab3.xml. With currentSong 0, only position 0 is written,
    // so its song ID 3, tryNo 2 and three taps must match the fixture byte for byte.
    fiveSongRun(13, "ab3");
    const int order[] = {3, 0, 4, 1, 2};
    for (int i = 0; i < 5; ++i) app->tapping.songs[i].songID = order[i];
    tappingEntry& first = app->tapping.songs[0];
    first.tryNo = 2;
    first.transcription = {1200, 1730, 2240};
    app->tapping.currentSong = 0;  // NEXTF saves before moving on

    app->saveTapping(app->tappingFilePath());

    ASSERT_TRUE(dir.exists("data/ab3.xml"));
    EXPECT_EQ(dir.read("data/ab3.xml"), fixture("tapping_example.xml"));
}

TEST_F(TappingFile, SavesExactlyTheSongsDoneSoFar) {
    struct Case {
        int currentSong;
        int songElements;
    };
    // -1 saves no song at all; numSounds (after the last song) saves them all.
    const Case cases[] = {{-1, 0}, {0, 1}, {2, 3}, {4, 5}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("currentSong " + std::to_string(c.currentSong));
        fiveSongRun(8, "cd1");
        app->tapping.currentSong = c.currentSong;
        // Position i holds the single tap 100*(i+1), so the last saved song's transcription equals
        // 100 times the element count. With currentSong 2, three songs are saved and the last one
        // reads "300 ", each tap being followed by a space.
        for (int i = 0; i < 5; ++i) app->tapping.songs[i].transcription = {100 * (i + 1)};
        app->saveTapping(app->tappingFilePath());
        const std::string xml = dir.read("data/cd1.xml");
        EXPECT_EQ(countOf(xml, "<song songID="), c.songElements);
        // currentSound is written as currentSong exactly, -1 and 5 included. songIndexes lists the
        // song IDs in run order whatever currentSong is.
        EXPECT_NE(xml.find("currentSound=\"" + std::to_string(c.currentSong) + "\""),
                  std::string::npos);
        EXPECT_NE(xml.find("<songIndexes>0 1 2 3 4 </songIndexes>"), std::string::npos);
        // The last saved song carries its own taps.
        if (c.songElements > 0) {
            EXPECT_NE(xml.find("<transcription>" + std::to_string(100 * c.songElements) +
                               " </transcription>"),
                      std::string::npos);
        }
    }
}

TEST_F(TappingFile, SongWithoutTapsAndOddFileNamesStayWellFormed) {
    fiveSongRun(2, "ef1");
    // The &, < and > in the path must come out as entities. A song with no taps must still get
    // both transcription elements, empty, at the fixture's eight-space indent.
    app->soundPaths[0] = "sounds/R&B <live>.wav";
    app->tapping.songs[0].tryNo = 1;
    app->saveTapping(app->tappingFilePath());
    const std::string xml = dir.read("data/ef1.xml");
    EXPECT_NE(
        xml.find(
            "        <transcription></transcription>\n        <transcription2></transcription2>\n"),
        std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<fileName>sounds/R&amp;B &lt;live&gt;.wav</fileName>"), std::string::npos)
        << xml;
}

// A song's file name may hold bytes that XML 1.0 cannot: the file must
// still read back at the participant's next visit (and in xmllint), with no
// character reference to a control character in it.
TEST_F(TappingFile, SongNamesThatXmlCannotHoldAreWrittenSoTheFileReadsBack) {
    // The byte sequence that the recorded name puts in place of each character XML 1.0 cannot
    // hold. "two controls stay two" shows that each such character gets its own replacement.
    const std::string standIn = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string listed;
        std::string recorded;  // songNameAsRecorded
        std::string readBack;  // the text the reader gives (white space condensed)
    } cases[] = {
        // clang-format off
        {"control byte", "sounds/a\x01" "b.wav", "sounds/a" + standIn + "b.wav",
         "sounds/a" + standIn + "b.wav"},
        {"escape sequence", "sounds/\x1B[1m.wav", "sounds/" + standIn + "[1m.wav",
         "sounds/" + standIn + "[1m.wav"},
        {"two controls stay two", "sounds/\x02\x03.wav", "sounds/" + standIn + standIn + ".wav",
         "sounds/" + standIn + standIn + ".wav"},
        {"U+FFFF", "sounds/\xEF\xBF\xBF.wav", "sounds/" + standIn + ".wav",
         "sounds/" + standIn + ".wav"},
        {"Latin-1 byte", "sounds/caf\xE9.wav", "sounds/caf\xC3\xA9.wav", "sounds/caf\xC3\xA9.wav"},
        {"stray byte of no letter", "sounds/\x85.wav", "sounds/" + standIn + ".wav",
         "sounds/" + standIn + ".wav"},
        {"encoded surrogate", "sounds/\xED\xA0\x80.wav",
         "sounds/\xC3\xAD\xC2\xA0" + standIn + ".wav", "sounds/\xC3\xAD\xC2\xA0" + standIn + ".wav"},
        {"tab (allowed, written as a reference)", "sounds/a\tb.wav", "sounds/a\tb.wav",
         "sounds/a\tb.wav"},
        {"DEL (allowed)", "sounds/\x7F.wav", "sounds/\x7F.wav", "sounds/\x7F.wav"},
        {"ASCII", "sounds\\R&B <live>.wav", "sounds\\R&B <live>.wav", "sounds\\R&B <live>.wav"},
        {"UTF-8", "sounds/\xC3\xB6l.wav", "sounds/\xC3\xB6l.wav", "sounds/\xC3\xB6l.wav"},
        // clang-format on
    };
    // Each case is checked three ways: the pure name mapping, the saved file parsed by xmllint
    // when it is installed and by ofxXmlSettings, and a full loadTapping into a freshly reset run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(songNameAsRecorded(c.listed), c.recorded);

        fiveSongRun(4, "gh1");
        app->soundPaths[0] = c.listed;
        // Fields in order are songID, tryNo, transcription and transcription2. Position 0 holds
        // taps, so a song that was saved but lost on reading would show.
        app->tapping.songs[0] = {0, 1, {300, 700}, {}};
        app->saveTapping(app->tappingFilePath());
        const std::string bytes = dir.read("data/gh1.xml");
        EXPECT_NE(bytes.find("<fileName>"), std::string::npos) << bytes;
        if (kt::haveXmllint()) {
            EXPECT_EQ(kt::xmllintComplaints(dir.path() + "/data/gh1.xml"), "");
        }

        ofxXmlSettings xml;
        ASSERT_TRUE(xml.loadFile("data/gh1.xml"));
        ASSERT_TRUE(xml.pushTag("tapping") && xml.pushTag("song"));
        EXPECT_EQ(xml.getValue("fileName", ""), c.readBack);

        fiveSongRun(4, "gh1");
        EXPECT_TRUE(app->loadTapping(app->tappingFilePath()));
        // One song element was written, so the reader sets currentSong to 1, the number of songs
        // taken from the file.
        EXPECT_EQ(app->tapping.currentSong, 1);
        EXPECT_EQ(app->tapping.songs[0].transcription, (std::vector<int>{300, 700}));
    }
}

// The kiosk's first version named a participant's files after the user ID in
// its Latin-1 bytes. A returning participant's files so named are taken over
// under today's names, each on its own (a crash may have come between the
// two renames), never over a file that is there.
TEST_F(TappingFile, FilesNamedInLatin1AreTakenOverByTheirParticipant) {
    // oe and Oe are two-byte UTF-8 letters whose Latin-1 forms are single bytes, as the first two
    // expectations show. A "/" becomes "%cp" in the Latin-1 name just as in today's names.
    const std::string oe = "\xC3\xB6", Oe = "\xC3\x96";
    EXPECT_EQ(latin1FileNameForUserId(oe + "b1"), "\xF6" + std::string("b1"));
    EXPECT_EQ(latin1FileNameForUserId(Oe + "b1"), "\xD6" + std::string("b1"));
    EXPECT_EQ(latin1FileNameForUserId(oe + "/1"), "\xF6%cp1");
    EXPECT_EQ(latin1FileNameForUserId("am1"), "") << "ASCII: the same name";
    EXPECT_EQ(latin1FileNameForUserId("\xC4\x80" + std::string("b1")), "") << "no Latin-1 letter";

    const std::string tap = "tapping of the first version", result = "result of the first version";
    const std::string mine = "today's tapping file", myResult = "today's result file";
    // Each case lists which of the four files exist beforehand, what today's two names hold
    // afterwards, whether each Latin-1 file is still there, and how many stderr lines mention
    // Latin-1. In "today's files there too", nothing is renamed, yet two lines are still logged.
    const struct {
        const char* what;
        std::string stem;
        bool latin1Tapping, latin1Result, utf8Tapping, utf8Result;
        std::string tappingAfter, resultAfter;  // under today's names ("": none)
        bool latin1TappingLeft, latin1ResultLeft;
        int logLines;
    } cases[] = {
        {"both in Latin-1", oe + "b1", true, true, false, false, tap, result, false, false, 2},
        {"the result left by a crash", oe + "b1", false, true, true, false, mine, result, false,
         false, 1},
        {"the tapping file left by a crash", Oe + "b1", true, false, false, true, tap, myResult,
         false, false, 1},
        {"today's files there too", oe + "b1", true, true, true, true, mine, myResult, true, true,
         2},
        {"no older files", oe + "b1", false, false, true, false, mine, "", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole data folder is rebuilt so that files left by the previous case cannot be taken
        // over by this one.
        std::filesystem::remove_all(dir.path() + "/data");
        dir.mkdir("data");
        fiveSongRun(1, c.stem);
        const std::string latin1 = "data/" + latin1FileNameForUserId(c.stem);
        const std::string tapping = app->tappingFilePath(), resultFile = app->resultFilePath();
        if (c.latin1Tapping) dir.write(latin1 + ".xml", tap);
        if (c.latin1Result) dir.write(latin1 + "out.xml", result);
        if (c.utf8Tapping) dir.write(tapping, mine);
        if (c.utf8Result) dir.write(resultFile, myResult);

        // The log goes to stderr, so it is captured around adoptLatin1NamedFiles alone, and only
        // its lines count.
        testing::internal::CaptureStderr();
        app->adoptLatin1NamedFiles();
        const std::string log = testing::internal::GetCapturedStderr();

        // A missing file compares as "", which is what "no older files" expects for the result.
        EXPECT_EQ(dir.exists(tapping) ? dir.read(tapping) : "", c.tappingAfter);
        EXPECT_EQ(dir.exists(resultFile) ? dir.read(resultFile) : "", c.resultAfter);
        EXPECT_EQ(dir.exists(latin1 + ".xml"), c.latin1TappingLeft);
        EXPECT_EQ(dir.exists(latin1 + "out.xml"), c.latin1ResultLeft);
        if (c.latin1TappingLeft) {
            EXPECT_EQ(dir.read(latin1 + ".xml"), tap);
        }
        EXPECT_EQ(kt::linesWith(log, "Latin-1"), c.logLines) << log;
    }
}

TEST_F(TappingFile, FileNamesComeFromTheUserIdMapping) {
    // The "/" in the user ID becomes "%cp" in both names, and the result name adds "out" before
    // ".xml". Changing only fileStem changes both paths.
    fiveSongRun(3, "a/b1");
    EXPECT_EQ(app->tappingFilePath(), "data/a%cpb1.xml");
    EXPECT_EQ(app->resultFilePath(), "data/a%cpb1out.xml");
    app->tapping.fileStem = "gh2";
    EXPECT_EQ(app->tappingFilePath(), "data/gh2.xml");
    EXPECT_EQ(app->resultFilePath(), "data/gh2out.xml");
}

TEST_F(TappingFile, WhatIsSavedIsReadBack) {
    fiveSongRun(21, "ij4");
    // currentSong 2 saves positions 0 to 2, including a negative tap and a song whose only taps
    // are in transcription2.
    app->tapping.currentSong = 2;
    app->tapping.songs[0] = {0, 1, {5, 900, 1800}, {}};
    app->tapping.songs[1] = {1, 2, {}, {77, 78}};
    app->tapping.songs[2] = {2, 1, {-3, 40000}, {12}};
    const std::vector<tappingEntry> saved = app->tapping.songs;
    app->saveTapping(app->tappingFilePath());

    // The run is reset before reading, so every value checked afterwards comes from the file.
    // currentSong becomes 3, the count of songs read back.
    fiveSongRun(21, "ij4");
    app->loadTapping(app->tappingFilePath());
    EXPECT_EQ(app->tapping.currentSong, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app->tapping.songs[i].tryNo, saved[i].tryNo);
        EXPECT_EQ(app->tapping.songs[i].transcription, saved[i].transcription);
        EXPECT_EQ(app->tapping.songs[i].transcription2, saved[i].transcription2);
    }
    EXPECT_EQ(app->tapping.songs[3].tryNo, 0);
    EXPECT_TRUE(app->tapping.songs[3].transcription.empty());
}

// One song element; attributes given as written (empty: left out).
std::string song(const std::string& attrs, const std::string& t1, const std::string& t2) {
    return "<song" + attrs + "><fileName>sounds/x.wav</fileName><transcription>" + t1 +
           "</transcription><transcription2>" + t2 + "</transcription2></song>";
}
// Every element carries songID 4 and tryNo 2. The i-th element's single tap is 1000+i, so position
// 0 always reads back {1000}.
std::string songs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += song(" songID=\"4\" tryNo=\"2\"", std::to_string(1000 + i), "");
    return s;
}

TEST_F(TappingFile, ReaderRules) {
    struct Case {
        const char* name;
        bool write;
        std::string content;
        int userId;
        // currentSong is the number of songs the reader takes. A file that is rejected as a whole
        // leaves it at 0.
        int currentSong;
        // position 0 after the read (checked when currentSong > 0)
        int songID0, tryNo0;
        std::vector<int> t1, t2;
    };
    const std::string open =
        "<tapping userID=\"7\" currentSound=\"0\"><songIndexes>4 3 2 1 0 </songIndexes>";
    // These cases show the reader's rules. A userID that differs from the participant's rejects
    // the file; a missing userID matches only participant 0. Numbers are read from their leading
    // digits, so "7abc" gives 7 and "3rd" gives 3. Songs beyond the run's five are dropped. A tap
    // list stops at the first comma, point or letter. A missing or non-numeric tryNo gives 1, and
    // a missing songID gives the position.
    const Case cases[] = {
        {"no file", false, "", 7, 0, 0, 0, {}, {}},
        {"not well-formed", true, "<tapping userID=\"7\"><song", 7, 0, 0, 0, {}, {}},
        {"no tapping element",
         true,
         "<run userID=\"7\">" + songs(2) + "</run>",
         7,
         0,
         0,
         0,
         {},
         {}},
        {"another numeric id", true, open + songs(2) + "</tapping>", 8, 0, 0, 0, {}, {}},
        {"no userID, participant 5",
         true,
         "<tapping>" + songs(2) + "</tapping>",
         5,
         0,
         0,
         0,
         {},
         {}},
        {"no userID, participant 0",
         true,
         "<tapping>" + songs(2) + "</tapping>",
         0,
         2,
         4,
         2,
         {1000},
         {}},
        {"userID with trailing letters",
         true,
         "<tapping userID=\"7abc\">" + songs(1) + "</tapping>",
         7,
         1,
         4,
         2,
         {1000},
         {}},
        {"three songs of five", true, open + songs(3) + "</tapping>", 7, 3, 4, 2, {1000}, {}},
        {"seven songs of five", true, open + songs(7) + "</tapping>", 7, 5, 4, 2, {1000}, {}},
        {"no songs", true, open + "</tapping>", 7, 0, 0, 0, {}, {}},
        {"comma ends the list",
         true,
         open + song(" songID=\"1\" tryNo=\"1\"", "1200,1730", "5") + "</tapping>",
         7,
         1,
         1,
         1,
         {1200},
         {5}},
        {"point ends the list",
         true,
         open + song(" songID=\"1\" tryNo=\"1\"", "12.5 13", "") + "</tapping>",
         7,
         1,
         1,
         1,
         {12},
         {}},
        {"white space is condensed",
         true,
         open + song(" songID=\"1\" tryNo=\"1\"", " \n\t1200 \n 1730\t", "-40 +8 ") + "</tapping>",
         7,
         1,
         1,
         1,
         {1200, 1730},
         {-40, 8}},
        {"missing attributes",
         true,
         open + song("", "10", "20") + song("", "", "") + "</tapping>",
         7,
         2,
         0,
         1,
         {10},
         {20}},
        {"attributes that are not numbers",
         true,
         open + song(" songID=\"x\" tryNo=\"\"", "", "") + "</tapping>",
         7,
         1,
         0,
         1,
         {},
         {}},
        {"attributes with trailing letters",
         true,
         open + song(" songID=\"3rd\" tryNo=\"2x\"", "", "") + "</tapping>",
         7,
         1,
         3,
         2,
         {},
         {}},
        {"no transcription elements",
         true,
         open + "<song songID=\"2\" tryNo=\"1\"><fileName>a</fileName></song></tapping>",
         7,
         1,
         2,
         1,
         {},
         {}},
        {"list that starts with a letter",
         true,
         open + song(" songID=\"1\" tryNo=\"1\"", "x 5", "") + "</tapping>",
         7,
         1,
         1,
         1,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file so that "no file" really finds none.
        dir.remove("data/p1.xml");
        if (c.write) dir.write("data/p1.xml", c.content);
        fiveSongRun(c.userId, "p1");
        // Zeroing the song IDs after the reset keeps the listing-order IDs set by fiveSongRun from
        // passing for IDs read from the file.
        for (auto& e : app->tapping.songs) e.songID = 0;
        app->loadTapping(app->tappingFilePath());
        EXPECT_EQ(app->tapping.currentSong, c.currentSong);
        if (c.currentSong > 0) {
            const tappingEntry& e = app->tapping.songs[0];
            EXPECT_EQ(e.songID, c.songID0);
            EXPECT_EQ(e.tryNo, c.tryNo0);
            EXPECT_EQ(e.transcription, c.t1);
            EXPECT_EQ(e.transcription2, c.t2);
        }
        // Positions beyond the file's songs stay new.
        for (int i = c.currentSong; i < 5; ++i) {
            // Positions the reader did not fill must keep a new entry's tryNo of 0 and an empty
            // transcription.
            EXPECT_EQ(app->tapping.songs[i].tryNo, 0) << "position " << i;
            EXPECT_TRUE(app->tapping.songs[i].transcription.empty()) << "position " << i;
        }
    }
}

TEST_F(TappingFile, SecondSongElementsTakeTheirOwnPositionDefaults) {
    // A missing songID means "this position", so the second element gets 1.
    dir.write("data/p2.xml", "<tapping userID=\"4\">" + song(" songID=\"3\"", "1", "") +
                                 song("", "2 3", "") + "</tapping>");
    fiveSongRun(4, "p2");
    app->loadTapping(app->tappingFilePath());
    ASSERT_EQ(app->tapping.currentSong, 2);
    EXPECT_EQ(app->tapping.songs[0].songID, 3);
    // A missing tryNo reads as 1.
    EXPECT_EQ(app->tapping.songs[0].tryNo, 1);
    // The second element's missing songID becomes its position, 1, not 0.
    EXPECT_EQ(app->tapping.songs[1].songID, 1);
    EXPECT_EQ(app->tapping.songs[1].transcription, (std::vector<int>{2, 3}));
}

}  // namespace
