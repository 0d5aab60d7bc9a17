// TrueType fonts without a window: pixel sizes from points and dpi, additive
// widths, ink boxes around the baseline, the fontconfig fallback for missing
// files and its one-time warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ofTrueTypeFont.h"
#include "testSupport.h"

namespace {

const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(TrueTypeFont, PixelSizeIsPointsTimesDpiOver72) {
    // DejaVu Sans Bold: 2048 units per em, line spacing 2384 units.
    struct Case {
        int points;
        int dpi;
        float pixels;
    } cases[] = {
        {12, 0, 16.0f},                                         // the default is 96 dpi
        {12, 96, 16.0f}, {24, 72, 24.0f}, {10, 150, 20.8333f},  // the screens' large font
        {6, 150, 12.5f},                                        // and their small one
    };
    for (const auto& c : cases) {
        ofTrueTypeFont font;
        ASSERT_TRUE(font.loadFont(kDejaVuBold, c.points, true, false, false, 0.3f, c.dpi));
        EXPECT_NEAR(font.getLineHeight(), c.pixels * 2384 / 2048, 0.02)
            << c.points << " pt at " << c.dpi << " dpi";
        EXPECT_NEAR(font.getAscenderHeight() + font.getDescenderHeight(),
                    c.pixels * (1901 + 483) / 2048.0f, 0.02);
    }
}

TEST(TrueTypeFont, WidthsAddUpOverCharactersAndBlanks) {
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont(kDejaVuBold, 12));
    const float a = font.stringWidth("TAL"), b = font.stringWidth("VORA");
    EXPECT_GT(a, 0);
    EXPECT_FLOAT_EQ(font.stringWidth("TALVORA"), a + b);
    EXPECT_FLOAT_EQ(font.stringWidth("TAL VORA"), a + font.getSpaceSize() + b);
    EXPECT_GT(font.getSpaceSize(), 0);
    EXPECT_EQ(font.stringWidth(""), 0);
    // A Latin-1 byte from the keyboard and the same letter in UTF-8 are one
    // character of the same width.
    EXPECT_FLOAT_EQ(font.stringWidth("\xe9"), font.stringWidth("\xc3\xa9"));
    EXPECT_GT(font.stringWidth("\xe9"), 0);
}

TEST(TrueTypeFont, InkBoxSitsOnTheBaseline) {
    ofTrueTypeFont font;
    ASSERT_TRUE(font.loadFont(kDejaVuBold, 12));
    const float baseline = 100;
    // Flat capitals stand on the baseline; "gy" hangs below it.
    const ofRectangle caps = font.getStringBoundingBox("TALVEH", 10, baseline);
    EXPECT_NEAR(caps.y + caps.height, baseline, 0.05);
    EXPECT_LT(caps.y, baseline - 10);
    EXPECT_NEAR(caps.x, 10, 1.0);
    EXPECT_LE(caps.width, font.stringWidth("TALVEH"));
    EXPECT_GT(caps.width, font.stringWidth("TALVEH") - 3);

    const ofRectangle low = font.getStringBoundingBox("gy", 0, baseline);
    EXPECT_GT(low.y + low.height, baseline + 2);
    EXPECT_FLOAT_EQ(font.stringHeight("gy"), low.height);

    const ofRectangle none = font.getStringBoundingBox("   ", 5, 6);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST(TrueTypeFont, FileInTheDataFolderIsUsed) {
    kt::TempWorkDir dir;
    dir.mkdir("data/GUI");
    std::filesystem::copy_file(kDejaVu, dir.path() + "/data/GUI/plain.ttf");
    ofTrueTypeFont plain, bold;
    ASSERT_TRUE(plain.loadFont("GUI/plain.ttf", 12));
    ASSERT_TRUE(bold.loadFont(kDejaVuBold, 12));
    EXPECT_EQ(plain.getLoadedPath(), "data/GUI/plain.ttf");
    EXPECT_EQ(plain.getSize(), 12);
    // Regular letters are narrower than bold ones: the file was really read.
    EXPECT_LT(plain.stringWidth("TALVORA"), bold.stringWidth("TALVORA"));
}

TEST(TrueTypeFont, MissingFileFallsBackToBoldSansAndSaysSoOnce) {
    kt::TempWorkDir dir;
    dir.write("data/GUI/broken.ttf", "this is not a font");
    struct Case {
        const char* path;
    } cases[] = {{"GUI/missing-fallback-test.ttf"}, {"GUI/broken.ttf"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        ofTrueTypeFont first, second;
        const bool loaded = first.loadFont(c.path, 10, true, false, false, 0.3f, 150);
        second.loadFont(c.path, 8, true, false, false, 0.3f, 150);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << c.path;
        EXPECT_TRUE(first.isLoaded());
        EXPECT_EQ(first.getLoadedPath(), kDejaVuBold);
        EXPECT_GT(first.getLineHeight(), second.getLineHeight());
        EXPECT_GT(second.stringWidth("NAME"), 0);
        EXPECT_EQ(count(log, "OF_LOG_WARNING"), 1) << log;
        EXPECT_NE(log.find(std::string("data/") + c.path), std::string::npos) << log;
    }
}

TEST(TrueTypeFont, FontsOfOneFileAndSizeMeasureAlike) {
    ofTrueTypeFont a, b, other;
    ASSERT_TRUE(a.loadFont(kDejaVuBold, 12));
    ASSERT_TRUE(b.loadFont(kDejaVuBold, 12));
    ASSERT_TRUE(other.loadFont(kDejaVuBold, 13));
    EXPECT_FLOAT_EQ(a.stringWidth("The same words"), b.stringWidth("The same words"));
    EXPECT_GT(other.stringWidth("The same words"), a.stringWidth("The same words"));
    // Loading again replaces the size.
    ASSERT_TRUE(a.loadFont(kDejaVuBold, 13));
    EXPECT_FLOAT_EQ(a.stringWidth("The same words"), other.stringWidth("The same words"));
    EXPECT_FALSE(ofTrueTypeFont().isLoaded());
    EXPECT_EQ(ofTrueTypeFont().stringWidth("x"), 0);
}

}  // namespace
