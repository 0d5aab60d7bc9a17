// The widgets under a real window: a private Xvfb server, the window backend
// and OpenGL, a frame read back from the GL buffer and checked where the
// widgets must show. Skipped when Xvfb is not installed.
#include <FreeImage.h>
#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofHeadless.h"
#include "ofImage.h"
#include "ofxUI.h"
#include "testSupport.h"

extern char** environ;

namespace {


// One screen with every kind of widget the kiosk shows; the third frame is
// read back from the GL buffer into a PNG and the program quits.
class ShotApp : public ofBaseApp {
public:
    explicit ShotApp(std::string out) : out_(std::move(out)) {}

    void setup() override {
        gui = new ofxUICanvas(168, 240, 640, 480);
        gui->addWidgetDown(new ofxUILabel("TALVORA", OFX_UI_FONT_LARGE));
        gui->addWidgetDown(new ofxUISpacer(static_cast<float>(1.1 * 472), 2, "SPACER"));
        auto* radio =
            new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, 24, 24);
        gui->addWidgetDown(radio);
        radio->activateToggle("NEW");
        gui->addSpacer(static_cast<float>(1.1 * 472), 2);
        gui->addWidgetDown(new ofxUIButton("START", false, 48, 48));
        gui->addWidgetRight(new ofxUIButton("SCORES", true, 48, 48));
        gui->addWidgetEastOf(new ofxUILabel("NAME", OFX_UI_FONT_MEDIUM), "USER");
        auto* input = new ofxUITextInput("ID", "Nora Lind", 232, 0, OFX_UI_FONT_MEDIUM);
        gui->addWidgetSouthOf(input, "NAME");
        input->setFocus(true);
        auto* id = new ofxUILabel("USER ID", OFX_UI_FONT_MEDIUM);
        id->setColorFill(ofColor(0, 0, 0, 255));
        gui->addWidgetSouthOf(id, "ID");
        auto* dial = new ofxUIRotarySlider(72, 0, 100, 0, "%");
        gui->addWidgetEastOf(dial, "SCORES");
        dial->setValue(62.5f);
        gui->addWidgetEastOf(new ofxUISlider("VOL", 0, 99, 75, 24, 72), "%");
        gui->setDrawBack(false);
        // After the canvas's own listener, so the widgets are in the frame.
        ofAddListener(ofEvents().draw, this, &ShotApp::afterDraw);
    }
    void draw() override {
        ofSetColor(0);
        ofBackground(150, 150, 150, 190);
    }
    void afterDraw(ofEventArgs&) {
        if (++frames_ < 3) return;
        const int w = ofGetWidth(), h = ofGetHeight();
        FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // GL's rows and FreeImage's scan lines both start at the bottom.
        for (int y = 0; y < h; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                line[x * 3 + FI_RGBA_RED] = p[0];
                line[x * 3 + FI_RGBA_GREEN] = p[1];
                line[x * 3 + FI_RGBA_BLUE] = p[2];
            }
        }
        FreeImage_Save(FIF_PNG, bitmap, out_.c_str(), 0);
        FreeImage_Unload(bitmap);
        exitApp();
    }

    ofxUICanvas* gui = nullptr;

private:
    std::string out_;
    int frames_ = 0;
};

// Brightest and darkest grey level in a window rectangle of the shot.
struct Range {
    int lo = 255, hi = 0;
};
Range scan(const ofImage& img, int x0, int y0, int x1, int y1) {
    Range r;
    const auto& px = img.getPixels();
    const int w = static_cast<int>(img.getWidth());
    for (int y = std::max(0, y0); y < std::min(y1, static_cast<int>(img.getHeight())); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, w); ++x) {
            const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const int grey = (p[0] + p[1] + p[2]) / 3;
            r.lo = std::min(r.lo, grey);
            r.hi = std::max(r.hi, grey);
        }
    return r;
}

TEST(WindowDraw, WidgetsShowOverTheGreyBackground) {
    kt::PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    kt::TempWorkDir dir;
    const std::string shot = dir.path() + "/shot.png";
    const kt::ChildResult child = kt::runInChild(
        [&] {
            setenv("DISPLAY", server.display().c_str(), 1);
            ofSetupOpenGL(640, 480, OF_WINDOW);
            ofRunApp(new ShotApp(shot));
        },
        60000);
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.status, 0);

    ofImage img;
    ASSERT_TRUE(img.loadImage(shot));
    ASSERT_EQ(img.getWidth(), 640);
    ASSERT_EQ(img.getHeight(), 480);

    // The same layout, measured without a window, tells where to look.
    ofHeadless::setup();
    ShotApp layout("");
    layout.setup();
    ofxUICanvas& gui = *layout.gui;
    auto box = [&](const std::string& name) {
        ofxUIRectangle* r = gui.getWidget(name)->getRect();
        return ofRectangle(r->getX(), r->getY(), r->getWidth(), r->getHeight());
    };
    auto inside = [&](const ofRectangle& r, int margin) {
        return scan(img, static_cast<int>(r.x) + margin, static_cast<int>(r.y) + margin,
                    static_cast<int>(r.x + r.width) - margin,
                    static_cast<int>(r.y + r.height) - margin);
    };

    const Range background = scan(img, 0, 0, 160, 230);
    EXPECT_EQ(background.lo, 150);
    EXPECT_EQ(background.hi, 150);
    // White text at alpha 200 over grey is about 232.
    EXPECT_GT(inside(box("TALVORA"), 0).hi, 215);
    EXPECT_GT(inside(box("SPACER"), 0).hi, 215);
    // A released button: a bright outline around a darker inside.
    const ofRectangle start = box("START");
    EXPECT_GT(scan(img, int(start.x), int(start.y + 20), int(start.x + 2), int(start.y + 28)).hi,
              215);
    EXPECT_LT(inside(start, 6).hi, 140);
    // Its caption, right of the box.
    EXPECT_GT(
        scan(img, int(start.x + 50), int(start.y + 15), int(start.x + 60), int(start.y + 33)).hi,
        200);
    // A pressed button is filled.
    EXPECT_GT(inside(box("SCORES"), 6).lo, 215);
    // The active toggle is filled, the other one not.
    EXPECT_GT(inside(box("NEW"), 5).lo, 215);
    EXPECT_LT(inside(box("EXISTING"), 5).hi, 140);
    // Black label text.
    EXPECT_LT(inside(box("USER ID"), 0).lo, 40);
    // The text field shows its text.
    const ofRectangle field = box("ID");
    EXPECT_GT(scan(img, int(field.x + 6), int(field.y + 5), int(field.x + 60),
                   int(field.y + field.height - 5))
                  .hi,
              200);
    // The dial at 62.5 %: its top (50 %) is lit, its track near the end
    // (lower right) only shaded, its centre empty.
    const ofRectangle dial = box("%");
    const int dcx = int(dial.x + 36), dcy = int(dial.y + 36);
    EXPECT_GT(scan(img, dcx - 2, int(dial.y + 2), dcx + 2, int(dial.y + 10)).hi, 215);
    const Range end = scan(img, dcx + 28, dcy + 9, dcx + 32, dcy + 13);
    EXPECT_LT(end.hi, 140);
    EXPECT_GT(end.lo, 60);
    EXPECT_EQ(scan(img, dcx - 3, dcy - 3, dcx + 3, dcy + 3).hi, 150);
    // The volume slider is filled from the bottom to 75 of 99.
    const ofRectangle vol = box("VOL");
    EXPECT_GT(scan(img, int(vol.x + 6), int(vol.y + vol.height - 12), int(vol.x + 18),
                   int(vol.y + vol.height - 4))
                  .lo,
              215);
    EXPECT_LT(scan(img, int(vol.x + 6), int(vol.y + 4), int(vol.x + 18), int(vol.y + 10)).hi, 150);
    delete layout.gui;
    ofHeadless::shutdown();
}

}  // namespace
