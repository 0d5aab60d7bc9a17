// The headless backend: no window and no OpenGL, a clock that only the test
// moves, input injected by the test. Frames and input go through the same
// dispatch code as the window backend.
#include "ofAppInternal.h"
#include "ofEvents.h"
#include "ofHeadless.h"

namespace ofHeadless {

void setup(int w, int h) {
    ofRunner::setGLContext(false);
    ofRunner::setWindowSize(w, h);
    ofRunner::setScreenSize(w, h);
    ofRunner::useManualClock(true);
    ofRunner::resetClock();
}

void setScreenSize(int w, int h) { ofRunner::setScreenSize(w, h); }

void runApp(ofBaseApp* app) { ofRunner::start(app); }

void frame() {
    ofRunner::draw();
    ofRunner::update();
    ofRunner::countFrame();
}

void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void advance(uint64_t ms) { ofRunner::advanceClock(ms * 1000); }
void advanceMicros(uint64_t us) { ofRunner::advanceClock(us); }

void keyPressed(int key) { ofRunner::keyPressed(key); }
void keyReleased(int key) { ofRunner::keyReleased(key); }
void mouseMoved(int x, int y) { ofRunner::mouseMoved(x, y); }
void mousePressed(int x, int y, int button) { ofRunner::mousePressed(x, y, button); }
void mouseDragged(int x, int y, int button) { ofRunner::mouseDragged(x, y, button); }
void mouseReleased(int x, int y, int button) { ofRunner::mouseReleased(x, y, button); }

void click(int x, int y) {
    mousePressed(x, y, 0);
    mouseReleased(x, y, 0);
}

void windowResized(int w, int h) { ofRunner::windowResized(w, h); }

void shutdown() {
    ofRunner::finish();
    ofCoreEvents& e = ofEvents();
    e.update.clear();
    e.draw.clear();
    e.keyPressed.clear();
    e.keyReleased.clear();
    e.mouseMoved.clear();
    e.mouseDragged.clear();
    e.mousePressed.clear();
    e.mouseReleased.clear();
    ofRunner::resetSettings();
    ofRunner::resetClock();
}

bool isRunning() { return ofRunner::app() != nullptr; }

}  // namespace ofHeadless
