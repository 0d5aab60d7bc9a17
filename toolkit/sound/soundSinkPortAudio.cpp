// The PortAudio sink: every player's songs play on one output stream of the
// process, opened on the default output device the first time a song is
// loaded and kept running until the process ends. The stream's callback
// mixes the playing songs with their volumes.
//
// The position of a play is the sample being heard, not the one being
// written: after each buffer the callback publishes which song frame will
// reach the speaker when (the buffer's DAC time, taken from the callback's
// timeInfo as an offset from its currentTime and carried over to the
// monotonic clock), and a reader extrapolates from that anchor with the
// monotonic clock, never past the frames already handed over. Readers thus
// make no PortAudio or ALSA call per query (Pa_GetStreamTime would take the
// PCM's lock on ALSA). The anchor travels through a sequence lock so
// that readers (the main thread, the MIDI thread, once per tap) never make
// the callback wait; the callback itself only ever try-locks the list of
// playing songs and plays silence for one buffer when a player is busy
// starting or stopping.
//
// A device that takes frames faster than real time has no clock to read:
// the callback measures its pace (PaceCheck), and once it is found too fast
// the stream stops and every play is timed by the players themselves.
//
// The stream is closed by the toolkit's end-of-process handler, after the
// application has saved its files, and never waited on for long there.
//
// Limits: one stream format for the whole process (the first song's rate,
// or the device's own); a song at another rate is converted by the player
// before it gets here. A device that disappears mid-song ends the song.
#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "ofAppInternal.h"
#include "ofLog.h"
#include "soundSink.h"

namespace soundsink {

namespace {

void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One playing song as the callback sees it.
struct Voice {
    // Mixer state: touched only with Output::listMutex_ held.
    const float* data = nullptr;
    int channels = 0;
    int64_t frames = 0;
    int64_t cursor = 0;  // frames handed to the device so far
    uint32_t generation = 0;

    std::atomic<float> volume{1.0f};

    // Published by the callback after every buffer; read under seq.
    std::atomic<uint32_t> seq{0};
    std::atomic<uint32_t> anchorGeneration{0};
    std::atomic<double> anchorTime{0};  // monotonic time at which anchorFrame is heard
    std::atomic<int64_t> anchorFrame{0};
    std::atomic<int64_t> handed{0};
    std::atomic<double> endTime{-1};  // when the last frame is heard; < 0 until then
};

struct Anchor {
    uint32_t generation;
    double time;
    int64_t frame;
    int64_t handed;
    double endTime;
};

// A sequence lock without fences: the callback's release stores of the
// fields, read back with acquire loads, order the second reading of seq
// after them, so a torn read always shows as a changed seq.
Anchor readAnchor(const Voice& v) {
    for (;;) {
        const uint32_t before = v.seq.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            Anchor a{v.anchorGeneration.load(std::memory_order_acquire),
                     v.anchorTime.load(std::memory_order_acquire),
                     v.anchorFrame.load(std::memory_order_acquire),
                     v.handed.load(std::memory_order_acquire),
                     v.endTime.load(std::memory_order_acquire)};
            if (v.seq.load(std::memory_order_relaxed) == before) return a;
        }
        std::this_thread::yield();
    }
}

void publishAnchor(Voice& v, double time, int64_t frame, double endTime) {
    const uint32_t s = v.seq.load(std::memory_order_relaxed);
    v.seq.store(s + 1, std::memory_order_relaxed);
    v.anchorGeneration.store(v.generation, std::memory_order_release);
    v.anchorTime.store(time, std::memory_order_release);
    v.anchorFrame.store(frame, std::memory_order_release);
    v.handed.store(v.cursor, std::memory_order_release);
    v.endTime.store(endTime, std::memory_order_release);
    v.seq.store(s + 2, std::memory_order_release);
}

class Output {
public:
    // Never destroyed: exit handlers that run after ours may still stop
    // their players, and those reach the list below.
    static Output& instance() {
        static Output* output = new Output;
        return *output;
    }

    bool ensureOpen(int preferredRate, std::string* whyNot) {
        std::lock_guard<std::mutex> lock(openMutex_);
        if (state_ == State::Untried) state_ = open(preferredRate) ? State::Open : State::Failed;
        if (state_ == State::Open && tooFast()) {
            if (whyNot) *whyNot = paceFault();
            return false;
        }
        if (state_ != State::Open && whyNot) *whyNot = failure_;
        return state_ == State::Open;
    }

    // The device has been found to take frames faster than real time.
    bool tooFast() const { return tooFast_.load(std::memory_order_acquire); }

    std::string paceFault() const {
        char text[160];
        std::snprintf(text, sizeof text, "it took %.2f s of sound in %.3f s",
                      fastTaken_.load(std::memory_order_acquire),
                      fastWindow_.load(std::memory_order_acquire));
        return "the sound output \"" + deviceName_ + "\" does not keep time (" + text + ")";
    }

    int rate() const { return rate_; }

    // (Re)starts the voice at the song's first frame under a new generation.
    uint32_t start(Voice* v, const SampleBuffer& song) {
        std::lock_guard<std::mutex> lock(listMutex_);
        removeLocked(v);
        v->data = song.samples.data();
        v->channels = song.channels;
        v->frames = song.frames;
        v->cursor = 0;
        ++v->generation;
        active_.push_back(v);
        return v->generation;
    }

    void stop(Voice* v) {
        std::lock_guard<std::mutex> lock(listMutex_);
        removeLocked(v);
    }

    // False once the stream is gone or has stopped running.
    bool running() const {
        std::shared_lock<std::shared_mutex> lock(streamMutex_);
        return stream_ && Pa_IsStreamActive(stream_) == 1;
    }

private:
    enum class State { Untried, Open, Failed, Closed };

    bool open(int preferredRate) {
        silenceAlsaErrors();
        PaError err = Pa_Initialize();
        if (err != paNoError) {
            failure_ = std::string("PortAudio: ") + Pa_GetErrorText(err);
            return false;
        }
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (!info || info->maxOutputChannels < 1) {
            failure_ = "no audio output device";
            Pa_Terminate();
            return false;
        }
        deviceName_ = info->name;
        PaStreamParameters params{};
        params.device = device;
        params.channelCount = std::min(2, info->maxOutputChannels);
        params.sampleFormat = paFloat32;
        // The position is corrected for latency, so a roomy buffer costs
        // only start-up delay and buys freedom from drop-outs.
        params.suggestedLatency = info->defaultHighOutputLatency;
        outChannels_ = params.channelCount;

        PaStream* stream = nullptr;
        const double rates[] = {static_cast<double>(preferredRate), info->defaultSampleRate};
        err = paInvalidSampleRate;
        for (double rate : rates) {
            if (rate <= 0) continue;
            rate_ = static_cast<int>(rate);
            err = Pa_OpenStream(&stream, nullptr, &params, rate, paFramesPerBufferUnspecified,
                                paNoFlag, &Output::callback, this);
            if (err == paNoError) break;
        }
        if (err == paNoError) {
            const PaStreamInfo* si = Pa_GetStreamInfo(stream);
            if (si) {
                latency_ = si->outputLatency;
                if (si->sampleRate > 0) rate_ = static_cast<int>(std::lround(si->sampleRate));
            }
            active_.reserve(16);
            pace_ = PaceCheck(rate_, latency_);
            err = Pa_StartStream(stream);
            if (err != paNoError) Pa_CloseStream(stream);
        }
        if (err != paNoError) {
            failure_ = std::string("cannot open \"") + info->name + "\": " + Pa_GetErrorText(err);
            Pa_Terminate();
            return false;
        }
        {
            std::unique_lock<std::shared_mutex> lock(streamMutex_);
            stream_ = stream;
        }
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        char text[200];
        std::snprintf(text, sizeof text, "\" (%s) at %d Hz, output latency %.3f s",
                      api ? api->name : "?", rate_, latency_);
        ofLogNotice() << "ofSoundPlayer: playing on \"" << deviceName_ << text;
        ofRunner::addProcessEndStep(&Output::closeAtProcessEnd);
        return true;
    }

    // Stops and closes the stream at the end of the process. Stopping joins
    // PortAudio's callback thread, which a device or sound server that no
    // longer answers can hold for ever; the application's files are saved
    // by now, so the wait is short and a stream that does not stop is left
    // to the end of the process. PortAudio is not terminated: at this point
    // that would only release what the system releases anyway, and its JACK
    // host API aborts the process there when the JACK server it met at
    // start has gone since.
    static void closeAtProcessEnd() {
        Output& o = instance();
        {
            std::lock_guard<std::mutex> lock(o.openMutex_);
            if (o.state_ != State::Open) return;
            o.state_ = State::Closed;
            o.failure_ = "the sound system has shut down";
        }
        PaStream* stream = nullptr;
        {
            std::unique_lock<std::shared_mutex> lock(o.streamMutex_);
            std::swap(stream, o.stream_);
        }
        if (!stream) return;
        struct Closing {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        };
        auto closing = std::make_shared<Closing>();
        try {
            std::thread([stream, closing] {
                Pa_AbortStream(stream);
                Pa_CloseStream(stream);
                std::lock_guard<std::mutex> lock(closing->mutex);
                closing->done = true;
                closing->cv.notify_all();
            }).detach();
        } catch (const std::exception&) {
            return;  // no thread to spare: the end of the process stops it
        }
        std::unique_lock<std::mutex> lock(closing->mutex);
        if (!closing->cv.wait_for(lock, std::chrono::seconds(closeWaitSeconds),
                                  [&] { return closing->done; })) {
            ofLogWarning() << "ofSoundPlayer: the sound output did not stop within "
                           << closeWaitSeconds << " s; the end of the process stops it";
        }
    }

    static constexpr int closeWaitSeconds = 3;

    void removeLocked(Voice* v) {
        auto it = std::find(active_.begin(), active_.end(), v);
        if (it != active_.end()) active_.erase(it);
        v->data = nullptr;
    }

    static int callback(const void*, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags,
                        void* user) {
        Output* self = static_cast<Output*>(user);
        float* out = static_cast<float*>(output);
        const int oc = self->outChannels_;
        std::fill(out, out + frameCount * static_cast<unsigned long>(oc), 0.0f);

        const double now = monotonicSeconds();
        if (self->pace_.add(now, static_cast<int64_t>(frameCount))) {
            // The players time their plays themselves from now on; stopping
            // the stream keeps the device from spinning a core.
            self->fastTaken_.store(self->pace_.takenSeconds(), std::memory_order_relaxed);
            self->fastWindow_.store(self->pace_.windowSeconds(), std::memory_order_relaxed);
            self->tooFast_.store(true, std::memory_order_release);
            return paComplete;
        }

        std::unique_lock<std::mutex> lock(self->listMutex_, std::try_to_lock);
        if (!lock.owns_lock()) return paContinue;

        // How far ahead of now this buffer will be heard; the stream's
        // reported latency where the host API gives no times.
        double ahead = self->latency_;
        if (timeInfo && timeInfo->outputBufferDacTime > 0 && timeInfo->currentTime > 0) {
            ahead = std::max(0.0, timeInfo->outputBufferDacTime - timeInfo->currentTime);
        }
        const double dac = now + ahead;
        const double rate = self->rate_;

        for (size_t i = 0; i < self->active_.size();) {
            Voice* v = self->active_[i];
            const int64_t first = v->cursor;
            const int64_t count =
                std::min<int64_t>(static_cast<int64_t>(frameCount), v->frames - first);
            const float gain = v->volume.load(std::memory_order_relaxed);
            const int vc = v->channels;
            const float* in = v->data + first * vc;
            for (int64_t f = 0; f < count; ++f, in += vc) {
                float* o = out + f * oc;
                if (oc == 1) {
                    o[0] += gain * (vc == 1 ? in[0] : 0.5f * (in[0] + in[1]));
                } else {
                    o[0] += gain * in[0];
                    o[1] += gain * (vc == 1 ? in[0] : in[1]);
                }
            }
            v->cursor = first + count;
            const bool drained = v->cursor >= v->frames;
            publishAnchor(*v, dac, first, drained ? dac + static_cast<double>(count) / rate : -1.0);
            if (drained) {
                v->data = nullptr;
                self->active_[i] = self->active_.back();
                self->active_.pop_back();
            } else {
                ++i;
            }
        }
        return paContinue;
    }

    std::mutex openMutex_;
    State state_ = State::Untried;
    std::string failure_;

    mutable std::shared_mutex streamMutex_;  // the stream's lifetime against readers of its clock
    PaStream* stream_ = nullptr;
    // Fixed before the stream starts.
    int rate_ = 0;
    int outChannels_ = 2;
    double latency_ = 0;

    std::mutex listMutex_;
    std::vector<Voice*> active_;

    std::string deviceName_;  // fixed before the stream starts
    PaceCheck pace_{0, 0};    // the callback's own
    std::atomic<bool> tooFast_{false};
    std::atomic<double> fastTaken_{0};
    std::atomic<double> fastWindow_{0};
};

class DeviceSink : public Sink {
public:
    explicit DeviceSink(Output& output) : output_(output) {}
    ~DeviceSink() override { output_.stop(&voice_); }

    void start(std::shared_ptr<const SampleBuffer> song) override {
        output_.stop(&voice_);
        song_ = std::move(song);
        started_ = false;
        if (!song_ || song_->frames <= 0) return;
        try {
            generation_ = output_.start(&voice_, *song_);
            started_ = true;
        } catch (const std::exception&) {
            // Out of memory growing the list: the song stays silent.
        }
    }
    void stop() override {
        output_.stop(&voice_);
        started_ = false;
    }
    void setVolume(float volume) override {
        voice_.volume.store(volume, std::memory_order_relaxed);
    }

    Progress progress() const override {
        Progress p;
        if (!started_) return p;
        if (output_.tooFast()) {
            p.noClock = true;
            return p;
        }
        const Anchor a = readAnchor(voice_);
        const bool current = a.generation == generation_;
        if (!output_.running()) {
            // No stream any more: what was handed over counts as heard.
            p.ended = true;
            p.heardMicros = song_->frameToMicros(current ? a.handed : 0);
            return p;
        }
        if (!current) return p;  // the first buffer of this play is not written yet
        const double now = monotonicSeconds();
        if (a.endTime >= 0 && now >= a.endTime) {
            p.ended = true;
            p.heardMicros = song_->lengthMicros();
            return p;
        }
        const double heard = static_cast<double>(a.frame) + (now - a.time) * output_.rate();
        const int64_t frame =
            std::clamp<int64_t>(static_cast<int64_t>(std::floor(heard)), 0, a.handed);
        p.heardMicros = song_->frameToMicros(frame);
        return p;
    }
    int sampleRate() const override { return output_.rate(); }
    std::string fault() const override {
        return output_.tooFast() ? output_.paceFault() : std::string();
    }

private:
    Output& output_;
    Voice voice_;
    std::shared_ptr<const SampleBuffer> song_;
    uint32_t generation_ = 0;
    bool started_ = false;
};

}  // namespace

bool PaceCheck::add(double now, int64_t frames) {
    if (tooFast_ || rate_ <= 0) return tooFast_;
    if (!started_) {
        started_ = true;
        windowStart_ = now;
        windowFrames_ = 0;
    }
    windowFrames_ += frames;
    const double taken = static_cast<double>(windowFrames_) / rate_;
    const double elapsed = now - windowStart_;
    const double beyond = taken - buffer_ - 1.5 * elapsed;
    if (beyond > 0.5 || (elapsed >= 1.0 && beyond > 0)) {
        tooFast_ = true;
        taken_ = taken;
        elapsed_ = elapsed;
        return true;
    }
    if (elapsed >= 1.0) {
        windowStart_ = now;
        windowFrames_ = 0;
    }
    return false;
}

void silenceAlsaErrors() { snd_lib_error_set_handler(&quietAlsaHandler); }

std::unique_ptr<Sink> openDeviceSink(int preferredRate, std::string* whyNot) {
    Output& output = Output::instance();
    if (!output.ensureOpen(preferredRate, whyNot)) return nullptr;
    return std::make_unique<DeviceSink>(output);
}

}  // namespace soundsink
