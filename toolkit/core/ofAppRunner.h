// The runner: opens the window, owns the application object and drives it.
//
// Frame order: setup once, update once, then repeatedly: draw, the draw
// event, window input (keys, mouse: application first, then the events), a
// wait that keeps the loop at no more than the frame-rate limit, update, the
// update event. Quitting ends the process through the C library's exit; an
// atexit handler then runs the application's exit(), but only when setup()
// had returned (an early quit from inside setup runs no exit handler).
#pragma once
#include "ofBaseApp.h"
#include "ofConstants.h"

// Window backend: a real FreeGLUT window of w x h pixels with an OpenGL
// context.
void ofSetupOpenGL(int w, int h, int mode);
// Takes over the application (deleted as the process ends), seeds rand()
// from the tick count, starts the clock, calls setup and enters the frame
// loop. Never returns.
void ofRunApp(ofBaseApp* app);

// Logs "OF app is being terminated!" at the verbose level and ends the
// process with status 0 through exit(). Does not return.
[[noreturn]] void exitApp();

void ofSetFrameRate(int fps);  // 0 or less: no limit
float ofGetFrameRate();        // frames per second measured over the last second
int ofGetFrameNum();
void ofSetEscapeQuitsApp(bool quits);  // default true: Escape calls exitApp
void ofSetFullscreen(bool fullscreen);  // takes effect after setup
int ofGetWidth();
int ofGetHeight();
// The size of the display: what a full-screen window will be, also while
// set-up runs, before the switch.
int ofGetScreenWidth();
int ofGetScreenHeight();
ofBaseApp* ofGetAppPtr();
// True when an OpenGL context exists (the window backend); drawing calls are
// no-ops without one.
bool ofHasGLContext();
