// The silent sink: a song "plays" with no device at all, its position
// following ofGetElapsedTimeMicros from the moment play() was called. Used
// where no output device opens (CI, a kiosk without speakers) and wherever
// the silent sink is forced, and for the rest of a play whose device was
// found not to keep time. Under the headless backend the clock moves
// only when the test advances it, so positions are exact and repeatable.
#include "ofUtils.h"
#include "soundSink.h"

namespace soundsink {
namespace {

class SilentSink : public Sink {
public:
    void start(std::shared_ptr<const SampleBuffer> song) override {
        startAt(song, ofGetElapsedTimeMicros());
    }
    void startAt(const std::shared_ptr<const SampleBuffer>& song, uint64_t startMicros) {
        lengthMicros_ = song ? song->lengthMicros() : 0;
        startMicros_ = startMicros;
        started_ = true;
    }
    void stop() override { started_ = false; }
    void setVolume(float) override {}
    Progress progress() const override {
        Progress p;
        if (!started_) return p;
        const uint64_t now = ofGetElapsedTimeMicros();
        // The clock is monotonic, but a test backend may be reset under us.
        const int64_t elapsed = now > startMicros_ ? static_cast<int64_t>(now - startMicros_) : 0;
        p.ended = elapsed >= lengthMicros_;
        p.heardMicros = p.ended ? lengthMicros_ : elapsed;
        return p;
    }
    int sampleRate() const override { return 0; }

private:
    bool started_ = false;
    uint64_t startMicros_ = 0;
    int64_t lengthMicros_ = 0;
};

}  // namespace

std::unique_ptr<Sink> makeSilentSink() { return std::make_unique<SilentSink>(); }

std::unique_ptr<Sink> makeSilentSinkPlayingSince(std::shared_ptr<const SampleBuffer> song,
                                                 uint64_t startMicros) {
    auto sink = std::make_unique<SilentSink>();
    sink->startAt(song, startMicros);
    return sink;
}

}  // namespace soundsink
