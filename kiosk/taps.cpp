// Tap capture: SPACE and TAB on the keyboard (main thread) and a MIDI pad
// (the MIDI driver's thread). A tap is the player's position in milliseconds
// when the event is handled, appended to the current song's tap lists.
//
// Both sides meet in the current entry and the player, so each holds runLock
// for its whole tap: the MIDI handler from its playing test to its end, the
// key handler around the two tap keys. The lock is never held while the MIDI
// port opens or closes, since closing waits for the driver's thread.
#include "testApp.h"

namespace {

// The current entry, or null when the run has none. The player can be
// playing without one: a PLAYF press followed by NEXTF on the last song or
// by QUIT, before the next frame, leaves the start request standing while
// the run moves past its entries. A tap then has nowhere to go.
tappingEntry* currentEntry(tappingRecord& run) {
    const int cur = run.currentSong;
    if (cur < 0 || cur >= static_cast<int>(run.songs.size())) return nullptr;
    return &run.songs[cur];
}

}  // namespace

void testApp::keyPressed(int key) {
    typedKeys += static_cast<char>(key & 0xff);
    // The whole code is compared: a special key (code + 256) never taps.
    if (key != 9 && key != 32) return;
    std::lock_guard<std::mutex> lock(runLock);
    const bool enabled = key == 9 ? tapWithTab : tapWithSpace;
    if (!enabled || !player.getIsPlaying()) return;
    const int position = player.getPositionMS();
    if (tappingEntry* entry = currentEntry(tapping)) {
        (key == 9 ? entry->transcription2 : entry->transcription).push_back(position);
    }
}

void testApp::newMidiMessage(ofxMidiMessage& message) {
    lastMidiMessage = message;
    std::lock_guard<std::mutex> lock(runLock);
    if (!player.getIsPlaying()) return;
    const bool noteMode = midiChannel != 0 && midiNote != 0;
    if (lastMidiMessage.status == 176) {
        if (midiChannel != 0 || midiNote != 0) {
            // The pad's control change marks the moment; the note that
            // follows says which list it belongs to.
            pendingMidiTapMs = player.getPositionMS();
        } else {
            const int position = player.getPositionMS();
            if (tappingEntry* entry = currentEntry(tapping))
                entry->transcription.push_back(position);
            return;
        }
    }
    // Position 0 doubles as "no stamp": a control change at the very start
    // of the song files nothing.
    if (noteMode && pendingMidiTapMs != 0 && lastMidiMessage.pitch != 0) {
        tappingEntry* entry = currentEntry(tapping);
        if (entry && lastMidiMessage.pitch == midiNote) {
            entry->transcription.push_back(pendingMidiTapMs);
        } else if (entry && lastMidiMessage.pitch == midiNote2) {
            entry->transcription2.push_back(pendingMidiTapMs);
        }
        pendingMidiTapMs = 0;
    }
}

void testApp::openMidiInput() {
    if (verbose) midiIn.listPorts();
    midiIn.openPort(static_cast<unsigned int>(midiPort));
    // Nothing is filtered: clock, sensing and sysex arrive and tap nothing.
    midiIn.ignoreTypes(false, false, false);
    midiIn.addListener(this);
}

void testApp::closeMidiInput() {
    midiIn.closePort();
    midiIn.removeListener(this);
}
