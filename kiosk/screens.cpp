// The four screens and their widgets, built once in set-up.
// (not built yet)
#include "testApp.h"

void testApp::buildScreens() {}
std::string testApp::userIdText() { return "PLEASE REMEMBER YOUR USER ID: " + tapping.fileStem + " "; }
std::string testApp::songText() { return "SONG ID: " + std::to_string(tapping.currentSong + 1); }
