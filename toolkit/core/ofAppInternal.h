// Internal to the toolkit core: the runner state and the dispatch code that
// the window backend (ofAppGlutWindow.cpp) and the headless backend
// (ofAppHeadless.cpp) share, so that both drive an application in exactly
// the same order. Applications never include this.
#pragma once
#include <cstdint>

#include "ofBaseApp.h"

namespace ofRunner {

// Takes over the application and runs the start of every run: the atexit
// handler (once per process), rand() seeded from the tick count, the clock
// restarted, setup(), then the first update() and update event.
void start(ofBaseApp* app);
// A closing step of a toolkit module (a sound device) for the end of the
// process: it runs in the end-of-process handler after the application's
// exit() and its deletion, in the order added. Any thread, also before a
// runner has started; a handful of steps at most.
void addProcessEndStep(void (*step)());
// Ends the application without ending the process: exit() when setup had
// returned, then delete. Used by the headless backend between tests.
void finish();
ofBaseApp* app();
bool setupDone();

void setWindowSize(int w, int h);
// The display's size, which a full-screen window takes.
void setScreenSize(int w, int h);
void setGLContext(bool present);

// The clock: the steady clock since start(), or a manual one that only the
// headless backend advances.
void useManualClock(bool manual);
void resetClock();
void advanceClock(uint64_t micros);

int targetFrameRate();
bool fullscreenWanted();
// Counts a finished frame for ofGetFrameNum and ofGetFrameRate.
void countFrame();
// Back to the defaults of a fresh process (frame rate, Escape, full screen,
// frame counter).
void resetSettings();

// One frame's halves; application first, then the core event.
void draw();
void update();

// Input, application first, then the core event.
void keyPressed(int key);
void keyReleased(int key);
void mouseMoved(int x, int y);
void mouseDragged(int x, int y, int button);
void mousePressed(int x, int y, int button);
void mouseReleased(int x, int y, int button);
void windowResized(int w, int h);

}  // namespace ofRunner
