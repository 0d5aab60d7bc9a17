// The log-in screen handler and the completion of a log-in.
// (not built yet)
#include "testApp.h"

void testApp::guiEventLogin(ofxUIEventArgs&) {}
void testApp::processPendingLogin() {}
void testApp::completeLogin(int) {}
