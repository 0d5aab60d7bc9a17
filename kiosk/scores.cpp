// The high-score table.
// (not built yet)
#include "testApp.h"

int testApp::scoreIndexById(int) { return -1; }
void testApp::setScore(int, const std::string&, float, int) {}
bool testApp::compareScores(const scoreEntry& a, const scoreEntry& b) { return a.score > b.score; }
void testApp::sortScores() {}
void testApp::loadScores(const std::string&) {}
void testApp::saveScores(const std::string&) {}
void testApp::buildHighscoreText() {}
