// Song playback. Files are decoded whole into memory with libsndfile (WAV,
// FLAC, Ogg, MP3) and played through PortAudio. When no output device can be
// opened, or the device turns out to take frames faster than real time (it
// has no clock, as ALSA's null device), the player uses a silent sink
// clocked by ofGetElapsedTimeMicros (the monotonic clock, or the test clock
// under the headless backend): songs still play, end and give positions.
// One log line says so. The device is closed at the end of the process,
// after the application's exit handler.
//
// The position is the tap clock: it is the position of the sample being
// heard (frames handed to the device minus the device's output latency,
// interpolated between callbacks from the stream clock), not of the buffer
// being filled.
//
// Thread-safe: every operation may be called from any thread.
#pragma once
#include <memory>
#include <string>

class ofSoundPlayer {
public:
    ofSoundPlayer();
    ~ofSoundPlayer();
    ofSoundPlayer(const ofSoundPlayer&) = delete;
    ofSoundPlayer& operator=(const ofSoundPlayer&) = delete;

    // Path through ofToDataPath. Replaces (and stops) the loaded song. A file
    // that cannot be decoded leaves the player unloaded and logs an error.
    // The song is always decoded whole; stream is accepted and ignored.
    bool loadSound(const std::string& path, bool stream = false);
    void unloadSound();
    void setMultiPlay(bool multiPlay);
    void play();  // from the start
    void stop();
    void setVolume(float volume);  // 0..1
    float getVolume() const;
    bool isLoaded() const;
    bool getIsPlaying() const;  // false again once the song has ended
    // The position stays at the end once the song has ended, and is 0 after
    // stop() and before play().
    float getPosition() const;  // 0..1
    int getPositionMS() const;
    int getLengthMS() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Per-frame housekeeping of the sound system (called from draw).
void ofSoundUpdate();

namespace ofSoundSystem {
// True when the players run on the silent sink (no output device).
bool usingSilentSink();
// Forces the silent sink for every song loaded from now on, by any player
// (tests and benchmarks; also the environment variable KIOSK_SILENT_AUDIO=1).
void forceSilentSink(bool silent);
}  // namespace ofSoundSystem
