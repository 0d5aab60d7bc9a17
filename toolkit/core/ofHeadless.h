// The headless backend for tests: no window and no OpenGL, the same
// 640 x 480 size, a clock that only the test advances, and input injected by
// the test. The application code runs exactly as under the window backend.
//
//   ofHeadless::setup();            // instead of ofSetupOpenGL
//   ofHeadless::runApp(new MyApp);  // setup() and the first update(); returns
//   ofHeadless::keyPressed(' ');    // app->keyPressed, then the key event
//   ofHeadless::frame();            // draw, draw event, update, update event
//   ofHeadless::advance(100);       // the clock moves 100 ms
//   ofHeadless::shutdown();         // app->exit() (if setup finished), delete
//
// exitApp() still ends the process; tests of quitting run the app in a
// child process.
#pragma once
#include <cstdint>

#include "ofBaseApp.h"

namespace ofHeadless {
// The display is as large as the window unless the test says otherwise
// (setScreenSize after setup), as for a kiosk that goes full screen.
void setup(int w = 640, int h = 480);
void setScreenSize(int w, int h);
void runApp(ofBaseApp* app);
void frame();
void frames(int n);
// Advances the clock (milliseconds, microseconds).
void advance(uint64_t ms);
void advanceMicros(uint64_t us);
void keyPressed(int key);
void keyReleased(int key);
void mouseMoved(int x, int y);
void mousePressed(int x, int y, int button = 0);
void mouseDragged(int x, int y, int button = 0);
void mouseReleased(int x, int y, int button = 0);
// Press and release at one point.
void click(int x, int y);
// The window now has this size (a window manager resized it).
void windowResized(int w, int h);
// Runs the application's exit() (when setup had finished), deletes it and
// clears every core event, so a test can start another application.
void shutdown();
bool isRunning();
}  // namespace ofHeadless
