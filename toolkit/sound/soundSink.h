// Inside the sound module (not for the application): the decoded song and
// the two places a song can play to. The PortAudio sink plays on the one
// shared output stream of the process; the silent sink has no device and
// advances with the elapsed-time clock. A player holds one sink per loaded
// song and calls it under its own lock, so a sink need not guard its own
// main-side state; what the audio callback shares is guarded inside.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace soundsink {

// Interleaved float frames at one sample rate.
struct SampleBuffer {
    std::vector<float> samples;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;

    // Song time in microseconds of a frame index.
    int64_t frameToMicros(int64_t frame) const {
        return sampleRate > 0 ? frame * 1000000 / sampleRate : 0;
    }
    int64_t lengthMicros() const { return frameToMicros(frames); }
};

// How far a play has got: the song time of the sample being heard, and
// whether the last sample has been heard.
struct Progress {
    int64_t heardMicros = 0;
    bool ended = false;
};

class Sink {
public:
    virtual ~Sink() = default;
    // Plays the song from its first frame, replacing what played before.
    virtual void start(std::shared_ptr<const SampleBuffer> song) = 0;
    virtual void stop() = 0;
    virtual void setVolume(float volume) = 0;
    virtual Progress progress() const = 0;
    // The rate the sink wants songs at; 0 when any rate will do.
    virtual int sampleRate() const = 0;
};

// A sink on the process's output stream. The first call opens the default
// output device (preferring the given rate); when that fails every call
// returns null and *whyNot says why.
std::unique_ptr<Sink> openDeviceSink(int preferredRate, std::string* whyNot);

std::unique_ptr<Sink> makeSilentSink();

// Keeps ALSA's own error printing off the console (used before any ALSA
// client starts).
void silenceAlsaErrors();

}  // namespace soundsink
