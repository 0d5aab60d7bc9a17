// The kiosk's records: one song of a participant's run, the run itself, and
// one row of the high-score table.
#pragma once
#include <cmath>
#include <string>
#include <vector>

// One position of a run.
struct tappingEntry {
    int songID = 0;  // index into the sound-folder listing
    int tryNo = 0;   // which play produced the tap lists, from 1; 0 = none
    std::vector<int> transcription;   // first tap source, ms
    std::vector<int> transcription2;  // second tap source, ms
};

// The run of the participant who is logged in. Either empty (fileStem "",
// userID -1, currentSong -1, no songs) or holding a participant with one
// entry per song.
struct tappingRecord {
    std::string fileStem;  // the user ID
    int userID = 0;
    int currentSong = 0;  // -1: no run; numSounds: every song done
    std::vector<tappingEntry> songs;

    void releaseSongs() { std::vector<tappingEntry>().swap(songs); }
    void reset() {
        fileStem.clear();
        userID = -1;
        currentSong = -1;
        releaseSongs();
    }
};

// One row of the high-score table, keyed by the numeric user id.
struct scoreEntry {
    int id = 0;
    std::string name;
    float score = 0;
    int noTapped = 0;
};

// A score read from a file as the table holds it: in single precision, and 0
// (as for text that is no number) when it has no finite value there, such as
// 1e39 or 1e400. An infinite score would show as "inf" and be written to
// scores.xml as text that reads back as 0 after a restart.
inline float scoreAsStored(double value) {
    const float score = static_cast<float>(value);
    return std::isfinite(score) ? score : 0.0f;
}
