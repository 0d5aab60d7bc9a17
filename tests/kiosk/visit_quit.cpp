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
    kt::installTestAnalysis(h, "0.75", "3");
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
            // Quit once the command has begun: a kiosk that ends before its
            // worker has started the shell never runs the command at all.
            const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (kt::analysisCalls(h).empty()) {
                if (std::chrono::steady_clock::now() > started) std::_Exit(5);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            h.type("vorq");  // the exit code
            h.frame();
            std::_Exit(4);  // still here: the kiosk did not quit
        },
        30000);

    ASSERT_TRUE(child.exited) << "signal " << child.signal;
    ASSERT_EQ(child.status, 0) << "3: the command was not running; 4: the kiosk did not quit; "
                                  "5: the command never began";

    // The command was started, but the kiosk ended before it did.
    ASSERT_EQ(kt::analysisCalls(h).size(), 1u);
    EXPECT_FALSE(h.dir.exists("data/an1out.xml")) << "the kiosk waited for the command";
    EXPECT_EQ(h.dir.read("data/scores.xml"), "<scores></scores>\n")
        << "saved at exit, without the score";
    EXPECT_TRUE(h.dir.exists("data/users.xml"));

    // The command outlives the kiosk and finishes by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!h.dir.exists("data/an1out.xml") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(h.dir.exists("data/an1out.xml"));
    // Let the script finish writing before the folder goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace
