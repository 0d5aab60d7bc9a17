// The analysis command, its result and the thank-you screen.
// (not built yet)
#include "testApp.h"

void threadedObject::threadedFunction() {}
void testApp::launchAnalysisScript() {}
void testApp::applyScriptResults() {}
void testApp::stopAnalysisThread() {}
void testApp::analysisWaitStep() {}
void testApp::guiEventThanks(ofxUIEventArgs&) {}
