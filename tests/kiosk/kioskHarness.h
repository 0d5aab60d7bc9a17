// A real kiosk in a temporary working folder, driven headless: settings and
// songs written first, then set-up, frames, keys and presses on widgets found
// by name. Shared by the kiosk tests.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "ofHeadless.h"
#include "ofSoundPlayer.h"
#include "testApp.h"
#include "testSupport.h"

namespace kt {

// Settings for tests: a quiet server kiosk in a window, no analysis command,
// unless a test says otherwise.
inline std::map<std::string, std::string> defaultTestSettings() {
    return {{"verbose", "0"},     {"fullscreen", "0"}, {"fps", "1000"},     {"launchScript", "0"},
            {"isClient", "0"},    {"randomFiles", "1"}, {"noPlays", "2"},    {"minTaps", "1"},
            {"canQuit", "1"},     {"tcpPort", "0"},     {"midiPort", "0"}};
}

inline std::string settingsXml(const std::map<std::string, std::string>& values) {
    std::string xml = "<settings>\n";
    for (const auto& kv : values) xml += "    <" + kv.first + ">" + kv.second + "</" + kv.first + ">\n";
    return xml + "</settings>\n";
}

class KioskHarness {
public:
    TempWorkDir dir;
    testApp* app = nullptr;
    std::map<std::string, std::string> settings = defaultTestSettings();
    // The display's size, which a full-screen kiosk takes; 0: the window's.
    int screenWidth = 0, screenHeight = 0;

    KioskHarness() { ofSoundSystem::forceSilentSink(true); }
    ~KioskHarness() {
        if (app && ofHeadless::isRunning()) ofHeadless::shutdown();
    }

    // Writes data/settings.xml from `settings` (after the test changed it),
    // and `count` short songs into data/sounds unless songs were written.
    void prepare(int songCount = 3, int songMs = 2000) {
        dir.write("data/settings.xml", settingsXml(settings));
        if (songCount > 0 && !dir.exists("data/sounds")) writeSongs(dir.path() + "/data/sounds", songCount, songMs);
    }
    // Set-up and the first update, as the runner does.
    testApp* start() {
        ofHeadless::setup(640, 480);
        if (screenWidth > 0) ofHeadless::setScreenSize(screenWidth, screenHeight);
        app = new testApp();
        ofHeadless::runApp(app);
        return app;
    }
    void frame(int n = 1) { ofHeadless::frames(n); }
    // Frames until the pending log-in has ended (false after timeoutMs). A
    // new participant's log-in on the server kiosk ends a few frames after
    // START, once the writer thread has put the new user into users.xml.
    bool framesUntilLoggedIn(int timeoutMs = 60000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (app->loginRequested) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits until every save requested so far is in data/users.xml.
    bool usersSaved(int timeoutMs = 60000) {
        return app->usersFile.waitWritten(app->usersFile.requestedGeneration(), timeoutMs);
    }
    void advance(int ms) { ofHeadless::advance(static_cast<uint64_t>(ms)); }

    ofxUIWidget* widget(ofxUICanvas* canvas, const std::string& name) {
        ofxUIWidget* w = canvas ? canvas->getWidget(name) : nullptr;
        EXPECT_NE(w, nullptr) << "no widget " << name;
        return w;
    }
    template <class W>
    W* as(ofxUICanvas* canvas, const std::string& name) {
        return dynamic_cast<W*>(widget(canvas, name));
    }
    std::string label(ofxUICanvas* canvas, const std::string& name) {
        auto* l = as<ofxUILabel>(canvas, name);
        return l ? l->getLabel() : std::string("<no label " + name + ">");
    }
    // A mouse press and release in the middle of the widget, as a person
    // would click it (between frames).
    void click(ofxUICanvas* canvas, const std::string& name) {
        ofxUIWidget* w = widget(canvas, name);
        if (!w) return;
        ofxUIRectangle* r = w->getRect();
        const int x = static_cast<int>(r->getX() + r->getWidth() / 2);
        const int y = static_cast<int>(r->getY() + r->getHeight() / 2);
        ofHeadless::mousePressed(x, y);
        ofHeadless::mouseReleased(x, y);
    }
    void type(const std::string& text) {
        for (unsigned char c : text) ofHeadless::keyPressed(c);
    }
};

}  // namespace kt
