// The kiosk's entry point: a 640 x 480 window, the application object, the
// runner. Reads no argument and no environment variable; run it with the
// folder that holds data/ as the working directory.
#include "ofMain.h"
#include "testApp.h"

int main() {
    ofSetupOpenGL(640, 480, OF_WINDOW);
    ofRunApp(new testApp());
}
