// Runs: the song list and order, the instructions and tapping screens.
// (not built yet)
#include "testApp.h"

bool testApp::listSounds() { return true; }
void testApp::playbackStep() {}
void testApp::sliderStep() {}
void testApp::orderSongs(int) {}
void testApp::beginRun() {}
void testApp::startTapping(bool) {}
void testApp::endRun() {}
void testApp::guiEventInstructions(ofxUIEventArgs&) {}
void testApp::guiEventTapping(ofxUIEventArgs&) {}
