// Helpers for the run and tap tests: which screen shows, a participant put on
// the run as a completed log-in does, presses on the tapping screen and a
// look into the tapping file on disk.
#pragma once
#include <string>

#include "kioskHarness.h"

namespace kt {

// The name of the one enabled screen ("login", "instructions", "tapping",
// "thanks"), or what is wrong with the screens.
inline std::string enabledScreen(testApp* app) {
    std::string shown;
    int count = 0;
    const std::pair<ofxUICanvas*, const char*> screens[] = {{app->guiLogin, "login"},
                                                            {app->guiInstructions, "instructions"},
                                                            {app->guiTapping, "tapping"},
                                                            {app->guiThanks, "thanks"}};
    for (const auto& s : screens) {
        if (s.first && s.first->isEnabled()) {
            shown = s.second;
            ++count;
        }
    }
    if (count == 0) return "none";
    if (count > 1) return "several";
    return shown;
}

// What the log-in completion hands to the run: the participant and whether
// they are new. A new participant then sees the instructions screen.
inline void beginRunAs(testApp* app, int numericId, const std::string& userId, bool newUser) {
    app->tapping.userID = numericId;
    app->tapping.fileStem = userId;
    app->isNewUser = newUser;
    app->beginRun();
}

// A started kiosk with a new participant on the tapping screen at song 0.
inline void toFirstSong(KioskHarness& h, int numericId = 1, const std::string& userId = "ab1") {
    beginRunAs(h.app, numericId, userId, true);
    h.click(h.app->guiInstructions, "START");
    h.frame();
}

inline int songElements(const std::string& xml) {
    int n = 0;
    for (size_t at = xml.find("<song songID="); at != std::string::npos;
         at = xml.find("<song songID=", at + 1))
        ++n;
    return n;
}

inline int tapCount(testApp* app, int position, bool second = false) {
    if (position < 0 || position >= static_cast<int>(app->tapping.songs.size())) return -1;
    const tappingEntry& e = app->tapping.songs[position];
    return static_cast<int>((second ? e.transcription2 : e.transcription).size());
}

inline bool isPlaying(testApp* app) {
    std::lock_guard<std::mutex> lock(app->runLock);
    return app->player.getIsPlaying();
}

}  // namespace kt
