// The song player: decodes a whole file with libsndfile, hands it to a sink
// (the shared PortAudio stream, or the silent sink when no device opens or
// it is forced) and turns the sink's progress into the playing state and the
// position that taps are stamped with.
//
// Every operation takes the player's own lock; none of them waits for the
// audio callback. Decoding runs outside that lock, so the player itself
// holds up no other thread while a song loads. A lock that the caller holds
// stays held for the whole decode, though: the kiosk loads songs under its
// run lock, which its MIDI handler takes too, so a MIDI message that comes
// during a load waits until the load is over. No song plays during a load,
// so that message would not have been a tap.
#include "ofSoundPlayer.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "ofLog.h"
#include "ofUtils.h"
#include "soundSink.h"

using soundsink::SampleBuffer;
using soundsink::Sink;

namespace {

std::atomic<bool> forcedSilent{false};

bool silentByEnvironment() {
    const char* value = std::getenv("KIOSK_SILENT_AUDIO");
    return value && std::strcmp(value, "1") == 0;
}

// Why songs must play silently; empty when a device may be tried.
std::string silentReason() {
    if (forcedSilent.load()) return "silent sink forced by the program";
    if (silentByEnvironment()) return "silent sink forced by KIOSK_SILENT_AUDIO=1";
    return std::string();
}

// Says once per process that songs play without sound, and why.
void reportSilentSink(const std::string& why, bool forced) {
    static std::once_flag once;
    std::call_once(once, [&] {
        ofLog(forced ? OF_LOG_NOTICE : OF_LOG_WARNING,
              "ofSoundPlayer: " + why + "; songs play silently, timed by the elapsed-time clock");
    });
}

std::unique_ptr<Sink> chooseSink(int songRate) {
    std::string why = silentReason();
    const bool forced = !why.empty();
    if (!forced) {
        if (auto device = soundsink::openDeviceSink(songRate, &why)) return device;
    }
    reportSilentSink(why, forced);
    return soundsink::makeSilentSink();
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::shared_ptr<SampleBuffer> decode(const std::string& path, std::string* error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        *error = "no channels or no sample rate";
        return nullptr;
    }
    auto song = std::make_shared<SampleBuffer>();
    song->channels = info.channels;
    song->sampleRate = info.samplerate;
    const size_t channels = static_cast<size_t>(info.channels);
    const sf_count_t chunk = 1 << 16;
    // The frame count is a promise only for some formats (MP3 may be off),
    // so read to the end; reserving one chunk extra keeps the common case
    // free of reallocation.
    if (info.frames > 0)
        song->samples.reserve((static_cast<size_t>(info.frames) + chunk) * channels);
    for (;;) {
        const size_t used = song->samples.size();
        song->samples.resize(used + static_cast<size_t>(chunk) * channels);
        const sf_count_t got = sf_readf_float(file.get(), song->samples.data() + used, chunk);
        song->samples.resize(used + static_cast<size_t>(std::max<sf_count_t>(got, 0)) * channels);
        if (got < chunk) break;
    }
    song->frames = static_cast<int64_t>(song->samples.size() / channels);
    if (song->frames == 0) {
        *error =
            sf_error(file.get()) != SF_ERR_NO_ERROR ? sf_strerror(file.get()) : "no audio frames";
        return nullptr;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        ofLogWarning() << "ofSoundPlayer: \"" << path << "\" is damaged after frame "
                       << song->frames << " (" << sf_strerror(file.get()) << ")";
    }
    return song;
}

// The device runs at one rate for the whole process; the rare song at
// another rate is brought to it by linear interpolation.
std::shared_ptr<SampleBuffer> convertRate(const SampleBuffer& in, int rate) {
    auto out = std::make_shared<SampleBuffer>();
    out->channels = in.channels;
    out->sampleRate = rate;
    out->frames = std::max<int64_t>(1, in.frames * rate / in.sampleRate);
    const size_t ch = static_cast<size_t>(in.channels);
    out->samples.resize(static_cast<size_t>(out->frames) * ch);
    const double step = static_cast<double>(in.sampleRate) / rate;
    for (int64_t i = 0; i < out->frames; ++i) {
        const double pos = static_cast<double>(i) * step;
        const int64_t a = std::min<int64_t>(static_cast<int64_t>(pos), in.frames - 1);
        const int64_t b = std::min<int64_t>(a + 1, in.frames - 1);
        const float frac = static_cast<float>(pos - static_cast<double>(a));
        for (size_t c = 0; c < ch; ++c) {
            const float sa = in.samples[static_cast<size_t>(a) * ch + c];
            const float sb = in.samples[static_cast<size_t>(b) * ch + c];
            out->samples[static_cast<size_t>(i) * ch + c] = sa + (sb - sa) * frac;
        }
    }
    return out;
}

}  // namespace

struct ofSoundPlayer::Impl {
    mutable std::mutex mutex;
    std::shared_ptr<const SampleBuffer> song;
    // Mutable because a query may replace a device that lost its clock.
    mutable std::unique_ptr<Sink> sink;
    float volume = 1.0f;
    bool multiPlay = false;
    // Refreshed by the queries: a play ends when the sink says so, and the
    // position shown never moves back within a play.
    mutable bool playing = false;
    mutable int64_t shownMicros = 0;
    uint64_t playStartMicros = 0;  // ofGetElapsedTimeMicros at play()

    // A device found not to keep time hands the play to the silent sink's
    // clock, counted from the play's start, so the song keeps its length
    // and the taps already taken keep their meaning.
    soundsink::Progress progressLocked() const {
        soundsink::Progress p = sink->progress();
        if (p.noClock) {
            reportSilentSink(sink->fault(), false);
            sink = soundsink::makeSilentSinkPlayingSince(song, playStartMicros);
            sink->setVolume(volume);
            p = sink->progress();
        }
        return p;
    }

    int64_t positionMicrosLocked() const {
        if (!song) return 0;
        if (playing) {
            const soundsink::Progress p = progressLocked();
            const int64_t length = song->lengthMicros();
            if (p.ended) {
                playing = false;
                shownMicros = length;
            } else {
                shownMicros = std::max(shownMicros, std::min(p.heardMicros, length));
            }
        }
        return shownMicros;
    }

    // Takes the song and its sink out so they can be released unlocked
    // (a long song is tens of megabytes).
    void detachLocked(std::shared_ptr<const SampleBuffer>* oldSong,
                      std::unique_ptr<Sink>* oldSink) {
        if (sink) sink->stop();
        *oldSong = std::move(song);
        *oldSink = std::move(sink);
        song.reset();
        sink.reset();
        playing = false;
        shownMicros = 0;
    }
};

ofSoundPlayer::ofSoundPlayer() : impl_(std::make_shared<Impl>()) {}

ofSoundPlayer::~ofSoundPlayer() = default;

bool ofSoundPlayer::loadSound(const std::string& path,
                              bool /*stream: songs are always decoded whole*/) {
    const std::string file = ofToDataPath(path);
    std::shared_ptr<const SampleBuffer> oldSong;
    std::unique_ptr<Sink> oldSink;
    try {
        std::string error;
        std::shared_ptr<SampleBuffer> song = decode(file, &error);
        if (!song) {
            ofLogError() << "ofSoundPlayer: cannot load \"" << file << "\": " << error;
            unloadSound();
            return false;
        }
        std::unique_ptr<Sink> sink = chooseSink(song->sampleRate);
        if (sink->sampleRate() > 0 && sink->sampleRate() != song->sampleRate) {
            song = convertRate(*song, sink->sampleRate());
        }
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->detachLocked(&oldSong, &oldSink);
        sink->setVolume(impl_->volume);
        impl_->song = std::move(song);
        impl_->sink = std::move(sink);
        return true;
    } catch (const std::exception& e) {
        ofLogError() << "ofSoundPlayer: cannot load \"" << file << "\": " << e.what();
        unloadSound();
        return false;
    }
}

void ofSoundPlayer::unloadSound() {
    std::shared_ptr<const SampleBuffer> oldSong;
    std::unique_ptr<Sink> oldSink;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->detachLocked(&oldSong, &oldSink);
}

void ofSoundPlayer::setMultiPlay(bool multiPlay) {
    // Stored only: the kiosk plays one song at a time, and play() always
    // restarts the one song of a player.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->multiPlay = multiPlay;
}

void ofSoundPlayer::play() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->song) return;
    impl_->playStartMicros = ofGetElapsedTimeMicros();
    impl_->sink->start(impl_->song);
    impl_->playing = true;
    impl_->shownMicros = 0;
}

void ofSoundPlayer::stop() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->sink) impl_->sink->stop();
    impl_->playing = false;
    impl_->shownMicros = 0;
}

void ofSoundPlayer::setVolume(float volume) {
    if (!(volume >= 0.0f)) volume = 0.0f;  // also NaN
    volume = std::min(volume, 1.0f);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->volume = volume;
    if (impl_->sink) impl_->sink->setVolume(volume);
}

float ofSoundPlayer::getVolume() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->volume;
}

bool ofSoundPlayer::isLoaded() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->song != nullptr;
}

bool ofSoundPlayer::getIsPlaying() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->positionMicrosLocked();
    return impl_->playing;
}

float ofSoundPlayer::getPosition() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const int64_t position = impl_->positionMicrosLocked();
    const int64_t length = impl_->song ? impl_->song->lengthMicros() : 0;
    return length > 0 ? static_cast<float>(static_cast<double>(position) / length) : 0.0f;
}

int ofSoundPlayer::getPositionMS() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<int>(impl_->positionMicrosLocked() / 1000);
}

int ofSoundPlayer::getLengthMS() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->song ? static_cast<int>(impl_->song->lengthMicros() / 1000) : 0;
}

void ofSoundUpdate() {
    // Nothing to do per frame: the audio callback feeds the device and every
    // query reads the play's progress afresh.
}

namespace ofSoundSystem {

bool usingSilentSink() {
    std::string why = silentReason();
    const bool forced = !why.empty();
    if (!forced && soundsink::openDeviceSink(44100, &why)) return false;
    reportSilentSink(why, forced);
    return true;
}

void forceSilentSink(bool silent) { forcedSilent.store(silent); }

}  // namespace ofSoundSystem
