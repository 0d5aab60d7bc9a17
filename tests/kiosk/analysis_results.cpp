// Reading the analysis result: the score from the result file, the row in
// the high-score table and the sentence told to the participant, on a
// headless kiosk with five songs.
#include "resultSentence.h"

namespace {

struct Results : ::testing::Test {
    kt::KioskHarness h;
    testApp* app = nullptr;

    void SetUp() override {
        h.settings["launchScript"] = "1";
        h.prepare(5, 1000);
        app = h.start();
        ASSERT_EQ(app->numSounds, 5);
    }
    // A participant with the numeric id 13 and the user ID ab3, at the given
    // position of the run, against a table whose best row has 0.9.
    void participantAt(int currentSong) {
        app->tapping.userID = 13;
        app->tapping.fileStem = "ab3";
        app->tapping.currentSong = currentSong;
        app->setScore(50, "zz1", 0.9f, 5);
        app->sortScores();
    }
};

TEST_F(Results, SentenceAndRowForEachResultFile) {
    const struct {
        const char* what;
        const char* file;  // nullptr: no result file
        int currentSong;
        float score;
        std::string text;
    } cases[] = {
        {"after QUIT on the third song", "<results><OverallMean>0.734512</OverallMean></results>",
         2, 0.734512f, sentence("0.734512", 3, 2, kImprove)},
        {"no result file after the last song", nullptr, 5, 0.0f, sentence("0", 5, 2, kAll)},
        {"one song tapped", "<results><OverallMean>0.5</OverallMean></results>", 0, 0.5f,
         sentence("0.5", 1, 2, kImprove)},
        {"QUIT before any song counted", "<results><OverallMean>0.5</OverallMean></results>", -1,
         0.5f, sentence("0.5", 0, 2, kImprove)},
        {"six significant digits", "<results><OverallMean>0.1234567</OverallMean></results>", 5,
         0.1234567f, sentence("0.123457", 5, 2, kAll)},
        {"text after the number", "<results><OverallMean>12abc</OverallMean></results>", 5, 12.0f,
         sentence("12", 5, 1, kAll)},
        {"no number", "<results><OverallMean>abc</OverallMean></results>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"an empty OverallMean", "<results><OverallMean></OverallMean></results>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"blanks before the number", "<results><OverallMean>\n   0.95 </OverallMean></results>", 4,
         0.95f, sentence("0.95", 5, 1, kAll)},
        {"a small score", "<results><OverallMean>0.00001</OverallMean></results>", 5, 0.00001f,
         sentence("1e-005", 5, 2, kAll)},
        {"a large score", "<results><OverallMean>1234567</OverallMean></results>", 5, 1234567.0f,
         sentence("1.23457e+006", 5, 1, kAll)},
        {"no results element", "<result><OverallMean>0.7</OverallMean></result>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"no OverallMean", "<results><Mean>0.7</Mean></results>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"not XML", "<results><OverallMean>0.7</OverallMean>", 5, 0.0f, sentence("0", 5, 2, kAll)},
        // No value in single precision: read like text that is no number.
        {"too large for a float", "<results><OverallMean>1e39</OverallMean></results>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"too small for a float", "<results><OverallMean>-1e39</OverallMean></results>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"too large for a double", "<results><OverallMean>1e400</OverallMean></results>", 5, 0.0f,
         sentence("0", 5, 2, kAll)},
        {"the largest floats stay", "<results><OverallMean>3.4e38</OverallMean></results>", 5,
         3.4e38f, sentence("3.4e+038", 5, 1, kAll)},
        {"other content is ignored",
         "<results><Song>0.1</Song><OverallMean>0.8</OverallMean><OverallMean>0.2</OverallMean></"
         "results>",
         5, 0.8f, sentence("0.8", 5, 2, kAll)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->scores.clear();
        h.dir.remove("data/ab3out.xml");
        if (c.file) h.dir.write("data/ab3out.xml", c.file);
        participantAt(c.currentSong);
        app->setScore(13, "ab3", 0.95f, 1);  // an earlier result of the same participant
        app->sortScores();

        app->applyScriptResults();
        EXPECT_EQ(app->resultsText.getText(), c.text);
        EXPECT_EQ(app->scores.size(), 2u) << "the earlier row is replaced, not added";
        const int at = app->scoreIndexById(13);
        ASSERT_GE(at, 0);
        EXPECT_EQ(app->scores[at].name, "ab3");
        EXPECT_FLOAT_EQ(app->scores[at].score, c.score);
        const int tapped = c.currentSong < 5 ? c.currentSong + 1 : 5;
        EXPECT_EQ(app->scores[at].noTapped, tapped);
    }
}

TEST_F(Results, PositionCountsFromOneAfterTheSort) {
    participantAt(5);
    app->setScore(51, "zz2", 0.6f, 5);
    app->setScore(52, "zz3", 0.6f, 2);
    app->sortScores();
    h.dir.write("data/ab3out.xml", "<results><OverallMean>0.6</OverallMean></results>");
    app->applyScriptResults();
    // 0.9/5, then 0.6 with 5 songs: two rows alike (either order), then 0.6/2.
    const int position = app->scoreIndexById(13) + 1;
    EXPECT_TRUE(position == 2 || position == 3) << position;
    EXPECT_EQ(app->resultsText.getText(), sentence("0.6", 5, position, kAll));
    EXPECT_EQ(app->scores.back().id, 52);
    const ofColor& c = app->resultsText.getColor();
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{240, 240, 240, 180}));
}

// A score without a single-precision value reaches neither the screen nor
// scores.xml as "inf": the wait step shows and saves 0, which reads back.
TEST_F(Results, AnOverflowingScoreIsShownAndSavedAsZero) {
    participantAt(5);
    h.dir.write("data/ab3out.xml", "<results><OverallMean>1e39</OverallMean></results>");
    app->scriptPending = true;
    h.frame();
    ASSERT_FALSE(app->scriptPending);
    EXPECT_EQ(app->resultsText.getText(), sentence("0", 5, 2, kAll));
    const std::string saved = h.dir.read("data/scores.xml");
    EXPECT_NE(saved.find("<name>ab3</name>\n        <score>0</score>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
}

// The result file of a user ID with a slash is the mapped one, next to the
// tapping file, never a file in a folder named after the prefix.
TEST_F(Results, ResultFileOfAMappedUserId) {
    app->tapping.userID = 13;
    app->tapping.fileStem = "n/1";
    app->tapping.currentSong = 5;
    h.dir.write("data/n%cp1out.xml", "<results><OverallMean>0.25</OverallMean></results>");
    app->applyScriptResults();
    EXPECT_EQ(app->resultsText.getText(), sentence("0.25", 5, 1, kAll));
    EXPECT_EQ(app->scores[0].name, "n/1") << "the table keeps the user ID itself";
}

}  // namespace
