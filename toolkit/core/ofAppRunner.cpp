// The runner's core, shared by the window and the headless backend: the
// application pointer and its end-of-process handler, the clock, the frame
// counter and rate, the window settings, and the dispatch of frames and
// input (always the application first, then the core event).
//
// All state here is trivially destructible on purpose: the exit handler runs
// inside the C library's exit, while static objects are being destroyed.
#include "ofAppRunner.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "ofAppInternal.h"
#include "ofEvents.h"
#include "ofLog.h"
#include "ofUtils.h"

namespace {

ofBaseApp* theApp = nullptr;
std::atomic<bool> theSetupDone{false};
std::atomic<bool> processEndRegistered{false};

// The toolkit's own closing steps (a sound device), run after the
// application has saved its files.
constexpr int maxProcessEndSteps = 8;
std::atomic<void (*)()> processEndSteps[maxProcessEndSteps];
std::atomic<int> processEndStepCount{0};

std::atomic<int> windowWidth{640};
std::atomic<int> windowHeight{480};
std::atomic<int> screenWidth{640};
std::atomic<int> screenHeight{480};
std::atomic<bool> glContext{false};

std::atomic<int> frameRateLimit{60};
std::atomic<bool> escapeQuits{true};
std::atomic<bool> fullscreen{false};

// Frame counting and the measured rate.
std::atomic<int> frameNum{0};
std::atomic<float> measuredRate{0.f};
uint64_t rateWindowStart = 0;  // main thread only
int rateWindowFrames = 0;
bool rateMeasured = false;

// The clock: microseconds since start() on the steady clock, or the manual
// value of the headless backend. Read from any thread.
std::atomic<bool> manualClock{false};
std::atomic<uint64_t> manualMicros{0};
std::atomic<int64_t> clockStartNs{0};
std::atomic<bool> clockStarted{false};

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The application's end: its exit() only when its setup() had returned (a
// quit from inside setup leaves nothing to clean up), then the object itself.
void endApplication() {
    ofBaseApp* app = theApp;
    if (!app) return;
    if (theSetupDone.load()) app->exit();
    theApp = nullptr;
    theSetupDone = false;
    delete app;
}

// The one end-of-process handler. The application goes first, so that what
// it saves never waits for, or dies with, a device being shut down; the
// toolkit's steps follow in the order they were added.
void onProcessExit() {
    endApplication();
    const int count = std::min(processEndStepCount.load(), maxProcessEndSteps);
    for (int i = 0; i < count; ++i) {
        if (void (*step)() = processEndSteps[i].load()) step();
    }
}

void registerProcessEnd() {
    bool expected = false;
    if (processEndRegistered.compare_exchange_strong(expected, true)) std::atexit(onProcessExit);
}

}  // namespace

// ---- clock ------------------------------------------------------------------

uint64_t ofGetElapsedTimeMicros() {
    if (manualClock.load()) return manualMicros.load();
    if (!clockStarted.load()) {
        // Before any runner started: count from the first reading.
        int64_t expected = 0;
        clockStartNs.compare_exchange_strong(expected, steadyNowNs());
        clockStarted = true;
    }
    const int64_t ns = steadyNowNs() - clockStartNs.load();
    return ns > 0 ? static_cast<uint64_t>(ns / 1000) : 0;
}

uint64_t ofGetElapsedTimeMillis() { return ofGetElapsedTimeMicros() / 1000; }

namespace ofRunner {

void useManualClock(bool manual) { manualClock = manual; }

void resetClock() {
    manualMicros = 0;
    clockStartNs = steadyNowNs();
    clockStarted = true;
    rateWindowStart = ofGetElapsedTimeMicros();
    rateWindowFrames = 0;
    rateMeasured = false;
    measuredRate = 0.f;
}

void advanceClock(uint64_t micros) { manualMicros.fetch_add(micros); }

// ---- application ------------------------------------------------------------

void start(ofBaseApp* app) {
    // The events must exist before the handler is registered so that they
    // are still there when it runs.
    ofEvents();
    registerProcessEnd();
    theApp = app;
    theSetupDone = false;
    frameNum = 0;

    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::srand(static_cast<unsigned>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000));
    resetClock();

    if (app) app->setup();
    theSetupDone = true;
    update();
}

void addProcessEndStep(void (*step)()) {
    const int slot = processEndStepCount.fetch_add(1);
    if (slot >= maxProcessEndSteps) {
        ofLogError() << "ofRunner: too many end-of-process steps; one is dropped";
        return;
    }
    processEndSteps[slot].store(step);
    registerProcessEnd();
}

void finish() {
    endApplication();
    theApp = nullptr;
    theSetupDone = false;
}

ofBaseApp* app() { return theApp; }
bool setupDone() { return theSetupDone.load(); }

void setWindowSize(int w, int h) {
    windowWidth = w;
    windowHeight = h;
}
void setScreenSize(int w, int h) {
    screenWidth = w;
    screenHeight = h;
}
void setGLContext(bool present) { glContext = present; }

int targetFrameRate() { return frameRateLimit.load(); }
bool fullscreenWanted() { return fullscreen.load(); }

void countFrame() {
    ++frameNum;
    // Frames since the window began (at the last measurement, or the start).
    const uint64_t now = ofGetElapsedTimeMicros();
    ++rateWindowFrames;
    const uint64_t span = now - rateWindowStart;
    if (span >= 1000000) {
        measuredRate = static_cast<float>(rateWindowFrames * 1e6 / static_cast<double>(span));
        rateWindowStart = now;
        rateWindowFrames = 0;
        rateMeasured = true;
    } else if (!rateMeasured && span > 0) {
        // Within the first second: the rate so far.
        measuredRate = static_cast<float>(rateWindowFrames * 1e6 / static_cast<double>(span));
    }
}

void resetSettings() {
    frameRateLimit = 60;
    escapeQuits = true;
    fullscreen = false;
    frameNum = 0;
}

void draw() {
    ofEventArgs args;
    if (theApp) theApp->draw();
    ofEvents().draw.notify(args);
}

void update() {
    ofEventArgs args;
    if (theApp) theApp->update();
    ofEvents().update.notify(args);
}

void keyPressed(int key) {
    // A quitting Escape is not also delivered as a key.
    if (key == OF_KEY_ESC && escapeQuits.load()) exitApp();
    if (theApp) theApp->keyPressed(key);
    ofKeyEventArgs args;
    args.key = key;
    ofEvents().keyPressed.notify(args);
}

void keyReleased(int key) {
    if (theApp) theApp->keyReleased(key);
    ofKeyEventArgs args;
    args.key = key;
    ofEvents().keyReleased.notify(args);
}

// The screens see a mouse event after the application has.
static void notifyMouse(ofEvent<ofMouseEventArgs>& event, int x, int y, int button) {
    ofMouseEventArgs args;
    args.x = x;
    args.y = y;
    args.button = button;
    event.notify(args);
}

void mouseMoved(int x, int y) {
    if (theApp) theApp->mouseMoved(x, y);
    notifyMouse(ofEvents().mouseMoved, x, y, 0);
}

void mouseDragged(int x, int y, int button) {
    if (theApp) theApp->mouseDragged(x, y, button);
    notifyMouse(ofEvents().mouseDragged, x, y, button);
}

void mousePressed(int x, int y, int button) {
    if (theApp) theApp->mousePressed(x, y, button);
    notifyMouse(ofEvents().mousePressed, x, y, button);
}

void mouseReleased(int x, int y, int button) {
    if (theApp) {
        theApp->mouseReleased(x, y, button);
        theApp->mouseReleased();
    }
    notifyMouse(ofEvents().mouseReleased, x, y, button);
}

void windowResized(int w, int h) {
    setWindowSize(w, h);
    if (theApp) theApp->windowResized(w, h);
}

}  // namespace ofRunner

// ---- public runner operations --------------------------------------------------

void exitApp() {
    ofLog(OF_LOG_VERBOSE, "OF app is being terminated!");
    std::exit(0);
}

void ofSetFrameRate(int fps) { frameRateLimit = fps; }
float ofGetFrameRate() { return measuredRate.load(); }
int ofGetFrameNum() { return frameNum.load(); }
void ofSetEscapeQuitsApp(bool quits) { escapeQuits = quits; }
void ofSetFullscreen(bool on) { fullscreen = on; }
int ofGetWidth() { return windowWidth.load(); }
int ofGetHeight() { return windowHeight.load(); }
int ofGetScreenWidth() { return screenWidth.load(); }
int ofGetScreenHeight() { return screenHeight.load(); }
ofBaseApp* ofGetAppPtr() { return ofRunner::app(); }
bool ofHasGLContext() { return glContext.load(); }
