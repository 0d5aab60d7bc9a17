// The tapping file: the exact bytes the writer produces (the analysis command
// reads them) and the reader's rules for damaged, foreign and partial files.
// A bare application object in a temporary working folder is enough here:
// both operations only need the run record and the song list.
#include <gtest/gtest.h>

#include <memory>

#include "testApp.h"
#include "testSupport.h"

namespace {

class TappingFile : public ::testing::Test {
protected:
    kt::TempWorkDir dir;
    std::unique_ptr<testApp> app = std::make_unique<testApp>();

    // A run of five songs, in listing order unless the test reorders it.
    void fiveSongRun(int userId, const std::string& stem) {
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

std::string fixture(const std::string& name) {
    return kt::readFile(std::string(KIOSK_SOURCE_DIR) + "/tests/kiosk/fixtures/" + name);
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(TappingFile, ExampleParticipantAfterNextIsTheEightLineFile) {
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
        for (int i = 0; i < 5; ++i) app->tapping.songs[i].transcription = {100 * (i + 1)};
        app->saveTapping(app->tappingFilePath());
        const std::string xml = dir.read("data/cd1.xml");
        EXPECT_EQ(countOf(xml, "<song songID="), c.songElements);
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

TEST_F(TappingFile, FileNamesComeFromTheUserIdMapping) {
    fiveSongRun(3, "a/b1");
    EXPECT_EQ(app->tappingFilePath(), "data/a%cpb1.xml");
    EXPECT_EQ(app->resultFilePath(), "data/a%cpb1out.xml");
    app->tapping.fileStem = "gh2";
    EXPECT_EQ(app->tappingFilePath(), "data/gh2.xml");
    EXPECT_EQ(app->resultFilePath(), "data/gh2out.xml");
}

TEST_F(TappingFile, WhatIsSavedIsReadBack) {
    fiveSongRun(21, "ij4");
    app->tapping.currentSong = 2;
    app->tapping.songs[0] = {0, 1, {5, 900, 1800}, {}};
    app->tapping.songs[1] = {1, 2, {}, {77, 78}};
    app->tapping.songs[2] = {2, 1, {-3, 40000}, {12}};
    const std::vector<tappingEntry> saved = app->tapping.songs;
    app->saveTapping(app->tappingFilePath());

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
        int currentSong;
        // position 0 after the read (checked when currentSong > 0)
        int songID0, tryNo0;
        std::vector<int> t1, t2;
    };
    const std::string open =
        "<tapping userID=\"7\" currentSound=\"0\"><songIndexes>4 3 2 1 0 </songIndexes>";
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
        dir.remove("data/p1.xml");
        if (c.write) dir.write("data/p1.xml", c.content);
        fiveSongRun(c.userId, "p1");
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
    EXPECT_EQ(app->tapping.songs[0].tryNo, 1);
    EXPECT_EQ(app->tapping.songs[1].songID, 1);
    EXPECT_EQ(app->tapping.songs[1].transcription, (std::vector<int>{2, 3}));
}

}  // namespace
