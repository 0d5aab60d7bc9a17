// Checks a screenshot of the real kiosk's log-in screen against the layout
// of a headless kiosk set up from the same data folder: grey where nothing
// is, the title and START where the geometry puts them, the hint under START.
//
// The window test tests/window/screens_login_shot.sh takes the screenshot
// under Xvfb and runs this test with KIOSK_SCREENSHOT (the PNG) and
// KIOSK_SCREENSHOT_DATA (the data folder the kiosk ran on); without them it
// is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kioskHarness.h"

namespace {

struct Shot {
    ofImage image;
    int w = 0, h = 0;
    const unsigned char* px(int x, int y) const {
        return image.getPixels().data() + (static_cast<size_t>(y) * w + x) * 4;
    }
    bool grey(int x, int y) const {
        const unsigned char* p = px(x, y);
        return std::abs(p[0] - 150) <= 2 && std::abs(p[1] - 150) <= 2 && std::abs(p[2] - 150) <= 2;
    }
    // Pixels of the rectangle (clipped to the picture) that are not grey,
    // and those at least as bright as the texts (about 213 for 240 at alpha
    // 180 over the grey).
    struct Count {
        int notGrey = 0, bright = 0, total = 0;
    };
    Count count(float x0, float y0, float rw, float rh) const {
        Count c;
        for (int y = std::max(0, int(y0)); y < std::min(h, int(y0 + rh)); ++y) {
            for (int x = std::max(0, int(x0)); x < std::min(w, int(x0 + rw)); ++x) {
                ++c.total;
                if (!grey(x, y)) ++c.notGrey;
                const unsigned char* p = px(x, y);
                if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) ++c.bright;
            }
        }
        return c;
    }
};

}  // namespace

TEST(ScreensShot, LogInScreenMatchesTheLayout) {
    const char* shotPath = std::getenv("KIOSK_SCREENSHOT");
    const char* dataPath = std::getenv("KIOSK_SCREENSHOT_DATA");
    if (!shotPath || !dataPath) GTEST_SKIP() << "run by tests/window/screens_login_shot.sh";

    Shot shot;
    ASSERT_TRUE(shot.image.loadImage(shotPath)) << shotPath;
    shot.w = static_cast<int>(shot.image.getWidth());
    shot.h = static_cast<int>(shot.image.getHeight());
    ASSERT_GE(shot.w, 640);
    ASSERT_GE(shot.h, 480);

    // The same kiosk headless: same settings, texts and fonts, so the same
    // layout (it is computed for 640 x 480 in both).
    kt::KioskHarness k;
    std::filesystem::copy(dataPath, k.dir.path() + "/data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    testApp* app = k.start();
    ofxUICanvas* login = app->guiLogin;

    // Grey in the free corner above and left of the screens, and inside the
    // canvas right of the buttons (no background panel).
    for (auto [x, y] : {std::pair{10, 10}, {150, 200}, {40, shot.h - 20}}) {
        EXPECT_TRUE(shot.grey(x, y)) << "at " << x << "," << y;
    }
    EXPECT_EQ(shot.count(0, 0, static_cast<float>(shot.w), 236).notGrey, 0) << "something drawn above the screens";

    ofxUIRectangle* title = k.widget(login, "TALVORA")->getRect();
    const Shot::Count t = shot.count(title->getX(), title->getY(), title->getWidth(), title->getHeight());
    EXPECT_GT(t.bright, 40) << "no title at " << title->getX() << "," << title->getY();
    // Nothing of the title strays above or left of its rectangle.
    EXPECT_EQ(shot.count(title->getX() - 8, title->getY() - 8, title->getWidth() + 16, 6).notGrey, 0);

    ofxUIWidget* start = k.widget(login, "START");
    ofxUIRectangle* s = start->getRect();
    const Shot::Count box = shot.count(s->getX(), s->getY(), s->getWidth(), s->getHeight());
    EXPECT_GT(box.notGrey, box.total / 2) << "no START button at " << s->getX() << "," << s->getY();
    // Its outline: the box's edge differs from the grey just outside it.
    EXPECT_FALSE(shot.grey(static_cast<int>(s->getX() + s->getWidth() / 2), static_cast<int>(s->getY())));
    EXPECT_TRUE(shot.grey(static_cast<int>(s->getX() + s->getWidth() / 2), static_cast<int>(s->getY() - 3)));

    // The hint: text under START, from START's left edge, as wide as the
    // text column; and only grey between START and the hint's top.
    const float hintTop = s->getY() + s->getHeight() + start->getPadding();
    const float hintHeight = app->introBlock.getHeight();
    ASSERT_GT(hintHeight, 0);
    const Shot::Count hint = shot.count(s->getX(), hintTop, 472, hintHeight);
    EXPECT_GT(hint.bright, 300) << "no hint under START";
    const Shot::Count firstLine = shot.count(s->getX(), hintTop, 60, hintHeight / 3);
    EXPECT_GT(firstLine.bright, 20) << "the hint does not start at START's left edge";
    EXPECT_EQ(shot.count(s->getX() - 8, hintTop + hintHeight + 4, 480, 12).bright, 0) << "text below the hint";
}

// Checks a screenshot of the real kiosk's log-in screen after SCORES against
// the high-score table of a headless kiosk on the same data folder: every
// line of every column has ink in its own cell exactly when the layout puts
// text there, so the place, user ID, score and songs tapped of a row stand
// on one line, and nothing (no "<>") is drawn on the empty lines.
//
// Run by tests/window/screens_highscore_shot.sh with KIOSK_SCORES_SCREENSHOT
// and KIOSK_SCREENSHOT_DATA; skipped without them.
TEST(HighScoreShot, RowsShareLines) {
    const char* shotPath = std::getenv("KIOSK_SCORES_SCREENSHOT");
    const char* dataPath = std::getenv("KIOSK_SCREENSHOT_DATA");
    if (!shotPath || !dataPath) GTEST_SKIP() << "run by tests/window/screens_highscore_shot.sh";

    Shot shot;
    ASSERT_TRUE(shot.image.loadImage(shotPath)) << shotPath;
    shot.w = static_cast<int>(shot.image.getWidth());
    shot.h = static_cast<int>(shot.image.getHeight());

    kt::KioskHarness k;
    std::filesystem::copy(dataPath, k.dir.path() + "/data",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    testApp* app = k.start();
    k.click(app->guiLogin, "SCORES");
    ASSERT_TRUE(app->showHighScores);
    const highscoreLayout& t = app->highscoreTable;
    const size_t lines = t.lines[0].size();
    ASSERT_GT(lines, 6u) << "the data folder holds no scores";

    const float left = app->guiLogin->getWidget("START")->getRect()->getX();
    const float top = app->highscoreTableTop();
    const float lineHeight = t.font.getLineHeight();
    ASSERT_LE(top + static_cast<float>(lines) * lineHeight, static_cast<float>(shot.h))
        << "table too long for the test";
    float widest[4] = {};
    for (int c = 0; c < 4; ++c)
        for (const std::string& line : t.lines[c])
            widest[c] = std::max(widest[c], t.font.stringWidth(line));

    int rowsSeen = 0;
    for (size_t i = 0; i < lines; ++i) {
        const float y = top + static_cast<float>(i) * lineHeight;
        int cellsWithText = 0;
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("line " + std::to_string(i) + ", column " + std::to_string(c));
            ASSERT_EQ(t.lines[c].size(), lines);
            // The cell: from the column's start to just before the next
            // column, the line's height.
            const float x0 = left + t.columnX[c];
            const float x1 = c < 3 ? left + t.columnX[c + 1] - 4 : x0 + widest[c] + 4;
            const Shot::Count cell = shot.count(x0, y + 1, x1 - x0, lineHeight - 2);
            if (t.lines[c][i].empty()) {
                EXPECT_EQ(cell.notGrey, 0) << "something drawn on an empty line";
            } else {
                EXPECT_GT(cell.bright, 5) << "no \"" << t.lines[c][i] << "\" at " << x0 << "," << y;
                ++cellsWithText;
            }
        }
        if (cellsWithText == 4) ++rowsSeen;
    }
    // The header line and every row: all four cells filled on one line.
    EXPECT_EQ(rowsSeen, static_cast<int>(lines) - 4);
    // Nothing below the last line.
    const float end = top + static_cast<float>(lines) * lineHeight;
    EXPECT_EQ(shot.count(left, end + 2, t.columnX[3] + widest[3], 3 * lineHeight).notGrey, 0)
        << "text below the table";
}
