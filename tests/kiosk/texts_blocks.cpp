// The running texts: where they come from, how wide they wrap, their colour,
// and that draw() clears to the kiosk's grey and finds every widget it
// places a text at, whichever texts are switched on.
#include <gtest/gtest.h>

#include <string>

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
    // wider than that; the credits take 1.6 times as much.
    struct Block {
        const char* name;
        const ofxTextBlock* block;
        float width;
    };
    const Block blocks[] = {{"intro", &app->introBlock, 472},
                            {"description", &app->descriptionBlock, 472},
                            {"results", &app->resultsText, 472},
                            {"credits", &app->creditsBlock, 755.2f}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        EXPECT_GT(b.block->getLines().size(), 1u);
        EXPECT_LE(b.block->getWidth(), b.width);
    }
    // The credits use the wider room: some line is wider than 472.
    EXPECT_GT(app->creditsBlock.getWidth(), 472);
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
