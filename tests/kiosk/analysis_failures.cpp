// A failed analysis command on a headless kiosk: the participant still gets
// the score 0, as always, and the experimenter gets exactly one log line
// that says what went wrong: the command's exit status when it is not 0, or
// the result file when it is missing or cannot be read.
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "resultSentence.h"

namespace {

// Runs frames until the command's result has been applied, for a minute at
// the most.
void frameUntilApplied(kt::KioskHarness& h, testApp* app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app->scriptPending && std::chrono::steady_clock::now() < deadline) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Failure {
    const char* what;
    std::string script;               // the analysis command's body; empty: no such command
    std::vector<std::string> pieces;  // what the one log line must name; none: no line
};

// The kiosk's log lines that speak of the analysis or its result file (the
// shell's own complaints are not the kiosk's).
std::vector<std::string> analysisLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 7, "OF_LOG_") == 0 && (line.find("analysis") != std::string::npos ||
                                                   line.find("ab3out.xml") != std::string::npos))
            lines.push_back(line);
    return lines;
}

TEST(AnalysisFailure, OneLogLineAndTheScoreZero) {
    const Failure cases[] = {
        {"a command that is not found",
         "",
         {"OF_LOG_ERROR", "exited with status 127", "no such command", "no-such-analysis",
          "data/ab3out.xml is missing"}},
        {"a command that exits with 3",
         "exit 3\n",
         {"OF_LOG_ERROR", "exited with status 3", "tap-check"}},
        {"a command that exits 0 and writes no result",
         "exit 0\n",
         {"OF_LOG_ERROR", "data/ab3out.xml is missing", "exited with status 0"}},
        {"a command that writes a result that is not XML",
         "printf '<results><OverallMean>0.7</OverallMean>' > \"$2\"\n",
         {"OF_LOG_ERROR", "data/ab3out.xml cannot be read"}},
        {"a command that writes a result without OverallMean",
         "printf '<results><Mean>0.7</Mean></results>' > \"$2\"\n",
         {"OF_LOG_ERROR", "data/ab3out.xml holds no <results><OverallMean>"}},
        {"a command that is killed", "kill -9 $$\n", {"OF_LOG_ERROR", "ended by signal 9"}},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        kt::KioskHarness h;
        h.settings["launchScript"] = "1";
        h.settings["scriptDirectory"] = "tools";
        const std::string name = c.script.empty() ? "no-such-analysis" : "tap-check";
        h.settings["appToLaunchPath"] = "path/" + name + " xmlin xmlout";
        h.dir.mkdir("data/tools");
        if (!c.script.empty()) {
            h.dir.write("data/tools/tap-check", "#!/bin/sh\n" + c.script);
            ::chmod((h.dir.path() + "/data/tools/tap-check").c_str(), 0755);
        }
        h.prepare(2, 500);
        testApp* app = h.start();
        app->tapping.userID = 13;
        app->tapping.fileStem = "ab3";
        app->tapping.currentSong = 2;

        testing::internal::CaptureStderr();
        app->launchAnalysisScript();
        app->scriptPending = true;
        frameUntilApplied(h, app);
        const std::vector<std::string> lines =
            analysisLines(testing::internal::GetCapturedStderr());
        ASSERT_FALSE(app->scriptPending) << "the command did not end";

        EXPECT_EQ(app->resultsText.getText(), sentence("0", 2, 1, kAll));
        ASSERT_EQ(app->scores.size(), 1u);
        EXPECT_EQ(app->scores[0].score, 0.0f);
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        for (const std::string& piece : c.pieces)
            EXPECT_NE(lines[0].find(piece), std::string::npos) << piece << " not in: " << lines[0];
        ofHeadless::shutdown();
    }
}

// What a working command writes, and a returning participant's result read
// again without a command, leave the log alone; a missing result for such a
// participant is still named.
TEST(AnalysisFailure, NoLineForAResultThatWasRead) {
    const struct {
        const char* what;
        bool command;
        const char* result;  // nullptr: none
        size_t lines;
    } cases[] = {
        {"a command that writes its result", true,
         "<results><OverallMean>0.5</OverallMean></results>", 0},
        {"a result read again without a command", false,
         "<results><OverallMean>0.5</OverallMean></results>", 0},
        {"no result and no command", false, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::KioskHarness h;
        h.settings["launchScript"] = "1";
        h.settings["scriptDirectory"] = "tools";
        h.settings["appToLaunchPath"] = "path/tap-check xmlin xmlout";
        h.dir.mkdir("data/tools");
        h.dir.write("data/tools/tap-check", std::string("#!/bin/sh\nprintf '") +
                                                (c.result ? c.result : "") + "' > \"$2\"\n");
        ::chmod((h.dir.path() + "/data/tools/tap-check").c_str(), 0755);
        h.prepare(2, 500);
        testApp* app = h.start();
        app->tapping.userID = 13;
        app->tapping.fileStem = "ab3";
        app->tapping.currentSong = 2;
        if (!c.command && c.result) h.dir.write("data/ab3out.xml", c.result);

        testing::internal::CaptureStderr();
        if (c.command) app->launchAnalysisScript();
        app->scriptPending = true;
        frameUntilApplied(h, app);
        const std::vector<std::string> lines =
            analysisLines(testing::internal::GetCapturedStderr());
        ASSERT_FALSE(app->scriptPending);
        EXPECT_EQ(lines.size(), c.lines) << ::testing::PrintToString(lines);
        EXPECT_EQ(app->scores[0].score, c.result ? 0.5f : 0.0f);
        if (c.lines == 1) {
            EXPECT_NE(lines[0].find("data/ab3out.xml is missing"), std::string::npos) << lines[0];
        }
        ofHeadless::shutdown();
    }
}

}  // namespace
