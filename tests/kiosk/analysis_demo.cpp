// The demo analysis command, tools/tap-analysis: its measure on tapping
// files written for the purpose, and a whole visit analysed by it with the
// template of the demo settings ("path/tap-analysis xmlin xmlout").
#include <sys/wait.h>

#include <filesystem>

#include "visit_steps.h"

namespace {

// The tool must already be built in the build directory; each test checks that it exists before it
// runs anything.
const std::string kTool = std::string(KIOSK_BINARY_DIR) + "/tools/tap-analysis";

// Each list of taps is space-separated times, each followed by a space; taps2 defaults to empty,
// so a song has only its first list unless a second is given.
std::string song(const std::string& taps, const std::string& taps2 = "") {
    return "    <song songID=\"0\" tryNo=\"1\">\n        <fileName>sounds/a.wav</fileName>\n"
           "        <transcription>" +
           taps + "</transcription>\n        <transcription2>" + taps2 +
           "</transcription2>\n    </song>\n";
}
std::string tapping(const std::string& songs) {
    return "<tapping userID=\"3\" currentSound=\"1\">\n    <songIndexes>0 1 </songIndexes>\n" +
           songs + "</tapping>\n";
}
// The expected output is compared byte for byte, so its indentation and newlines must match what
// the tool writes.
std::string result(const std::string& mean) {
    return "<results>\n    <OverallMean>" + mean + "</OverallMean>\n</results>\n";
}

TEST(DemoAnalysis, MeasuresHowSteadilyTheTapsCame) {
    ASSERT_TRUE(std::filesystem::exists(kTool)) << "build the target tap-analysis first";
    kt::TempWorkDir dir;
    // A failing case still expects a result file, holding the mean 0.
    const struct {
        const char* what;
        std::string file;  // empty: no tapping file
        std::string mean;
        int status;
    } cases[] = {
        {"even taps", tapping(song("1000 1500 2000 2500 3000 ")), "1", 0},
        {"even at any tempo", tapping(song("100 1100 2100 ")), "1", 0},
        {"one interval twice as long", tapping(song("1000 1500 2500 3000 ")), "0.666667", 0},
        {"songs are averaged",
         tapping(song("1000 1500 2000 2500 3000 ") + song("1000 1500 2500 3000 ")), "0.833333", 0},
        {"a song with fewer than 3 taps is left out",
         tapping(song("1000 1500 2000 ") + song("10 900 ")), "1", 0},
        {"the second list counts as well", tapping(song("", "0 400 800 1200 ")), "1", 0},
        {"both lists of a song are averaged", tapping(song("0 500 1000 ", "0 500 1500 2000 ")),
         "0.833333", 0},
        {"wildly uneven taps are clamped to 0", tapping(song("0 10 20 5000 5010 ")), "0", 0},
        {"taps on top of each other", tapping(song("700 700 700 700 ")), "0", 0},
        {"no song with enough taps", tapping(song("1000 ") + song("")), "0", 0},
        {"not a tapping file", "<results/>", "0", 1},
        {"no tapping file", "", "0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first, so a file left by the previous case can neither serve as
        // input nor pass as this case's output.
        dir.remove("in.xml");
        dir.remove("out.xml");
        if (!c.file.empty()) dir.write("in.xml", c.file);
        // std::system returns a wait status, not the exit code; the tool's stderr is thrown away.
        const int status = std::system((kTool + " in.xml out.xml 2>/dev/null").c_str());
        // WEXITSTATUS means something only when the tool exited normally rather than by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(dir.read("out.xml"), result(c.mean));
    }
}

TEST(DemoAnalysis, ScoresAWholeVisit) {
    ASSERT_TRUE(std::filesystem::exists(kTool)) << "build the target tap-analysis first";
    // Laid out as the demo runs from the repository root: data/ beside
    // build/, and the settings of data/settings.xml.
    kt::KioskHarness h;
    h.dir.mkdir("build/tools");
    // The link puts the tool in build/tools beside data/, which the setting "../build/tools"
    // expects.
    std::filesystem::create_symlink(kTool, h.dir.path() + "/build/tools/tap-analysis");
    h.settings["launchScript"] = "1";
    h.settings["scriptDirectory"] = "../build/tools";
    h.settings["appToLaunchPath"] = "path/tap-analysis xmlin xmlout";
    h.prepare(2, 1000);
    testApp* app = h.start();
    kt::Visit v{h, app, 1000};

    v.logInNew("anna maria");
    v.startFromInstructions();
    for (int s = 0; s < 2; ++s) {
        v.tapCurrentSong(4);  // a tap every 200 ms: perfectly steady
        v.next();
    }
    v.waitForResult();
    // The participant "anna maria" gets the user ID am1, so the command's result lands in
    // data/am1out.xml.
    EXPECT_EQ(h.dir.read("data/am1out.xml"), result("1"));
    EXPECT_EQ(app->resultsText.getText(),
              "Your tapping score is 1. <> You have tapped 2 songs. <> Your position in the "
              "highscore table is 1. "
              "<> You tapped all the songs.");
}

}  // namespace
