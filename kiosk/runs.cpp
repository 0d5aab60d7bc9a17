// Runs: the song list and the song order, the beginning and end of a
// participant's run, the instructions and tapping screens, and the playback
// and slider steps of update.
//
// The MIDI thread appends taps to the current entry and asks the player for
// its position, so everything here that touches the player, the entries or
// currentSong holds runLock. Widgets and screen flags belong to the main
// thread alone and need no lock.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <numeric>
#include <sstream>

#include "dataFiles.h"
#include "testApp.h"

namespace {

// The C library generator of the platform the kiosk was first written for.
// Tapping files record the order it gave, so a returning participant must
// get the same sequence on every machine: hence our own copy rather than
// whatever rand() the local C library has.
class songOrderGenerator {
public:
    explicit songOrderGenerator(int seed) : state_(static_cast<uint32_t>(seed)) {}
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

template <class W>
W* find(ofxUICanvas* canvas, const std::string& name) {
    return canvas ? dynamic_cast<W*>(canvas->getWidget(name)) : nullptr;
}

void setLabel(ofxUICanvas* canvas, const std::string& name, const std::string& text) {
    if (auto* l = find<ofxUILabel>(canvas, name)) l->setLabel(text);
}

void setVisible(ofxUICanvas* canvas, const std::string& name, bool visible) {
    if (auto* w = find<ofxUIWidget>(canvas, name)) w->setVisible(visible);
}

void setSlider(ofxUICanvas* canvas, const std::string& name, float value) {
    if (auto* s = find<ofxUISlider>(canvas, name)) s->setValue(value);
}

void releaseButton(ofxUICanvas* canvas, const std::string& name) {
    if (auto* b = find<ofxUIButton>(canvas, name)) b->setValue(false);
}

// A button's press; its release fires the same event with false.
bool pressed(ofxUIEventArgs& e, const char* name) {
    if (!e.widget || e.widget->getName() != name) return false;
    auto* b = dynamic_cast<ofxUIButton*>(e.widget);
    return b && b->getValue();
}

}  // namespace

bool testApp::listSounds() {
    numSounds = soundDir.listDir("sounds");
    soundPaths.assign(static_cast<size_t>(std::max(numSounds, 0)), std::string());
    for (int i = 0; i < numSounds; ++i) soundPaths[i] = soundDir.getPath(i);
    if (numSounds < 2) {
        std::cout << "NO SOUNDS IN THE SOUND DIRECTORY!" << std::endl;
        exitApp();
        return false;
    }
    return true;
}

void testApp::orderSongs(int seed) {
    songOrderGenerator generator(seed);
    std::vector<int> order(static_cast<size_t>(std::max(numSounds, 0)));
    std::iota(order.begin(), order.end(), 1);
    if (randomFiles && numSounds > 1) {
        // Every draw is taken modulo the whole song count and position 0 is
        // only ever a swap target: stored tapping files depend on exactly this.
        for (int i = numSounds - 1; i >= 1; --i) {
            std::swap(order[i], order[generator.next() % numSounds]);
        }
    }
    const size_t n = std::min(order.size(), tapping.songs.size());
    for (size_t j = 0; j < n; ++j) tapping.songs[j].songID = order[j] - 1;
}

void testApp::beginRun() {
    {
        std::lock_guard<std::mutex> lock(runLock);
        tapping.songs.assign(static_cast<size_t>(numSounds), tappingEntry());
        // A run never replaces a file that is not its participant's: a new
        // participant's user ID may have been given before (users.xml lost
        // or restored from a backup), and a returning participant's file may
        // be unreadable or someone else's. Such files are kept aside; a
        // returning participant's own file is resumed and rewritten.
        bool resumed = false;
        std::vector<std::string> recordedNames;
        if (isNewUser) {
            tapping.currentSong = 0;
        } else {
            adoptLatin1NamedFiles();
            resumed = loadTapping(tappingFilePath(), &recordedNames);
        }
        if (!resumed) {
            keepEarlierFile(tappingFilePath());
            keepEarlierFile(resultFilePath());
        }
        // Also on a resume: the order is always the computed one, whatever
        // songIDs the file recorded.
        orderSongs(tapping.userID);
        if (resumed) startAgainIfSongsChanged(recordedNames);
    }
    if (isNewUser) {
        setLabel(guiInstructions, "ID", userIdText());
        setLabel(guiThanks, "ID", userIdText());
        showInstructions = true;
        if (guiLogin) guiLogin->disable();
        if (guiInstructions) guiInstructions->enable();
    } else {
        startTapping(false);
    }
    loginRequested = false;
}

void testApp::startAgainIfSongsChanged(const std::vector<std::string>& recordedNames) {
    // The order follows the listing, so a song added to or taken from the
    // sounds folder since the earlier visit puts other songs at the positions
    // already done. Resuming would file those taps under songs they were not
    // made on, so the earlier file is kept as it is and the run begins anew.
    const int changed = firstChangedSong(recordedNames);
    if (changed < 0) return;
    int tapsError = 0;
    int resultError = 0;
    const std::string keptTaps = moveEarlierFile(tappingFilePath(), tapsError);
    const std::string keptResult = moveEarlierFile(resultFilePath(), resultError);
    std::ostringstream line;
    line << "participant " << tapping.fileStem
         << ": the sounds folder has changed since the earlier visit: song " << changed + 1
         << " of the run was " << recordedNames[changed] << " and is now "
         << songFileName(tapping.songs[changed].songID) << "; ";
    if (!keptTaps.empty()) {
        line << "the earlier taps are kept unchanged in " << keptTaps;
    } else {
        line << ofToDataPath(tappingFilePath()) << " cannot be moved aside ("
             << std::strerror(tapsError) << ") and the run's first save replaces it";
    }
    if (!keptResult.empty()) {
        line << ", their result in " << keptResult;
    } else if (resultError != ENOENT) {
        line << "; " << ofToDataPath(resultFilePath()) << " cannot be moved aside ("
             << std::strerror(resultError) << ")";
    }
    line << "; the run starts again at the first song";
    ofLog(OF_LOG_WARNING, line.str());
    tapping.songs.assign(static_cast<size_t>(numSounds), tappingEntry());
    tapping.currentSong = 0;
    orderSongs(tapping.userID);
}

void testApp::startTapping(bool fromInstructions) {
    if (tapping.currentSong >= numSounds) {
        // Every song is done already: the result of the earlier run is read
        // again, no analysis is started.
        if (launchScript) scriptPending = true;
        setLabel(guiThanks, "ID", userIdText());
        if (guiLogin) guiLogin->disable();
        if (guiThanks) guiThanks->enable();
        showLoginHelp = showDescription = showInstructions = false;
        showTapInstructions = showHighScores = false;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(runLock);
        const tappingEntry& e = tapping.songs[tapping.currentSong];
        player.loadSound(soundPaths[e.songID], false);
        player.setMultiPlay(false);
    }
    setLabel(guiTapping, "ID", userIdText());
    setLabel(guiThanks, "ID", userIdText());
    setLabel(guiTapping, "SONG ID", songText());
    setVisible(guiLogin, "ERRORS", false);
    setSlider(guiTapping, "%", 0);
    setSlider(guiTapping, "VOL", 75);
    ofxUICanvas* previous = fromInstructions ? guiInstructions : guiLogin;
    if (previous) previous->disable();
    showLoginHelp = showDescription = showInstructions = false;
    showTapInstructions = showHighScores = false;
    if (guiTapping) guiTapping->enable();
    playsOfCurrentSong = 0;
}

void testApp::guiEventInstructions(ofxUIEventArgs& e) {
    // On a client kiosk the screen shows before the server has answered; the
    // run has not begun until then.
    if (pressed(e, "START") && tapping.currentSong >= 0) startTapping(true);
}

void testApp::guiEventTapping(ofxUIEventArgs& e) {
    if (pressed(e, "PLAYF")) {
        std::lock_guard<std::mutex> lock(runLock);
        const bool playing = player.getIsPlaying();
        if (player.isLoaded()) {
            if (!playing && playsOfCurrentSong < noPlays) {
                setSlider(guiTapping, "%", 0);
                pendingMidiTapMs = 0;
                tappingEntry& entry = tapping.songs[tapping.currentSong];
                entry.transcription.clear();
                entry.transcription2.clear();
                entry.tryNo = playsOfCurrentSong + 1;
                playRequested = true;
            }
        } else {
            std::cout << "sound failed to load" << std::endl;
        }
        // Every press on a silent player counts, so a song that cannot be
        // played can still be passed with NEXTF.
        if (!playing) ++playsOfCurrentSong;
    } else if (pressed(e, "NEXTF")) {
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(runLock);
            // A start requested for the next frame counts as playing: moving on
            // now would start the song on the wrong screen.
            if (player.getIsPlaying() || playRequested || playsOfCurrentSong <= 0) return;
            if (tapping.currentSong == numSounds - 1) {
                tapping.currentSong = numSounds;
                saveTapping(tappingFilePath());
                ended = true;
            } else {
                saveTapping(tappingFilePath());
                ++tapping.currentSong;
                player.loadSound(soundPaths[tapping.songs[tapping.currentSong].songID], false);
                player.setMultiPlay(false);
            }
        }
        if (ended) {
            endRun();
            return;
        }
        showLoginHelp = showDescription = showHighScores = false;
        playsOfCurrentSong = 0;
        setLabel(guiTapping, "SONG ID", songText());
        setSlider(guiTapping, "%", 0);
        setLabel(guiTapping, "PLAY AGAIN", "PLAY");
    } else if (pressed(e, "QUIT")) {
        {
            std::lock_guard<std::mutex> lock(runLock);
            const int cur = tapping.currentSong;
            if (cur >= 0 && cur < static_cast<int>(tapping.songs.size())) {
                // Only the first tap source makes the song count as done.
                if (!tapping.songs[cur].transcription.empty()) {
                    saveTapping(tappingFilePath());
                } else {
                    --tapping.currentSong;
                }
            }
            if (player.getIsPlaying()) player.stop();
            playRequested = false;  // a start asked for just before QUIT is dropped too
        }
        setLabel(guiTapping, "PLAY AGAIN", "PLAY");
        if (tapping.currentSong + 1 < minTaps) {
            // Too few songs for a score: back to the log-in. A file saved
            // earlier stays, so the participant can resume it another time.
            showLoginHelp = showDescription = true;
            showTapInstructions = false;
            releaseButton(guiTapping, "QUIT");
            if (auto* user = find<ofxUIRadio>(guiLogin, "USER")) user->activateToggle("NEW");
            isNewUser = true;
            setLabel(guiLogin, "NAME", "NAME");
            if (guiTapping) guiTapping->disable();
            if (guiLogin) guiLogin->enable();
            {
                std::lock_guard<std::mutex> lock(runLock);
                tapping.reset();
            }
            playsOfCurrentSong = 0;
        } else {
            endRun();
        }
    } else if (pressed(e, "INSTRUCTIONS")) {
        showTapInstructions = !showTapInstructions;
    }
}

void testApp::endRun() {
    if (launchScript) {
        setVisible(guiThanks, "FINISH", false);
        setVisible(guiTapping, "PLEASE WAIT...", true);
        setVisible(guiThanks, "PLEASE WAIT...", true);
        launchAnalysisScript();
        scriptPending = true;
    }
    showLoginHelp = showDescription = showTapInstructions = showHighScores = false;
    if (guiTapping) guiTapping->disable();
    if (guiThanks) guiThanks->enable();
    // The screen went away under the pressed button: its release never comes.
    releaseButton(guiTapping, "NEXTF");
    releaseButton(guiTapping, "QUIT");
    setLabel(guiTapping, "PLAY AGAIN", "PLAY");
    playsOfCurrentSong = 0;
}

void testApp::playbackStep() {
    // Started here rather than in the press handler, as the frame order asks.
    std::lock_guard<std::mutex> lock(runLock);
    if (playRequested) {
        player.play();
        playRequested = false;
    }
}

void testApp::sliderStep() {
    bool playing = false;
    float position = 0;
    {
        std::lock_guard<std::mutex> lock(runLock);
        playing = player.getIsPlaying();
        if (playing) position = player.getPosition();
    }
    auto* progress = find<ofxUISlider>(guiTapping, "%");
    if (playing) {
        if (progress) progress->setValue(std::clamp(100.0f * position, 0.0f, 100.0f));
    } else {
        if (playsOfCurrentSong == 1) setLabel(guiTapping, "PLAY AGAIN", "PLAY AGAIN");
        // A song played to its end, or stopped, shows a full dial.
        if (playsOfCurrentSong > 0 && progress && progress->getScaledValue() > 0) {
            progress->setValue(100);
        }
    }
    if (auto* volume = find<ofxUISlider>(guiTapping, "VOL")) {
        std::lock_guard<std::mutex> lock(runLock);
        player.setVolume(volume->getValue());
    }
}
