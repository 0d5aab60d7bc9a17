// The check that set-up makes of the fixed layout against the window a
// participant will see: a text file or a setting that puts a button or a
// text beyond the window's edge is named on the log, one line for each,
// and texts that fit give no line. Measured with the fonts the kiosk uses
// here (the fallback bold sans-serif), on a headless kiosk.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kioskHarness.h"

namespace {

const std::string kDemo = std::string(KIOSK_SOURCE_DIR) + "/data/";

// Demo-like prose of the given length, cut at a word.
std::string prose(size_t length) {
    const std::string words = kt::readFile(kDemo + "instructions.txt");
    std::string text;
    while (text.size() < length) text += words + " ";
    text.resize(length);
    return text.substr(0, text.find_last_of(' '));
}

// The lines of the layout check in a log: each tells where a part ends or
// starts against an edge.
std::vector<std::string> layoutLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("edge (") != std::string::npos || line.find("fits the") != std::string::npos)
            lines.push_back(line);
    return lines;
}

struct Layout {
    const char* what;
    bool fullscreen;
    int width, height;  // of the display (full screen) or of the window
    int itemDim;
    std::string instructions, description;
    // Pieces each expected line holds, one entry per line.
    std::vector<std::vector<std::string>> expected;
};

std::string startAndLog(kt::KioskHarness& h, const Layout& c) {
    h.settings["fullscreen"] = c.fullscreen ? "1" : "0";
    h.settings["itemDimGUI"] = std::to_string(c.itemDim);
    h.settings["launchScript"] = "1";
    if (c.fullscreen) {
        h.screenWidth = c.width;
        h.screenHeight = c.height;
    }
    h.dir.write("data/instructions.txt", c.instructions);
    h.dir.write("data/description.txt", c.description);
    h.dir.write("data/screen.png", kt::readFile(kDemo + "screen.png"));
    h.prepare(2, 500);
    testing::internal::CaptureStderr();
    h.start();
    return testing::internal::GetCapturedStderr();
}

TEST(LayoutCheck, NamesTheFileOrSettingThatPushesAPartOffTheScreen) {
    const std::string demoInstructions = kt::readFile(kDemo + "instructions.txt");
    const std::string demoDescription = kt::readFile(kDemo + "description.txt");
    const Layout cases[] = {
        {"the demo's texts on a 1280x1024 full screen",
         true,
         1280,
         1024,
         24,
         demoInstructions,
         demoDescription,
         {}},
        {"no texts at all", true, 1280, 1024, 24, "", "", {}},
        {"instructions of about 2,300 characters on a 1280x1024 full screen",
         true,
         1280,
         1024,
         24,
         prose(2300),
         demoDescription,
         {{"instructions.txt is too long", "1280x1024", "instructions screen the START button",
           "below the bottom edge (1024)", "tapping screen the instructions text",
           "lines of instructions.txt fit"}}},
        {"itemDimGUI 42 cuts the credits",
         true,
         1280,
         1024,
         42,
         demoInstructions,
         demoDescription,
         {{"itemDimGUI 42", "too large", "log-in screen the credits notice", "right edge (1280)"}}},
        {"long instructions with a larger itemDimGUI share the blame",
         true,
         1280,
         1024,
         30,
         prose(2300),
         demoDescription,
         {{"instructions.txt and itemDimGUI 30 together", "instructions screen the START button"}}},
        {"a long description pushes the credits down",
         true,
         1280,
         1024,
         24,
         demoInstructions,
         prose(3000),
         {{"description.txt is too long", "log-in screen the description", "the credits notice",
           "bottom edge (1024)", "lines of description.txt fit"}}},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.what);
        kt::KioskHarness h;
        const std::vector<std::string> lines = layoutLines(startAndLog(h, c));
        ASSERT_EQ(lines.size(), c.expected.size()) << ::testing::PrintToString(lines);
        for (size_t i = 0; i < c.expected.size(); ++i)
            for (const std::string& piece : c.expected[i])
                EXPECT_NE(lines[i].find(piece), std::string::npos)
                    << piece << " not in: " << lines[i];
        ofHeadless::shutdown();
    }
}

// The number of lines that the line says fit is the real limit: that many
// lines of the text give no line, one more gives one again.
TEST(LayoutCheck, TheLinesItSaysFitDoFit) {
    Layout c{"long instructions", true, 1280, 1024, 24, prose(2300), "", {}};
    std::vector<std::string> wrapped;
    int fit = -1;
    {
        kt::KioskHarness h;
        const std::vector<std::string> lines = layoutLines(startAndLog(h, c));
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        const size_t at = lines[0].find(" of the ");
        ASSERT_NE(at, std::string::npos) << lines[0];
        fit = std::stoi(lines[0].substr(lines[0].rfind(' ', at - 1) + 1));
        wrapped = h.app->instructionsBlock.getLines();
        ofHeadless::shutdown();
    }
    ASSERT_GT(fit, 0);
    ASSERT_LT(static_cast<size_t>(fit), wrapped.size());
    for (int lines : {fit, fit + 1}) {
        SCOPED_TRACE(lines);
        c.instructions.clear();
        for (int i = 0; i < lines; ++i) c.instructions += wrapped[i] + "\n";
        kt::KioskHarness h;
        const std::vector<std::string> found = layoutLines(startAndLog(h, c));
        ASSERT_EQ(h.app->instructionsBlock.getLines().size(), static_cast<size_t>(lines));
        EXPECT_EQ(found.size(), lines == fit ? 0u : 1u) << ::testing::PrintToString(found);
        ofHeadless::shutdown();
    }
}

// The demo's texts in a 640 x 480 window: its long instructions keep the
// instructions screen's START out of reach, and the window is named for what
// lies beyond it whatever the texts. A window made large enough clears the
// report once; a kiosk on a full screen is not checked again on resizes.
TEST(LayoutCheck, AWindowIsCheckedAgainWhenItsSizeChanges) {
    kt::KioskHarness h;
    const Layout c{"demo in a window",
                   false,
                   640,
                   480,
                   24,
                   kt::readFile(kDemo + "instructions.txt"),
                   kt::readFile(kDemo + "description.txt"),
                   {}};
    const std::vector<std::string> atStart = layoutLines(startAndLog(h, c));
    int startLines = 0, windowLines = 0;
    for (const std::string& line : atStart) {
        if (line.find("instructions.txt is too long for the 640x480 window") != std::string::npos &&
            line.find("instructions screen the START button") != std::string::npos)
            ++startLines;
        if (line.find("the 640x480 window (fullscreen 0) is too small") != std::string::npos)
            ++windowLines;
    }
    EXPECT_EQ(startLines, 1) << ::testing::PrintToString(atStart);
    EXPECT_EQ(windowLines, 1) << ::testing::PrintToString(atStart);

    const struct {
        int w, h;
        size_t lines;
        const char* piece;
    } resizes[] = {
        {1280, 1024, 1, "every screen fits the 1280x1024 window now"},
        {1400, 1050, 0, nullptr},  // still nothing off the screen: nothing to say
        {640, 480, atStart.size(), "640x480"},
    };
    for (const auto& r : resizes) {
        SCOPED_TRACE(r.w);
        testing::internal::CaptureStderr();
        ofHeadless::windowResized(r.w, r.h);
        const std::vector<std::string> lines = layoutLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(lines.size(), r.lines) << ::testing::PrintToString(lines);
        if (r.piece) {
            EXPECT_NE(lines[0].find(r.piece), std::string::npos) << lines[0];
        }
    }
}

TEST(LayoutCheck, AFullScreenKioskIsCheckedAgainstTheDisplayOnly) {
    kt::KioskHarness h;
    const Layout c{"demo on a full screen",
                   true,
                   1280,
                   1024,
                   24,
                   kt::readFile(kDemo + "instructions.txt"),
                   kt::readFile(kDemo + "description.txt"),
                   {}};
    EXPECT_TRUE(layoutLines(startAndLog(h, c)).empty());
    // The window passes through its first size on the way to full screen.
    testing::internal::CaptureStderr();
    ofHeadless::windowResized(640, 480);
    ofHeadless::windowResized(1280, 1024);
    EXPECT_TRUE(layoutLines(testing::internal::GetCapturedStderr()).empty());
}

}  // namespace
