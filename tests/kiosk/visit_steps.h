// Steps of a participant's visit on a headless kiosk, as a person takes
// them: typing on the log-in screen, START, playing and tapping each song,
// NEXTF, waiting for the analysis, FINISH. Also the test analysis command: a
// /bin/sh script that records how it was called, waits a little and writes
// a known OverallMean.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "kioskHarness.h"

namespace kt {

// Writes data/tools/analyse and points the settings at it. Each call of the
// script appends its arguments, tab-separated, as one line to
// data/tools/calls.txt, sleeps delaySeconds and then writes the result file
// named by its second argument. With gated, it then also waits until the
// test creates data/tools/go (at most five minutes) before writing the
// result.
inline void installTestAnalysis(KioskHarness& h, const std::string& overallMean,
                                const std::string& delaySeconds, bool gated = false) {
    h.dir.mkdir("data/tools");
    const std::string script = h.dir.path() + "/data/tools/analyse";
    writeFile(script,
              "#!/bin/sh\n"
              "calls=\"$(dirname \"$0\")/calls.txt\"\n"
              "for a in \"$@\"; do printf '%s\\t' \"$a\" >> \"$calls\"; done\n"
              "printf '\\n' >> \"$calls\"\n"
              "sleep " +
                  delaySeconds + "\n" +
                  (gated ? "i=0; while [ ! -e \"$(dirname \"$0\")/go\" ] && [ $i -lt 6000 ]; do "
                           "sleep 0.05; i=$((i+1)); done\n"
                         : "") +
                  "printf '<results><OverallMean>%s</OverallMean></results>\\n' '" + overallMean +
                  "' > \"$2\"\n");
    ::chmod(script.c_str(), 0755);
    h.settings["launchScript"] = "1";
    h.settings["scriptDirectory"] = "tools";
    h.settings["appToLaunchPath"] = "path/analyse xmlin xmlout";
}

// The lines of data/tools/calls.txt, each split into its arguments.
inline std::vector<std::vector<std::string>> analysisCalls(KioskHarness& h) {
    std::vector<std::vector<std::string>> calls;
    const std::string text =
        h.dir.exists("data/tools/calls.txt") ? h.dir.read("data/tools/calls.txt") : "";
    std::vector<std::string> args;
    std::string arg;
    for (char c : text) {
        if (c == '\t') {
            args.push_back(arg);
            arg.clear();
        } else if (c == '\n') {
            calls.push_back(args);
            args.clear();
        } else {
            arg += c;
        }
    }
    return calls;
}

struct Visit {
    KioskHarness& h;
    testApp* app;
    int songMs;

    void logInNew(const std::string& name) {
        h.click(app->guiLogin, "ID");
        h.type(name);
        h.click(app->guiLogin, "START");
        h.frame();
        EXPECT_TRUE(h.framesUntilLoggedIn()) << "the registration never completed";
    }
    void logInReturning(const std::string& userId) {
        h.click(app->guiLogin, "EXISTING");
        h.click(app->guiLogin, "ID");
        h.type(userId);
        h.click(app->guiLogin, "START");
        h.frame();
    }
    void startFromInstructions() {
        h.click(app->guiInstructions, "START");
        h.frame();
    }
    // Plays the current song to its end with a tap every 200 ms.
    void tapCurrentSong(int taps) {
        h.click(app->guiTapping, "PLAYF");
        h.frame();  // the playback starts in update
        for (int i = 0; i < taps; ++i) {
            h.advance(200);
            h.type(" ");
        }
        h.advance(songMs);
        h.frame(2);
    }
    void next() {
        h.click(app->guiTapping, "NEXTF");
        h.frame();
    }
    bool visible(ofxUICanvas* canvas, const std::string& name) {
        ofxUIWidget* w = h.widget(canvas, name);
        return w && w->isVisible();
    }
    // Runs frames until the result has been applied. Returns the number of
    // frames that saw the command still running; in each of them FINISH was
    // hidden and "PLEASE WAIT..." shown (else the test fails).
    int waitForResult(int timeoutMs = 20000) {
        int waiting = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (app->scriptPending && std::chrono::steady_clock::now() < deadline) {
            h.frame();
            if (!app->scriptPending) break;
            ++waiting;
            EXPECT_FALSE(visible(app->guiThanks, "FINISH"));
            EXPECT_TRUE(visible(app->guiThanks, "PLEASE WAIT..."));
            EXPECT_TRUE(visible(app->guiTapping, "PLEASE WAIT..."));
            EXPECT_FALSE(app->showResults);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(app->scriptPending) << "the analysis did not end in time";
        return waiting;
    }
    void finish() {
        h.click(app->guiThanks, "FINISH");
        h.frame();
    }
};

}  // namespace kt
