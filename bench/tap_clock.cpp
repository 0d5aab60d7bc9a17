// The tap clock: how far a recorded tap lies from the song's true position,
// and what a tap and a song load cost.
//
// A real kiosk runs headless on the silent sink, whose position follows the
// headless clock, so the true position of every tap is known exactly: the
// clock time since the frame that started the song. Each iteration moves the
// clock by a random amount (microsecond resolution), taps once (a SPACE key
// press, or a MIDI control change delivered through the MIDI input's
// delivery path with midiChannel and midiNote 0, so each one is a tap), and
// compares the recorded tap with the true position. The counters report the
// error in ms (median, 99th percentile, largest); a tap is whole
// milliseconds, so up to 1 ms of it is the cut to whole ms that the file
// format asks for. err_vs_whole_ms_max compares with the true position cut
// the same way: what the clock path itself adds.
// The time per iteration is the cost of one tap through the kiosk's handler.
//
// LoadFourMinuteSong: decoding a 4-minute 44.1 kHz mono WAV into memory, as
// NEXTF does before the next song can be played.
//
// Run: build-*/bench/bench_tap_clock
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../tests/kiosk/kioskHarness.h"

namespace {

constexpr int kSongMs = 120000;

struct Errors {
    std::vector<double> values;
    double wholeMsMax = 0;  // against the true position cut to whole ms
    void report(benchmark::State& state) {
        if (values.empty()) return;
        std::vector<double> a = values;
        for (double& v : a) v = std::fabs(v);
        std::sort(a.begin(), a.end());
        auto at = [&](double q) {
            return a[std::min(a.size() - 1, static_cast<size_t>(q * a.size()))];
        };
        state.counters["err_median_ms"] = at(0.5);
        state.counters["err_p99_ms"] = at(0.99);
        state.counters["err_max_ms"] = a.back();
        state.counters["err_vs_whole_ms_max"] = wholeMsMax;
        state.counters["taps"] = static_cast<double>(a.size());
    }
};

// A kiosk with a participant on the first song, playing.
class PlayingKiosk {
public:
    explicit PlayingKiosk(bool midiTaps) {
        h.settings["noPlays"] = "1000000";
        h.settings["randomFiles"] = "0";
        if (midiTaps) {
            h.settings["midiChannel"] = "0";
            h.settings["midiNote"] = "0";
        }
        h.prepare(2, kSongMs);
        h.start();
        h.app->tapping.userID = 1;
        h.app->tapping.fileStem = "bench1";
        h.app->isNewUser = true;
        h.app->beginRun();
        h.click(h.app->guiInstructions, "START");
        restart();
    }
    // Lets the song end and starts it again; the true position counts from
    // the frame that starts it.
    void restart() {
        h.advance(kSongMs);
        h.frame();
        h.click(h.app->guiTapping, "PLAYF");
        h.frame();
        startUs = ofGetElapsedTimeMicros();
        std::lock_guard<std::mutex> lock(h.app->runLock);
        h.app->tapping.songs[0].transcription.clear();
    }
    double truePositionMs() const { return (ofGetElapsedTimeMicros() - startUs) / 1000.0; }
    int lastTap() {
        std::lock_guard<std::mutex> lock(h.app->runLock);
        const auto& t = h.app->tapping.songs[0].transcription;
        return t.empty() ? -1 : t.back();
    }

    kt::KioskHarness h;
    uint64_t startUs = 0;
};

template <class Tap>
void measureTaps(benchmark::State& state, bool midiTaps, Tap tap) {
    PlayingKiosk kiosk(midiTaps);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> stepUs(1, 50000);
    Errors errors;
    errors.values.reserve(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        if (kiosk.truePositionMs() > kSongMs - 1000) kiosk.restart();
        kiosk.h.app->tapping.songs[0].transcription.clear();
        ofHeadless::advanceMicros(static_cast<uint64_t>(stepUs(random)));
        const double truth = kiosk.truePositionMs();
        state.ResumeTiming();

        tap(kiosk);

        state.PauseTiming();
        const int recorded = kiosk.lastTap();
        if (recorded < 0) {
            state.SkipWithError("no tap recorded");
            break;
        }
        errors.values.push_back(recorded - truth);
        errors.wholeMsMax = std::max(errors.wholeMsMax, std::fabs(recorded - std::floor(truth)));
        state.ResumeTiming();
    }
    errors.report(state);
}

void KeyTap(benchmark::State& state) {
    measureTaps(state, false, [](PlayingKiosk&) { ofHeadless::keyPressed(' '); });
}
BENCHMARK(KeyTap);

void MidiTap(benchmark::State& state) {
    const std::vector<unsigned char> controlChange{0xB9, 16, 127};
    measureTaps(state, true,
                [&](PlayingKiosk& k) { k.h.app->midiIn.injectMessage(controlChange); });
}
BENCHMARK(MidiTap);

void LoadFourMinuteSong(benchmark::State& state) {
    ofSoundSystem::forceSilentSink(true);
    kt::TempWorkDir dir;
    kt::writeWav(dir.path() + "/data/four-minutes.wav", 4 * 60 * 1000);
    ofSoundPlayer player;
    for (auto _ : state) {
        if (!player.loadSound("four-minutes.wav", false)) {
            state.SkipWithError("the song did not load");
            break;
        }
    }
    state.counters["length_ms"] = player.getLengthMS();
}
BENCHMARK(LoadFourMinuteSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
