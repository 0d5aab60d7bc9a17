// The tapping file: one XML file per participant.
// (not built yet)
#include "testApp.h"

void testApp::saveTapping(const std::string&) {}
void testApp::loadTapping(const std::string&) { tapping.currentSong = 0; }
std::string testApp::tappingFilePath() { return "data/" + tapping.fileStem + ".xml"; }
std::string testApp::resultFilePath() { return "data/" + tapping.fileStem + "out.xml"; }
