// Quitting while the analysis command runs: the kiosk ends at once without
// waiting, the participant's score is not entered, and the command goes on
// by itself and still writes its result. The kiosk runs in a child process,
// since quitting ends the process.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "visit_steps.h"

namespace {

TEST(VisitQuit, QuittingDoesNotWaitForTheCommand) {
    kt::KioskHarness h;
    kt::installTestAnalysis(h, "0.75", "0", true);  // ends when the test says so
    h.settings["passToExit"] = "vorq";
    h.prepare(2, 500);

    const kt::ChildResult child = kt::runInChild(
        [&h] {
            testApp* app = h.start();
            kt::Visit v{h, app, 500};
            v.logInNew("anna");
            v.startFromInstructions();
            for (int song = 0; song < 2; ++song) {
                v.tapCurrentSong(2);
                v.next();
            }
            if (!app->scriptPending || !app->scriptThread.isThreadRunning()) std::_Exit(3);
            // Quit only once the command's shell has recorded its start, so
            // that it surely ran before the kiosk ended.
            const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (kt::analysisCalls(h).empty() && std::chrono::steady_clock::now() < started) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (kt::analysisCalls(h).empty()) std::_Exit(5);
            if (!app->scriptThread.isThreadRunning()) std::_Exit(3);
            h.type("vorq");  // the exit code
            h.frame();
            std::_Exit(4);  // still here: the kiosk did not quit
        },
        180000);

    ASSERT_TRUE(child.exited) << "signal " << child.signal;
    ASSERT_EQ(child.status, 0) << "3: the command was not running; 4: the kiosk did not quit; "
                                  "5: the command did not start";

    // The command was started, but the kiosk ended before it did.
    ASSERT_EQ(kt::analysisCalls(h).size(), 1u);
    EXPECT_FALSE(h.dir.exists("data/an1out.xml")) << "the kiosk waited for the command";
    EXPECT_EQ(h.dir.read("data/scores.xml"), "<scores></scores>\n")
        << "saved at exit, without the score";
    EXPECT_TRUE(h.dir.exists("data/users.xml"));

    // The command outlives the kiosk and finishes by itself.
    kt::writeFile(h.dir.path() + "/data/tools/go", "");
    const std::string result = "<results><OverallMean>0.75</OverallMean></results>\n";
    const auto written = [&h, &result] {
        return h.dir.exists("data/an1out.xml") && h.dir.read("data/an1out.xml") == result;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!written() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(written()) << "the command did not finish by itself";
}

}  // namespace
