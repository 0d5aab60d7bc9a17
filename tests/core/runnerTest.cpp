// The runner through its headless backend: the order of set-up, frames and
// input (application before the core events), the exit handler when the
// process quits, the clock, the frame rate and the recorded drawing state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ofAppInternal.h"
#include "ofAppRunner.h"
#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofHeadless.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "testSupport.h"

namespace {

// What the application and the event listeners saw, in order. Outlives the
// application, which the runner deletes.
std::vector<std::string> calls;

// Records every callback it receives as one line of text, so a test can compare the exact order of
// calls with a list of expected strings.
class RecordingApp : public ofBaseApp {
public:
    // When > 0, update() quits once it has run this often.
    int quitAfterUpdates = 0;
    // When true, setup() quits right after noting itself; the child test expects only "setup
    // 640x480" and "destroyed", with no update and no exit handler.
    bool quitInSetup = false;
    // In a child the record goes to standard output, which the parent reads.
    bool print = false;

    // The runner deletes the application, so "destroyed" is the last line in the quitting tests;
    // print is still read here, so the line goes to standard output in a child.
    ~RecordingApp() override { note("destroyed"); }

    void setup() override {
        // Records the size the runner reports during setup: 640x480 after a plain
        // ofHeadless::setup(), 800x600 after ofHeadless::setup(800, 600).
        note("setup " + std::to_string(ofGetWidth()) + "x" + std::to_string(ofGetHeight()));
        if (quitInSetup) exitApp();
    }
    void update() override {
        note("update");
        // updates_ only counts while quitAfterUpdates is positive. With 3, the update after runApp
        // is the first, and each frame adds a draw and an update, so the quit comes in the second
        // frame.
        if (quitAfterUpdates > 0 && ++updates_ == quitAfterUpdates) exitApp();
    }
    void draw() override { note("draw"); }
    void exit() override { note("exit"); }
    void keyPressed(int key) override { note("keyPressed " + std::to_string(key)); }
    void keyReleased(int key) override { note("keyReleased " + std::to_string(key)); }
    // Passing -1 leaves the button out of the line, while the event recorder always prints one;
    // that gives "mouseMoved 5,6" next to "event mouseMoved 5,6 0".
    void mouseMoved(int x, int y) override { note(mouse("mouseMoved", x, y, -1)); }
    void mouseDragged(int x, int y, int b) override { note(mouse("mouseDragged", x, y, b)); }
    void mousePressed(int x, int y, int b) override { note(mouse("mousePressed", x, y, b)); }
    void mouseReleased(int x, int y, int b) override { note(mouse("mouseReleased", x, y, b)); }
    // The overload without arguments is recorded too; the tests expect it right after the
    // three-argument release and before the core event.
    void mouseReleased() override { note("mouseReleased()"); }

private:
    int updates_ = 0;

    // Builds "what x,y" and appends " b" only for b >= 0; for example, ("mousePressed", 10, 20, 2)
    // gives "mousePressed 10,20 2".
    static std::string mouse(const char* what, int x, int y, int b) {
        std::string s = std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
        return b >= 0 ? s + " " + std::to_string(b) : s;
    }
    // In a child the global vector stays in the child's memory, so printing one line per call lets
    // the parent compare the whole record as a single string.
    void note(const std::string& s) {
        if (print) {
            std::printf("%s\n", s.c_str());
        } else {
            calls.push_back(s);
        }
    }
};

// Listens to every core event, as the screens do.
struct EventRecorder {
    void update(ofEventArgs&) { calls.push_back("event update"); }
    void draw(ofEventArgs&) { calls.push_back("event draw"); }
    void keyPressed(ofKeyEventArgs& a) {
        calls.push_back("event keyPressed " + std::to_string(a.key));
    }
    void keyReleased(ofKeyEventArgs& a) {
        calls.push_back("event keyReleased " + std::to_string(a.key));
    }
    // Always appends the button, even for moves, where the tests expect 0.
    void mouse(const char* what, ofMouseEventArgs& a) {
        calls.push_back(std::string("event ") + what + " " + std::to_string(a.x) + "," +
                        std::to_string(a.y) + " " + std::to_string(a.button));
    }
    void mouseMoved(ofMouseEventArgs& a) { mouse("mouseMoved", a); }
    void mouseDragged(ofMouseEventArgs& a) { mouse("mouseDragged", a); }
    void mousePressed(ofMouseEventArgs& a) { mouse("mousePressed", a); }
    void mouseReleased(ofMouseEventArgs& a) { mouse("mouseReleased", a); }

    // Registers on every core event it records. A shutdown removes these listeners, so a later
    // application in the same test sees no "event" lines unless this is called again.
    void listen() {
        ofCoreEvents& e = ofEvents();
        ofAddListener(e.update, this, &EventRecorder::update);
        ofAddListener(e.draw, this, &EventRecorder::draw);
        ofAddListener(e.keyPressed, this, &EventRecorder::keyPressed);
        ofAddListener(e.keyReleased, this, &EventRecorder::keyReleased);
        ofAddListener(e.mouseMoved, this, &EventRecorder::mouseMoved);
        ofAddListener(e.mouseDragged, this, &EventRecorder::mouseDragged);
        ofAddListener(e.mousePressed, this, &EventRecorder::mousePressed);
        ofAddListener(e.mouseReleased, this, &EventRecorder::mouseReleased);
    }
};

class Headless : public testing::Test {
protected:
    EventRecorder events;

    // The record is a global shared by every test, so it is emptied first. The recorder is
    // attached after ofHeadless::setup().
    void SetUp() override {
        calls.clear();
        ofHeadless::setup();
        events.listen();
    }
    // Tests that already shut the runner down leave it stopped, so a second shutdown is skipped.
    void TearDown() override {
        if (ofHeadless::isRunning()) ofHeadless::shutdown();
    }
    // Returns the calls so far and forgets them.
    std::vector<std::string> take() {
        // Swapping leaves the global empty, so each take() returns only what happened since the
        // previous one.
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

// runApp runs setup and one update, with its event, before any frame, and the frame number is
// still 0. Each frame then draws before it updates, so frames(2) gives two draw/update pairs and
// frame number 2.
TEST_F(Headless, SetupThenUpdateThenDrawUpdatePairs) {
    ofHeadless::runApp(new RecordingApp);
    EXPECT_TRUE(ofHeadless::isRunning());
    EXPECT_EQ(take(), (Calls{"setup 640x480", "update", "event update"}));
    EXPECT_EQ(ofGetFrameNum(), 0);

    ofHeadless::frames(2);
    EXPECT_EQ(take(), (Calls{"draw", "event draw", "update", "event update",  //
                             "draw", "event draw", "update", "event update"}));
    EXPECT_EQ(ofGetFrameNum(), 2);
}

// The first take() drops setup and the first update. For each input the application's handler runs
// before the core event. A release calls both application overloads before the event.
TEST_F(Headless, InputReachesTheApplicationBeforeTheEvents) {
    ofHeadless::runApp(new RecordingApp);
    take();
    ofHeadless::keyPressed(' ');
    ofHeadless::keyReleased(' ');
    ofHeadless::keyPressed(OF_KEY_LEFT);
    ofHeadless::mouseMoved(5, 6);
    ofHeadless::mousePressed(10, 20, 2);
    ofHeadless::mouseDragged(11, 21, 2);
    ofHeadless::mouseReleased(12, 22, 2);
    EXPECT_EQ(take(), (Calls{
                          "keyPressed 32",
                          "event keyPressed 32",  //
                          "keyReleased 32",
                          "event keyReleased 32",  //
                          "keyPressed 356",
                          "event keyPressed 356",  //
                          "mouseMoved 5,6",
                          "event mouseMoved 5,6 0",  //
                          "mousePressed 10,20 2",
                          "event mousePressed 10,20 2",  //
                          "mouseDragged 11,21 2",
                          "event mouseDragged 11,21 2",  //
                          "mouseReleased 12,22 2",
                          "mouseReleased()",  //
                          "event mouseReleased 12,22 2",
                      }));

    // A click is a press and then a release at the same point with button 0.
    ofHeadless::click(30, 40);
    EXPECT_EQ(take(),
              (Calls{"mousePressed 30,40 0", "event mousePressed 30,40 0", "mouseReleased 30,40 0",
                     "mouseReleased()", "event mouseReleased 30,40 0"}));
}

// Once Escape no longer quits, key 27 reaches both the application and the event like any other
// key.
TEST_F(Headless, EscapeIsAnOrdinaryKeyWhenItDoesNotQuit) {
    ofHeadless::runApp(new RecordingApp);
    take();
    ofSetEscapeQuitsApp(false);
    ofHeadless::keyPressed(OF_KEY_ESC);
    EXPECT_EQ(take(), (Calls{"keyPressed 27", "event keyPressed 27"}));
}

// The frame and the take() clear the record, so only the shutdown's own calls remain: the exit
// handler, then the deletion.
TEST_F(Headless, ShutdownEndsTheAppSoAnotherCanRun) {
    ofHeadless::runApp(new RecordingApp);
    ofHeadless::frame();
    take();
    ofHeadless::shutdown();
    EXPECT_EQ(take(), (Calls{"exit", "destroyed"}));
    EXPECT_FALSE(ofHeadless::isRunning());
    EXPECT_EQ(ofGetAppPtr(), nullptr);
    EXPECT_EQ(ofEvents().update.size(), 0u);
    EXPECT_EQ(ofEvents().keyPressed.size(), 0u);
    EXPECT_EQ(ofEvents().mouseReleased.size(), 0u);

    // A second application in the same process starts from scratch.
    ofHeadless::setup(800, 600);
    // This run shows no "event" lines because the shutdown removed the recorder's listeners; the
    // frame counter also starts again at 0.
    auto* second = new RecordingApp;
    ofHeadless::runApp(second);
    EXPECT_EQ(ofGetAppPtr(), second);
    ofHeadless::keyPressed('a');
    EXPECT_EQ(take(), (Calls{"setup 800x600", "update", "keyPressed 97"}));
    EXPECT_EQ(ofGetFrameNum(), 0);
}

TEST_F(Headless, ClockMovesOnlyWhenAdvancedAndIsReadableFromOtherThreads) {
    ofHeadless::runApp(new RecordingApp);
    // The clock reads 0 right after runApp, and neither frames nor a real 5 ms sleep move it.
    EXPECT_EQ(ofGetElapsedTimeMillis(), 0u);
    ofHeadless::frames(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ofGetElapsedTimeMicros(), 0u);

    ofHeadless::advance(100);
    ofHeadless::advanceMicros(1500);
    // 100 ms plus 1500 µs is 101500 µs, which reads as 101 whole milliseconds.
    EXPECT_EQ(ofGetElapsedTimeMillis(), 101u);
    EXPECT_EQ(ofGetElapsedTimeMicros(), 101500u);

    // Another thread (the MIDI handler) reads while the test advances.
    std::atomic<bool> stop{false};
    // last and monotonic are touched only by the reader thread until the join, which makes them
    // safe to read afterwards.
    uint64_t last = 0;
    bool monotonic = true;
    std::thread reader([&] {
        while (!stop) {
            const uint64_t now = ofGetElapsedTimeMillis();
            monotonic = monotonic && now >= last;
            last = now;
        }
    });
    for (int i = 0; i < 1000; ++i) ofHeadless::advance(1);
    stop = true;
    reader.join();
    EXPECT_TRUE(monotonic);
    // 101 ms before the loop plus 1000 steps of 1 ms gives 1101.
    EXPECT_EQ(ofGetElapsedTimeMillis(), 1101u);
}

// 250 frames 10 ms apart should measure about 100 fps, then 250 frames 40 ms apart about 25 fps.
// The second check shows the rate follows a change of spacing.
TEST_F(Headless, FrameRateIsMeasuredOnTheClock) {
    ofHeadless::runApp(new RecordingApp);
    for (int i = 0; i < 250; ++i) {
        ofHeadless::advance(10);
        ofHeadless::frame();
    }
    EXPECT_NEAR(ofGetFrameRate(), 100.0, 1.0);
    for (int i = 0; i < 250; ++i) {
        ofHeadless::advance(40);
        ofHeadless::frame();
    }
    EXPECT_NEAR(ofGetFrameRate(), 25.0, 1.0);
}

TEST_F(Headless, SizeStaysAndNothingIsDrawnWithoutAContext) {
    ofHeadless::runApp(new RecordingApp);
    // Asking for fullscreen must not change the reported size, since the headless backend has no
    // window.
    ofSetFullscreen(true);
    ofHeadless::frame();
    EXPECT_EQ(ofGetWidth(), 640);
    EXPECT_EQ(ofGetHeight(), 480);
    EXPECT_FALSE(ofHasGLContext());

    // With no GL context the shapes draw nothing, but the style colour is still recorded and can
    // be read back.
    ofSetColor(10, 20, 30, 40);
    ofRect(0, 0, 10, 10);
    ofArc(5, 5, 2, 4, 0, 90);
    const ofColor c = ofGetStyleColor();
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(c.a, 40);
    // A single grey value sets all three channels and the tests expect alpha 255; ofBackground
    // keeps the alpha it is given.
    ofSetColor(0);
    EXPECT_EQ(ofGetStyleColor().r, 0);
    EXPECT_EQ(ofGetStyleColor().a, 255);
    ofBackground(150, 150, 150, 190);
    EXPECT_EQ(ofGetBackground().g, 150);
    EXPECT_EQ(ofGetBackground().a, 190);
}

// ---- quitting: the process ends, so these run in a child ----------------------

TEST(Quit, ExitAppRunsTheExitHandlerAndEndsWithStatusZero) {
    // runInChild runs the lambda in a child process and reports whether it exited, its signal, its
    // status and what it printed.
    const auto r = kt::runInChild([] {
        // The log line goes to the parent too, in order with the rest.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        // Verbose logging makes the runner's termination message appear, and the expected output
        // places it between the last update and the exit handler.
        ofSetLogLevel(OF_LOG_VERBOSE);
        ofHeadless::setup();
        auto* app = new RecordingApp;
        app->print = true;
        app->quitAfterUpdates = 3;
        ofHeadless::runApp(app);
        // The quit comes during the third update, so the rest of the ten frames and the following
        // printf never run.
        ofHeadless::frames(10);
        std::printf("frames went on after exitApp\n");
    });
    // ASSERT stops the test here, so status and output are not checked for a child that died on a
    // signal.
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "setup 640x480\nupdate\n"
              "draw\nupdate\n"
              "draw\nupdate\n"
              "OF_LOG_VERBOSE: OF app is being terminated!\n"
              "exit\ndestroyed\n");
}

TEST(Quit, QuitInsideSetupRunsNoExitHandler) {
    const auto r = kt::runInChild([] {
        ofHeadless::setup();
        auto* app = new RecordingApp;
        app->print = true;
        app->quitInSetup = true;
        // The process ends inside runApp, so "runApp returned" must not appear.
        ofHeadless::runApp(app);
        std::printf("runApp returned\n");
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "setup 640x480\ndestroyed\n");
}

TEST(Quit, EscapeQuitsByDefaultWithoutReachingTheApp) {
    const auto r = kt::runInChild([] {
        ofHeadless::setup();
        auto* app = new RecordingApp;
        app->print = true;
        ofHeadless::runApp(app);
        ofHeadless::keyPressed('a');
        // By default Escape ends the process: the application saw 'a' but not Escape, and exit and
        // destroyed follow.
        ofHeadless::keyPressed(OF_KEY_ESC);
        std::printf("Escape did not quit\n");
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "setup 640x480\nupdate\nkeyPressed 97\nexit\ndestroyed\n");
}

// After an explicit shutdown, the end of the process must not call the exit handler or delete the
// application a second time.
TEST(Quit, ProcessEndAfterShutdownCallsNothingTwice) {
    const auto r = kt::runInChild([] {
        ofHeadless::setup();
        auto* app = new RecordingApp;
        app->print = true;
        ofHeadless::runApp(app);
        ofHeadless::shutdown();
        std::printf("shut down\n");
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out, "setup 640x480\nupdate\nexit\ndestroyed\nshut down\n");
}

// A toolkit module's closing steps (the sound output) run at the very end:
// after the application's exit handler and its deletion, whether the module
// registered before the runner started or while the application ran, and
// not when a test shuts the application down without ending the process.
void printStepA() { std::printf("step A\n"); }
// Step A is registered before the runner is set up and step B while the application runs; both
// print after "destroyed", in the order they were registered.
void printStepB() { std::printf("step B\n"); }

TEST(Quit, ToolkitEndStepsRunAfterTheApplicationHasGone) {
    const struct {
        bool quitByExitApp;
        const char* expected;
    } cases[] = {
        {true, "setup 640x480\nupdate\nexit\ndestroyed\nstep A\nstep B\n"},
        {false, "setup 640x480\nupdate\nexit\ndestroyed\nshut down\nstep A\nstep B\n"},
    };
    // With quitByExitApp, exitApp ends the process before shutdown, so "shut down" is missing.
    // Otherwise shutdown returns, the line prints, and the steps run only when the lambda ends the
    // process.
    for (const auto& c : cases) {
        // Labels any failure with the case's flag.
        SCOPED_TRACE(c.quitByExitApp);
        const auto r = kt::runInChild([&] {
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            ofRunner::addProcessEndStep(printStepA);  // before the runner's handler
            ofHeadless::setup();
            auto* app = new RecordingApp;
            app->print = true;
            ofHeadless::runApp(app);
            ofRunner::addProcessEndStep(printStepB);
            if (c.quitByExitApp) exitApp();
            // A shutdown alone runs no end steps; the expected output shows "shut down" before
            // step A.
            ofHeadless::shutdown();
            std::printf("shut down\n");
        });
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
    }
}

}  // namespace
