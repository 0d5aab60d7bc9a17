// Shared pieces of the widget tests: a headless runner in a fresh data folder
// (so the widget font falls back to DejaVu Sans Bold, as on a kiosk without
// the installer's font) and a recorder of GUI events.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofHeadless.h"
#include "ofxUI.h"
#include "testSupport.h"

namespace uitest {

struct Event {
    std::string name;
    int kind;
    bool value;  // a button's or toggle's value at the moment of the event
    bool operator==(const Event& o) const {
        return name == o.name && kind == o.kind && value == o.value;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.name << ", kind " << e.kind << ", " << (e.value ? "true" : "false")
               << "}";
}

struct Recorder {
    std::vector<Event> events;
    void onGui(ofxUIEventArgs& args) {
        auto* button = dynamic_cast<ofxUIButton*>(args.widget);
        events.push_back({args.getName(), args.getKind(), button && button->getValue()});
    }
    void listen(ofxUICanvas& canvas) { ofAddListener(canvas.newGUIEvent, this, &Recorder::onGui); }
};

class HeadlessUi : public testing::Test {
protected:
    void SetUp() override { ofHeadless::setup(); }
    void TearDown() override { ofHeadless::shutdown(); }

    // Absolute centre of a widget, as a mouse position.
    static int cx(ofxUIWidget* w) {
        return static_cast<int>(w->getRect()->getX() + w->getRect()->getWidth() / 2);
    }
    static int cy(ofxUIWidget* w) {
        return static_cast<int>(w->getRect()->getY() + w->getRect()->getHeight() / 2);
    }
    static void click(ofxUIWidget* w) { ofHeadless::click(cx(w), cy(w)); }

    kt::TempWorkDir dir;
};

}  // namespace uitest
