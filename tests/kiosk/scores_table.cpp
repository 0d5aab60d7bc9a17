// The high-score table on its own: its order, replacement by numeric id,
// data/scores.xml read and written, and the four column texts with the
// two-decimal cut. A bare application object in a temporary working folder.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "testApp.h"
#include "testSupport.h"

namespace {

// Each test gets its own temporary working folder and a fresh testApp; dir is declared first so
// the app is built after it and destroyed before it.
struct ScoresFixture : ::testing::Test {
    kt::TempWorkDir dir;
    std::unique_ptr<testApp> app = std::make_unique<testApp>();

    // Ids in the vector's current order, which is the ranking only after sortScores has run.
    std::vector<int> order() const {
        std::vector<int> ids;
        for (const scoreEntry& row : app->scores) ids.push_back(row.id);
        return ids;
    }
};

TEST_F(ScoresFixture, OrderIsScoreThenSongsTapped) {
    // Ranked by score, highest first, and ties by songs tapped, most first: 0.9 (id 2), then the
    // three 0.5 rows with 5, 4 and 3 taps (ids 3, 5, 1), then -1 (id 4).
    app->setScore(1, "a1", 0.5f, 3);
    app->setScore(2, "b1", 0.9f, 1);
    app->setScore(3, "c1", 0.5f, 5);
    app->setScore(4, "d1", -1.0f, 9);
    app->setScore(5, "e1", 0.5f, 4);
    // setScore alone does not reorder; the ranking comes only from this call.
    app->sortScores();
    EXPECT_EQ(order(), (std::vector<int>{2, 3, 5, 1, 4}));

    const struct {
        scoreEntry a, b;
        bool aFirst;
    } pairs[] = {
        {{0, "", 0.6f, 1}, {0, "", 0.5f, 9}, true},
        {{0, "", 0.5f, 9}, {0, "", 0.6f, 1}, false},
        {{0, "", 0.5f, 4}, {0, "", 0.5f, 3}, true},
        {{0, "", 0.5f, 3}, {0, "", 0.5f, 3}, false},  // equivalent rows: neither first
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(testApp::compareScores(p.a, p.b), p.aFirst)
            << p.a.score << "/" << p.a.noTapped << " vs " << p.b.score << "/" << p.b.noTapped;
    }
}

TEST_F(ScoresFixture, SetScoreReplacesTheRowOfAKnownId) {
    app->setScore(7, "am1", 0.4f, 2);
    app->setScore(8, "jo1", 0.6f, 5);
    app->sortScores();
    EXPECT_EQ(app->scoreIndexById(7), 1);

    app->setScore(7, "am1", 0.9f, 5);  // better: moves up after the sort
    EXPECT_EQ(app->scores.size(), 2u);
    app->sortScores();
    EXPECT_EQ(app->scoreIndexById(7), 0);
    EXPECT_FLOAT_EQ(app->scores[0].score, 0.9f);
    EXPECT_EQ(app->scores[0].noTapped, 5);

    // A later score for the same id replaces the row even when it is worse; the best is not kept.
    app->setScore(7, "am1", 0.1f, 1);  // worse: replaced as well, not kept as the best
    app->sortScores();
    EXPECT_EQ(app->scores.size(), 2u);
    EXPECT_EQ(app->scoreIndexById(7), 1);
    EXPECT_FLOAT_EQ(app->scores[1].score, 0.1f);
    // An unknown id gives -1.
    EXPECT_EQ(app->scoreIndexById(99), -1);
}

TEST_F(ScoresFixture, LoadScoresMergesDuplicateIdsAndSorts) {
    // Duplicate id 1: the later element's values win (0.2, 3). The element without an id becomes
    // id 0 with score 0 from "abc", and "0.7x" reads as 0.7. This gives the ranking 4, 2, 1, 0.
    dir.write("data/scores.xml",
              "<scores>"
              "<user><id>1</id><name>am1</name><score>0.9</score><noTapped>5</noTapped></user>"
              "<user><id>2</id><name>jo1</name><score>0.5</score><noTapped>5</noTapped></user>"
              "<user><id>1</id><name>am1</name><score>0.2</score><noTapped>3</noTapped></user>"
              "<user><name>nobody</name><score>abc</score></user>"
              "<user><id>4</id><name>rd1</name><score>0.7x</score><noTapped>2</noTapped></user>"
              "</scores>");
    app->loadScores("data/scores.xml");
    ASSERT_EQ(app->scores.size(), 4u);
    EXPECT_EQ(order(), (std::vector<int>{4, 2, 1, 0}));
    const scoreEntry& am = app->scores[2];
    EXPECT_EQ(am.name, "am1");
    EXPECT_FLOAT_EQ(am.score, 0.2f) << "the later element's values";
    EXPECT_EQ(am.noTapped, 3);
    EXPECT_FLOAT_EQ(app->scores[0].score, 0.7f);
    EXPECT_EQ(app->scores[3].name, "nobody");
    EXPECT_FLOAT_EQ(app->scores[3].score, 0.0f);
}

// A scores.xml that holds scores without a value in single precision (from
// an older kiosk or edited by hand) loads them as 0, and the next save holds
// neither inf nor nan.
TEST_F(ScoresFixture, LoadedScoresWithoutAFloatValueBecomeZero) {
    const struct {
        const char* text;
        float score;
    } cases[] = {{"1e39", 0.0f}, {"-1e39", 0.0f},     {"1e400", 0.0f}, {"inf", 0.0f},
                 {"nan", 0.0f},  {"3.4e38", 3.4e38f}, {"1e-50", 0.0f}, {"0.25", 0.25f}};
    std::string file = "<scores>";
    for (size_t i = 0; i < std::size(cases); ++i) {
        file += "<user><id>" + std::to_string(i) + "</id><name>u</name><score>" + cases[i].text +
                "</score><noTapped>1</noTapped></user>";
    }
    dir.write("data/scores.xml", file + "</scores>");
    app->loadScores("data/scores.xml");
    ASSERT_EQ(app->scores.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int at = app->scoreIndexById(static_cast<int>(i));
        ASSERT_GE(at, 0);
        EXPECT_EQ(app->scores[at].score, cases[i].score) << cases[i].text;
    }
    app->saveScores("data/scores.xml");
    const std::string saved = dir.read("data/scores.xml");
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
}

TEST_F(ScoresFixture, LoadScoresLeavesTheTableForUnusableFiles) {
    // A missing file, a truncated one, one with the wrong root and an empty table all leave the
    // table empty.
    for (const char* file : {static_cast<const char*>(nullptr), "<scores><user>",
                             "<table><user><id>1</id></user></table>", "<scores></scores>"}) {
        dir.remove("data/scores.xml");
        if (file) dir.write("data/scores.xml", file);
        // The app is rebuilt for each file so rows from an earlier file cannot carry over.
        app = std::make_unique<testApp>();
        app->loadScores("data/scores.xml");
        EXPECT_TRUE(app->scores.empty()) << (file ? file : "no file");
    }
}

TEST_F(ScoresFixture, SavedFileHoldsTheRowsAndTheirReals) {
    app->saveScores("data/scores.xml");
    // An empty table still writes the root element, on one line.
    EXPECT_EQ(dir.read("data/scores.xml"), "<scores></scores>\n") << "an empty table";

    app->setScore(3, "am1", 0.8571f, 5);
    app->setScore(4, "jo1", 0.29f, 4);
    app->setScore(5, "<&>1", 0.5f, 3);
    app->setScore(6, "rd1", -0.555f, 2);
    app->setScore(7, "ab2", 2000000.0f, 1);
    app->setScore(8, "ab3", 0.00001f, 1);
    app->sortScores();
    app->saveScores("data/scores.xml");
    // Rows are written in ranked order with four-space indentation, names are escaped
    // (&lt;&amp;&gt;), and large or tiny values come out in exponent form with three exponent
    // digits, e.g. 2e+006.
    EXPECT_EQ(
        dir.read("data/scores.xml"),
        "<scores>\n"
        "    <user>\n        <id>7</id>\n        <name>ab2</name>\n        <score>2e+006</score>\n"
        "        <noTapped>1</noTapped>\n    </user>\n"
        "    <user>\n        <id>3</id>\n        <name>am1</name>\n        <score>0.8571</score>\n"
        "        <noTapped>5</noTapped>\n    </user>\n"
        "    <user>\n        <id>5</id>\n        <name>&lt;&amp;&gt;1</name>\n        "
        "<score>0.5</score>\n"
        "        <noTapped>3</noTapped>\n    </user>\n"
        "    <user>\n        <id>4</id>\n        <name>jo1</name>\n        <score>0.29</score>\n"
        "        <noTapped>4</noTapped>\n    </user>\n"
        "    <user>\n        <id>8</id>\n        <name>ab3</name>\n        <score>1e-005</score>\n"
        "        <noTapped>1</noTapped>\n    </user>\n"
        "    <user>\n        <id>6</id>\n        <name>rd1</name>\n        <score>-0.555</score>\n"
        "        <noTapped>2</noTapped>\n    </user>\n"
        "</scores>\n");

    // Reloading the saved file must give back the same rows in the same order.
    testApp loaded;
    loaded.loadScores("data/scores.xml");
    ASSERT_EQ(loaded.scores.size(), app->scores.size());
    for (size_t i = 0; i < loaded.scores.size(); ++i) {
        EXPECT_EQ(loaded.scores[i].id, app->scores[i].id);
        EXPECT_EQ(loaded.scores[i].name, app->scores[i].name);
        EXPECT_FLOAT_EQ(loaded.scores[i].score, app->scores[i].score);
        EXPECT_EQ(loaded.scores[i].noTapped, app->scores[i].noTapped);
    }
}

TEST_F(ScoresFixture, HighscoreTextsCutScoresToTwoDecimals) {
    const struct {
        float score;
        const char* shown;
    } cases[] = {
        {0.8571f, "0.85"},
        {0.29f, "0.29"},
        {0.5f, "0.5"},
        {-0.555f, "-0.56"},
        {2000000.0f, "2e+006"},
        {0.00001f, "0"},
        {1.0f, "1"},
        {0.999f, "0.99"},
        {1234567.0f, "1.23457e+006"},
        {0.0f, "0"},
        // A hundredfold beyond the largest float: a whole number, shown whole.
        {1e37f, "1e+037"},
        {-3e38f, "-3e+038"},
    };
    for (const auto& c : cases) {
        app = std::make_unique<testApp>();
        app->setScore(1, "am1", c.score, 2);
        // Only the score column is checked; with a single row it holds the header text, then " <>
        // " and the shown value.
        app->buildHighscoreText();
        EXPECT_EQ(app->highscoreScores.getText(), std::string(" <> <> <> <> SCORE <> ") + c.shown)
            << "score " << c.score;
    }
}

TEST_F(ScoresFixture, HighscoreColumnsListEveryRowInOrder) {
    app->buildHighscoreText();
    // With no rows each column holds only its header text, which is padded with " <> " separators.
    EXPECT_EQ(app->highscoreNumbers.getText(), " <> <> HIGHSCORES <> <> NO.");
    EXPECT_EQ(app->highscoreIds.getText(), " <> <> <> <> ID");
    EXPECT_EQ(app->highscoreScores.getText(), " <> <> <> <> SCORE");
    EXPECT_EQ(app->highscoreTapped.getText(), " <> <> <> <> TAPPED");

    app->setScore(1, "am1", 0.5f, 3);
    app->setScore(2, "jo1", 0.75f, 5);
    app->setScore(3, "rd1", 0.5f, 4);
    app->sortScores();
    // The unit for the column widths; the width check below relies on it being 20.
    app->itemDimGUI = 20;
    app->buildHighscoreText();
    // Rows follow the ranking: jo1 with 0.75 first, then the two 0.5 rows ordered by tapped count,
    // 4 before 3.
    EXPECT_EQ(app->highscoreNumbers.getText(), " <> <> HIGHSCORES <> <> NO. <> 1 <> 2 <> 3");
    EXPECT_EQ(app->highscoreIds.getText(), " <> <> <> <> ID <> jo1 <> rd1 <> am1");
    EXPECT_EQ(app->highscoreScores.getText(), " <> <> <> <> SCORE <> 0.75 <> 0.5 <> 0.5");
    EXPECT_EQ(app->highscoreTapped.getText(), " <> <> <> <> TAPPED <> 5 <> 4 <> 3");
    for (const ofxTextBlock* block : {&app->highscoreNumbers, &app->highscoreIds,
                                      &app->highscoreScores, &app->highscoreTapped}) {
        const ofColor& c = block->getColor();
        // All four columns share one colour: light grey at alpha 180.
        EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}),
                  (std::vector<float>{240, 240, 240, 180}));
    }
    // The ID column is 15 units wide, the NO. column 6: the narrow one wraps more.
    EXPECT_GT(app->highscoreNumbers.getLines().size(), 1u);
    // 15 units of 20 make at most 300 wide.
    EXPECT_LE(app->highscoreIds.getWidth(), 15 * 20.0f);
}

}  // namespace
