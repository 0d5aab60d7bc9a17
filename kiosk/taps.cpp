// Tap capture from the keyboard and the MIDI input.
// (not built yet)
#include "testApp.h"

void testApp::keyPressed(int key) { typedKeys += static_cast<char>(key & 0xff); }
void testApp::newMidiMessage(ofxMidiMessage&) {}
void testApp::openMidiInput() {}
void testApp::closeMidiInput() {}
