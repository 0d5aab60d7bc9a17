// On-screen texts: their set-up and the per-frame draw.
// (not built yet)
#include "testApp.h"

void testApp::setupTexts() {}
void testApp::draw() {}
