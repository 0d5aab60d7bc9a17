// The running texts: where they come from, how wide they wrap, their colour,
// and that draw() clears to the kiosk's grey and finds every widget it
// places a text at, whichever texts are switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kioskHarness.h"
#include "ofGraphics.h"

namespace {

const std::string kDescription =
    "Welcome to the tapping kiosk.\nYou will hear a few short songs.\n\n"
    "Tap along with the beat and see how steady you are. <> Thank you for taking part.";
const std::string kInstructions = "Press PLAY, tap SPACE with the beat,\nthen press NEXT for the next song.";

struct Kiosk : kt::KioskHarness {
    explicit Kiosk(bool launch = true, bool texts = true) {
        settings["launchScript"] = launch ? "1" : "0";
        if (texts) {
            dir.write("data/description.txt", kDescription);
            dir.write("data/instructions.txt", kInstructions);
        }
        prepare(3, 500);
        start();
    }
};

void expectColour(const ofxTextBlock& b, const char* name) {
    const ofColor& c = b.getColor();
    EXPECT_TRUE(c.r == 240 && c.g == 240 && c.b == 240 && c.a == 180)
        << name << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
}

}  // namespace

TEST(Texts, SourcesFlagsAndColours) {
    Kiosk k;
    testApp* app = k.app;
    EXPECT_EQ(app->introText,
              "If you are new user enter your name and click START. <> If you are a returning user please click "
              "EXISTING and enter your ID, then click START.");
    EXPECT_EQ(app->introText.size(), 142u);
    EXPECT_EQ(app->descriptionText, kDescription);
    EXPECT_EQ(app->instructionsText, kInstructions);
    EXPECT_EQ(app->introBlock.getText(), app->introText);
    EXPECT_EQ(app->descriptionBlock.getText(), kDescription);
    EXPECT_EQ(app->instructionsBlock.getText(), kInstructions);
    EXPECT_EQ(app->resultsText.getText(),
              "Your tapping score is 0. <> You have tapped 0 songs. <> You can improve your score by resuming "
              "tapping at a later time. <>");
    EXPECT_FALSE(app->creditsBlock.getText().empty());

    EXPECT_TRUE(app->showLoginHelp);
    EXPECT_TRUE(app->showDescription);
    EXPECT_FALSE(app->showInstructions);
    EXPECT_FALSE(app->showTapInstructions);
    EXPECT_FALSE(app->showResults);
    EXPECT_FALSE(app->showHighScores);

    expectColour(app->introBlock, "intro");
    expectColour(app->descriptionBlock, "description");
    expectColour(app->instructionsBlock, "instructions");
    expectColour(app->resultsText, "results");
    expectColour(app->creditsBlock, "credits");
}

TEST(Texts, WrapWidthsFollowTheSetUpWindowHeight) {
    Kiosk k;
    testApp* app = k.app;
    // 472 for the 480-high window: each block breaks into several lines none
    // wider than that.
    struct Block {
        const char* name;
        const ofxTextBlock* block;
    };
    const Block blocks[] = {{"intro", &app->introBlock},
                            {"description", &app->descriptionBlock},
                            {"results", &app->resultsText}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        EXPECT_GT(b.block->getLines().size(), 1u);
        EXPECT_LE(b.block->getWidth(), 472);
    }
    // The credits take 1.6 times as much: their one line is wider than 472
    // and unbroken. Drawn right of the description, it still ends inside a
    // 1280-wide full screen.
    EXPECT_EQ(app->creditsBlock.getLines().size(), 1u);
    EXPECT_GT(app->creditsBlock.getWidth(), 472);
    ofxUIRectangle* spacer = app->guiLogin->getWidget("SPACER")->getRect();
    const float creditsLeft =
        spacer->getX() + spacer->getWidth() + 2 * static_cast<float>(app->itemDimGUI);
    EXPECT_LE(creditsLeft + app->creditsBlock.getWidth(), 1280 - 16);
    // "<>" is a word like any other, and line breaks in the files are blanks.
    bool sawSeparator = false, sawLineBreak = false;
    for (const std::string& line : app->descriptionBlock.getLines()) {
        if (line.find("<>") != std::string::npos) sawSeparator = true;
        if (line.find('\n') != std::string::npos) sawLineBreak = true;
    }
    EXPECT_TRUE(sawSeparator);
    EXPECT_FALSE(sawLineBreak);
}

TEST(Texts, MissingFilesAndNoAnalysisGiveEmptyBlocks) {
    Kiosk k(/*launch=*/false, /*texts=*/false);
    testApp* app = k.app;
    EXPECT_EQ(app->descriptionText, "");
    EXPECT_EQ(app->instructionsText, "");
    EXPECT_FLOAT_EQ(app->descriptionBlock.getHeight(), 0);
    EXPECT_FLOAT_EQ(app->instructionsBlock.getHeight(), 0);
    // Without the analysis the result block gets no text at all.
    EXPECT_EQ(app->resultsText.getText(), "");
    EXPECT_FLOAT_EQ(app->resultsText.getHeight(), 0);
    // Everything else is still there.
    EXPECT_GT(app->introBlock.getHeight(), 0);
    EXPECT_GT(app->creditsBlock.getHeight(), 0);
}

TEST(Texts, DrawClearsToGreyWithEveryTextSwitchedOn) {
    for (bool launch : {true, false}) {
        SCOPED_TRACE(launch ? "launchScript 1" : "launchScript 0");
        Kiosk k(launch);
        testApp* app = k.app;
        app->showLoginHelp = app->showDescription = app->showInstructions = true;
        app->showTapInstructions = app->showResults = app->showHighScores = true;
        app->buildHighscoreText();
        k.frame(3);
        const ofColor bg = ofGetBackground();
        EXPECT_TRUE(bg.r == 150 && bg.g == 150 && bg.b == 150) << int(bg.r) << "," << int(bg.g) << "," << int(bg.b);
        for (ofxUICanvas* c : {app->guiInstructions, app->guiTapping, app->guiThanks}) c->enable();
        k.frame(3);
    }
}

// The high-score table reads as a table: each " <> "-separated item of a
// column text stands on a line of its own, so a row's place, user ID, score
// and songs tapped share one line in all four columns (an empty user ID
// included), and the layout follows every SCORES press.
TEST(Texts, HighScoreRowsShareALine) {
    Kiosk k;
    testApp* app = k.app;
    app->setScore(7, "jo1", 0.75f, 5);
    app->setScore(3, "", 0.5f, 4);
    app->setScore(9, "am12", 0.5f, 3);
    app->sortScores();
    k.click(app->guiLogin, "SCORES");
    ASSERT_TRUE(app->showHighScores);

    const highscoreLayout& t = app->highscoreTable;
    using Lines = std::vector<std::string>;
    const Lines want[4] = {{"", "", "HIGHSCORES", "", "NO.", "1", "2", "3"},
                           {"", "", "", "", "ID", "jo1", "", "am12"},
                           {"", "", "", "", "SCORE", "0.75", "0.5", "0.5"},
                           {"", "", "", "", "TAPPED", "5", "4", "3"}};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.lines[c], want[c]) << "column " << c;

    // Columns left to right, none reaching into the next.
    EXPECT_FLOAT_EQ(t.columnX[0], 0);
    for (int c = 0; c < 3; ++c) {
        float widest = 0;
        for (const std::string& line : t.lines[c])
            widest = std::max(widest, t.font.stringWidth(line));
        EXPECT_GT(t.columnX[c + 1], t.columnX[c] + widest) << "column " << c + 1;
    }
    // Below START's hint and below the description with the credits.
    ofxUIRectangle* start = app->guiLogin->getWidget("START")->getRect();
    ofxUIRectangle* spacer = app->guiLogin->getWidget("SPACER")->getRect();
    EXPECT_GE(app->highscoreTableTop(),
              start->getY() + start->getHeight() + app->introBlock.getHeight());
    EXPECT_GE(app->highscoreTableTop(),
              spacer->getY() + app->descriptionBlock.getHeight() + app->creditsBlock.getHeight());

    // A result that arrives later shows after the next SCORES press, which
    // lays the table out afresh; an overlong user ID keeps the columns after
    // it where the ID column's wrap width ends.
    const std::string longId(80, 'w');
    app->setScore(11, longId, 0.9f, 6);
    app->sortScores();
    k.frame();
    k.click(app->guiLogin, "SCORES");
    k.frame();
    k.click(app->guiLogin, "SCORES");
    ASSERT_TRUE(app->showHighScores);
    const Lines rows[4] = {{"1", "2", "3", "4"},
                           {longId, "jo1", "", "am12"},
                           {"0.9", "0.75", "0.5", "0.5"},
                           {"6", "5", "4", "3"}};
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(t.lines[c].size(), 9u) << "column " << c;
        EXPECT_EQ(Lines(t.lines[c].begin() + 5, t.lines[c].end()), rows[c]) << "column " << c;
    }
    EXPECT_LE(t.columnX[2] - t.columnX[1], (15 + 2) * app->itemDimGUI);
}
