// Word-wrapped text blocks: word splitting, greedy line breaks measured with
// the block's font, heights, re-flowing after init and setText, and the
// colour the lines are drawn in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ofGraphics.h"
#include "ofHeadless.h"
#include "ofTrueTypeFont.h"
#include "ofxTextBlock.h"
#include "testSupport.h"

namespace {

// The kiosk's text font is missing in a fresh data folder, so blocks measure
// with the fallback; the reference font below is that same face.
class TextBlockTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(font.loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 12));
    }
    float w(const std::string& s) const { return font.stringWidth(s); }
    float space() const { return font.getSpaceSize(); }

    kt::TempWorkDir dir;
    ofTrueTypeFont font;
};

TEST_F(TextBlockTest, WrapsGreedilyByPixelWidth) {
    struct Case {
        const char* name;
        std::string text;
        std::function<float()> width;
        std::vector<std::string> lines;
    } cases[] = {
        {"all on one line",
         "one two three",
         [&] { return w("one two three") + 50; },
         {"one two three"}},
        {"exact fit stays on the line",
         "aaa aaa aaa",
         [&] { return w("aaa") + space() + w("aaa"); },
         {"aaa aaa", "aaa"}},
        {"a hair too narrow breaks",
         "aaa aaa aaa",
         [&] { return w("aaa") + space() + w("aaa") - 0.01f; },
         {"aaa", "aaa", "aaa"}},
        {"greedy, not balanced", "x x x x x y", [&] { return w("x x x x x"); }, {"x x x x x", "y"}},
        {"<> is a word of its own",
         "first. <> second.",
         [&] { return w("first. <>") + 1; },
         {"first. <>", "second."}},
        {"over-wide word stands alone",
         "a incomprehensibilities b",
         [&] { return w("a b") + 5; },
         {"a", "incomprehensibilities", "b"}},
        {"over-wide first word",
         "incomprehensibilities b c",
         [&] { return w("b c") + 1; },
         {"incomprehensibilities", "b c"}},
        {"any white space splits; runs count once",
         " one\ttwo\n\nthree \r\n four  ",
         [&] { return 10000.0f; },
         {"one two three four"}},
        {"line breaks re-flow", "one\ntwo", [&] { return w("one two") + 1; }, {"one two"}},
    };
    for (const auto& c : cases) {
        ofxTextBlock block;
        block.init("GUI/newmediafett.ttf", 12);
        block.setText(c.text);
        const int count = block.wrapTextX(c.width());
        EXPECT_EQ(block.getLines(), c.lines) << c.name;
        EXPECT_EQ(count, static_cast<int>(c.lines.size())) << c.name;
        EXPECT_FLOAT_EQ(block.getHeight(), c.lines.size() * font.getLineHeight()) << c.name;
        EXPECT_EQ(block.getText(), c.text) << c.name;
    }
}

TEST_F(TextBlockTest, NoWordsMeanNoLinesAndNoHeight) {
    for (const std::string text : {"", "   ", "\n\t \n"}) {
        ofxTextBlock block;
        block.init("GUI/newmediafett.ttf", 12);
        block.setText(text);
        EXPECT_EQ(block.wrapTextX(472), 0);
        EXPECT_TRUE(block.getLines().empty());
        EXPECT_EQ(block.getHeight(), 0);
        EXPECT_EQ(block.getWidth(), 0);
    }
    // A block that was never given a font or a text.
    ofxTextBlock bare;
    EXPECT_EQ(bare.getHeight(), 0);
    EXPECT_EQ(bare.wrapTextX(100), 0);
}

TEST_F(TextBlockTest, WidthIsTheWidestLine) {
    ofxTextBlock block;
    block.init("GUI/newmediafett.ttf", 12);
    block.setText("aa bbbbbbbb cc");
    block.wrapTextX(w("bbbbbbbb") + 1);
    ASSERT_EQ(block.getLines().size(), 3u);
    EXPECT_FLOAT_EQ(block.getWidth(), w("bbbbbbbb"));
}

TEST_F(TextBlockTest, NewTextAndNewFontReflowAtTheLastWidth) {
    ofxTextBlock block;
    block.init("GUI/newmediafett.ttf", 12);
    // Before any wrap the text is one line.
    block.setText("aaa bbb ccc");
    EXPECT_EQ(block.getLines(), std::vector<std::string>{"aaa bbb ccc"});

    const float width = w("aaa bbb") + 1;
    block.wrapTextX(width);
    EXPECT_EQ(block.getLines(), (std::vector<std::string>{"aaa bbb", "ccc"}));
    // The high-score blocks are given new text after their first wrap.
    block.setText("ccc ddd eee fff");
    EXPECT_EQ(block.getLines(), (std::vector<std::string>{"ccc ddd", "eee fff"}));
    // A bigger font no longer fits two words in the same width.
    block.init("GUI/newmediafett.ttf", 24);
    EXPECT_EQ(block.getLines().size(), 4u);
    EXPECT_EQ(block.getText(), "ccc ddd eee fff");
}

TEST_F(TextBlockTest, DrawsInItsOwnColour) {
    ofHeadless::setup();
    ofSetColor(1, 2, 3, 4);
    ofxTextBlock block;
    block.init("GUI/newmediafett.ttf", 12);
    block.setText("some words");
    block.wrapTextX(472);
    block.setColor(240, 240, 240, 180);
    block.drawLeft(10, 10);
    const ofColor c = ofGetStyleColor();
    EXPECT_EQ(c.r, 240);
    EXPECT_EQ(c.g, 240);
    EXPECT_EQ(c.b, 240);
    EXPECT_EQ(c.a, 180);
    ofHeadless::shutdown();
}

}  // namespace
