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
// whether the last sample has been heard. noClock: the sink has found that
// its device does not keep time, so neither value means anything; the
// player must time the play itself (Sink::fault says why).
struct Progress {
    int64_t heardMicros = 0;
    bool ended = false;
    bool noClock = false;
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
    // Why the sink's device stopped keeping time; empty while it keeps it.
    virtual std::string fault() const { return std::string(); }
};

// Tells an output whose device takes frames faster than real time: a
// device without a clock of its own (ALSA's null device, a file) has its
// callbacks run back to back, so songs would end in milliseconds. Fed after
// every buffer with the monotonic time and the buffer's frames, it judges
// one window of at least a second at a time: too fast when the window took
// more than 1.5 times its length in sound, beyond what the device's buffer
// may take at once (it fills up at the start and after a stall). Evidence
// of more than half a second of sound beyond that limit is enough at any
// moment. Windows keep the slow drift of a real device's clock against
// the monotonic clock from adding up over days of running.
class PaceCheck {
public:
    PaceCheck(int rate, double bufferSeconds) : rate_(rate), buffer_(bufferSeconds) {}
    // True once the output has been found too fast; it stays so.
    bool add(double now, int64_t frames);
    bool tooFast() const { return tooFast_; }
    // The evidence of a window found too fast: the sound it took and the
    // time it took it in, in seconds.
    double takenSeconds() const { return taken_; }
    double windowSeconds() const { return elapsed_; }

private:
    int rate_;
    double buffer_;
    bool started_ = false;
    bool tooFast_ = false;
    double windowStart_ = 0;
    int64_t windowFrames_ = 0;
    double taken_ = 0;
    double elapsed_ = 0;
};

// A sink on the process's output stream. The first call opens the default
// output device (preferring the given rate) and says so on the log; when
// that fails, or once the device has been found not to keep time, every
// call returns null and *whyNot says why.
std::unique_ptr<Sink> openDeviceSink(int preferredRate, std::string* whyNot);

std::unique_ptr<Sink> makeSilentSink();
// A silent sink already playing the song since the given reading of
// ofGetElapsedTimeMicros: takes over a play whose device lost its clock.
std::unique_ptr<Sink> makeSilentSinkPlayingSince(std::shared_ptr<const SampleBuffer> song,
                                                 uint64_t startMicros);

// Keeps ALSA's own error printing off the console (used before any ALSA
// client starts).
void silenceAlsaErrors();

}  // namespace soundsink
