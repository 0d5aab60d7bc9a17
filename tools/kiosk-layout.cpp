// kiosk-layout: prints where the kiosk's widgets lie on its four screens, for
// scripts that drive the real kiosk with xdotool (tools/make-screen-png.sh).
//
// It sets up a kiosk headless in the working folder, exactly as the real one
// would start there (same settings, texts and fonts, so the same layout), and
// prints one line per widget, radio toggles included, tab-separated:
//   screen  name  x  y  width  height      (window pixels)
// then leaves without the kiosk's exit handler, so the data folder is left
// as it was. Run it before the real kiosk: both serve the same TCP port.
#include <cstdio>
#include <cstdlib>

#include "ofHeadless.h"
#include "ofSoundPlayer.h"
#include "testApp.h"

namespace {

void print(const char* screen, ofxUIWidget* w) {
    ofxUIRectangle* r = w->getRect();
    std::printf("%s\t%s\t%g\t%g\t%g\t%g\n", screen, w->getName().c_str(), r->getX(), r->getY(), r->getWidth(),
                r->getHeight());
    for (ofxUIWidget* child : w->children()) print(screen, child);
}

}  // namespace

int main() {
    ofSoundSystem::forceSilentSink(true);
    ofHeadless::setup(640, 480);
    auto* app = new testApp();
    ofHeadless::runApp(app);
    const struct {
        const char* name;
        ofxUICanvas* canvas;
    } screens[] = {{"login", app->guiLogin},
                   {"instructions", app->guiInstructions},
                   {"tapping", app->guiTapping},
                   {"thanks", app->guiThanks}};
    for (const auto& s : screens) {
        for (ofxUIWidget* w : s.canvas->getWidgets()) print(s.name, w);
    }
    std::fflush(stdout);
    std::_Exit(0);
}
