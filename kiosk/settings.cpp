// Settings: reads "settings.xml" once at start into the 21 setting members.
//
// The file is prepared by hand and never written by the kiosk. A missing key
// takes its default; a file that cannot be loaded, or one without a
// <settings> element, gives a fixed fallback set instead, so a kiosk never
// refuses to start over its configuration. A file that is there but cannot
// be read is named on the log with the reason. Values are not range-checked
// here: each user of a setting deals with what it gets.
#include "testApp.h"

namespace {

// The per-key defaults, also the base of both fallback sets.
struct SettingValues {
    std::string passToExit = "vorq";
    int verbose = 1;
    int fullscreen = 1;
    int fps = 1000;
    int midiPort = 0;
    int midiChannel = 10;
    int midiNote = 36;
    int midiNote2 = 38;
    int noPlays = 2;
    int minTaps = 1;
    int randomFiles = 1;
    int tapWithTab = 1;
    int tapWithSpace = 1;
    int canQuit = 1;
    int itemDimGUI = 24;
    int launchScript = 1;
    std::string scriptDirectory;
    std::string appToLaunchPath;
    int isClient = 1;
    int tcpPort = 9001;
    std::string ipServer = "127.0.0.1";
};

// Without a usable file the kiosk is a quiet log-in server that runs no
// analysis command.
SettingValues quietServer() {
    SettingValues v;
    v.verbose = 0;
    v.launchScript = 0;
    v.isClient = 0;
    return v;
}

}  // namespace

void testApp::loadSettings(const std::string& fileName) {
    SettingValues v;
    ofxXmlSettings xml;
    if (!xml.loadFile(fileName)) {
        // A file that is there and unreadable would otherwise turn a client
        // kiosk into a second log-in server without a word: the experimenter
        // must be able to see why this kiosk hands out user IDs of its own.
        if (!xml.getLoadError().empty()) {
            ofLogError() << ofToDataPath(fileName) << " cannot be read (" << xml.getLoadError()
                         << "): the kiosk starts with the fallback settings, as a log-in server";
        }
        v = quietServer();
        // The unloadable-file set differs in midiNote; midiNote2 keeps the
        // key's default 38 so that a pad's second note still taps.
        v.midiNote = 46;
    } else if (!xml.tagExists("settings")) {
        v = quietServer();
    } else {
        const SettingValues d;
        xml.pushTag("settings");
        v.passToExit = xml.getValue("passToExit", d.passToExit);
        v.verbose = xml.getValue("verbose", d.verbose);
        v.fullscreen = xml.getValue("fullscreen", d.fullscreen);
        v.fps = xml.getValue("fps", d.fps);
        v.midiPort = xml.getValue("midiPort", d.midiPort);
        v.midiChannel = xml.getValue("midiChannel", d.midiChannel);
        v.midiNote = xml.getValue("midiNote", d.midiNote);
        v.midiNote2 = xml.getValue("midiNote2", d.midiNote2);
        v.noPlays = xml.getValue("noPlays", d.noPlays);
        v.minTaps = xml.getValue("minTaps", d.minTaps);
        v.randomFiles = xml.getValue("randomFiles", d.randomFiles);
        v.tapWithTab = xml.getValue("tapWithTab", d.tapWithTab);
        v.tapWithSpace = xml.getValue("tapWithSpace", d.tapWithSpace);
        v.canQuit = xml.getValue("canQuit", d.canQuit);
        v.itemDimGUI = xml.getValue("itemDimGUI", d.itemDimGUI);
        v.launchScript = xml.getValue("launchScript", d.launchScript);
        v.scriptDirectory = xml.getValue("scriptDirectory", d.scriptDirectory);
        v.appToLaunchPath = xml.getValue("appToLaunchPath", d.appToLaunchPath);
        v.isClient = xml.getValue("isClient", d.isClient);
        v.tcpPort = xml.getValue("tcpPort", d.tcpPort);
        v.ipServer = xml.getValue("ipServer", d.ipServer);
        xml.popTag();
    }

    passToExit = v.passToExit;
    minTaps = v.minTaps;
    fps = v.fps;
    verbose = v.verbose != 0;
    fullscreen = v.fullscreen != 0;
    midiPort = v.midiPort;
    midiChannel = v.midiChannel;
    midiNote = v.midiNote;
    midiNote2 = v.midiNote2;
    noPlays = v.noPlays;
    randomFiles = v.randomFiles != 0;
    launchScript = v.launchScript != 0;
    scriptDirectory = v.scriptDirectory;
    appToLaunchPath = v.appToLaunchPath;
    tapWithSpace = v.tapWithSpace != 0;
    tapWithTab = v.tapWithTab != 0;
    canQuit = v.canQuit != 0;
    itemDimGUI = v.itemDimGUI;
    isClient = v.isClient != 0;
    tcpPort = v.tcpPort;
    ipServer = v.ipServer;
}
