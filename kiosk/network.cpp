// The log-in exchange between kiosks.
// (not built yet)
#include "testApp.h"

void testApp::setupNetwork() {}
void testApp::answerClientKiosks() {}
bool testApp::exchangeWithServer(int&) { return false; }
void testApp::closeNetwork() {}
