// The application's lifecycle: set-up in its fixed order, the blocks of
// update, the exit code, the exit handler and the empty input callbacks.
#include <cstdio>
#include <iostream>

#include "dataFiles.h"
#include "testApp.h"

std::stringstream& testApp::scratch() {
    scratchStream.clear();
    scratchStream.str(std::string());
    return scratchStream;
}

void testApp::setup() {
    // Before anything of this kiosk writes to the data folder.
    removeLeftoverSaves("data/");
    loadSettings("settings.xml");
    ofSetFrameRate(fps);
    ofSetEscapeQuitsApp(false);
    if (fullscreen) ofSetFullscreen(true);

    numUsers = 0;
    maxID = 0;
    if (!isClient) {
        if (verbose) std::cout << " TALVORA SERVER " << std::endl;
        loadUsers("data/users.xml");
        usersFile.start("data/users.xml", userIDs, userNames, userFullNames, userDates, numUsers,
                        maxID);
    } else {
        if (verbose) std::cout << " TALVORA CLIENT " << std::endl;
    }

    tapping.fileStem.clear();
    tapping.userID = -1;
    tapping.currentSong = -1;
    loginRequested = false;
    scriptPending = false;

    if (!listSounds()) return;  // quit with the message; nothing below runs

    playRequested = false;
    pendingMidiTapMs = 0;
    playsOfCurrentSong = 0;

    loadScores("data/scores.xml");
    openMidiInput();
    setupTexts();
    buildScreens();
    // The participant sees the display once the switch to full screen,
    // which comes after set-up, is done.
    if (fullscreen)
        checkLayout(ofGetScreenWidth(), ofGetScreenHeight());
    else
        checkLayout(ofGetWidth(), ofGetHeight());
    setupNetwork();
}

bool testApp::exitCodeTyped() {
    // Only the keys typed since the last check can complete the code, so the
    // search starts just far enough back for the code to straddle them.
    if (passToExit.empty()) return false;
    const size_t overlap = passToExit.size() - 1;
    const size_t from = exitCodeChecked > overlap ? exitCodeChecked - overlap : 0;
    const bool found = typedKeys.find(passToExit, from) != std::string::npos;
    exitCodeChecked = typedKeys.size();
    return found;
}

void testApp::update() {
    if (exitCodeTyped()) exitApp();
    playbackStep();
    sliderStep();
    if (launchScript && scriptPending) analysisWaitStep();
    if (!isClient) answerClientKiosks();
    processPendingLogin();
}

void testApp::exit() {
    {
        std::lock_guard<std::mutex> lock(runLock);
        const int cur = tapping.currentSong;
        if (guiTapping && guiTapping->isEnabled() && cur >= 0 &&
            cur < static_cast<int>(tapping.songs.size()) &&
            tapping.songs[cur].transcription.size() >= 2) {
            saveTapping(tappingFilePath());
        }
    }
    saveScores("data/scores.xml");
    closeNetwork();
    stopAnalysisThread();
    delete guiLogin;
    guiLogin = nullptr;
    delete guiInstructions;
    guiInstructions = nullptr;
    delete guiTapping;
    guiTapping = nullptr;
    delete guiThanks;
    guiThanks = nullptr;
    delete snapshotImage;
    snapshotImage = nullptr;
    closeMidiInput();
}

void testApp::keyReleased(int) {}
void testApp::mouseMoved(int, int) {}
void testApp::mouseDragged(int, int, int) {}
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased() {}
