// Settings: reads settings.xml into the 21 setting members.
// (not built yet)
#include "testApp.h"

void testApp::loadSettings(const std::string&) {}
