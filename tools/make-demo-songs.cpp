// make-demo-songs: writes the demo kiosk's songs, short drum patterns at
// different tempos and metres, as 44.1 kHz 16-bit WAV files into the folder
// given as the only argument (created when missing).
//
// The build runs it every time, so a song that is already there is left
// alone, and a new one is written under a temporary name and renamed, so an
// interrupted build never leaves half a song that a later run would keep.
// The noise comes from a fixed generator: every machine gets the same bytes.
//
// Usage: make-demo-songs <folder>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Drum voices on a grid of steps (one step = a sixteenth note, or an eighth
// triplet for the shuffle): 'k' kick, 's' snare, 'h' closed hi-hat,
// 'o' open hi-hat, '.' rest. The bass plays one note per beat.
struct Song {
    const char* file;
    double bpm;
    int stepsPerBeat;
    int seconds;
    const char* kick;
    const char* snare;
    const char* hat;
    std::vector<double> bass;  // Hz per beat, repeating; 0 for none
};

class Noise {
public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
    }

private:
    uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

void addKick(std::vector<float>& out, size_t at, double gain) {
    double phase = 0;
    for (size_t i = 0; i < kRate * 0.35 && at + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double freq = 45 + 110 * std::exp(-t * 30);
        phase += 2 * kPi * freq / kRate;
        out[at + i] += static_cast<float>(gain * std::sin(phase) * std::exp(-t * 9));
    }
}

void addSnare(std::vector<float>& out, size_t at, double gain, Noise& noise) {
    for (size_t i = 0; i < kRate * 0.22 && at + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = std::sin(2 * kPi * 190 * t) * std::exp(-t * 25);
        const double rattle = noise.next() * std::exp(-t * 18);
        out[at + i] += static_cast<float>(gain * (0.45 * body + 0.55 * rattle));
    }
}

void addHat(std::vector<float>& out, size_t at, double gain, double decay, Noise& noise) {
    // Differences of white noise: a crude high-pass that leaves the hiss.
    double last = 0;
    for (size_t i = 0; i < kRate * 0.3 && at + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = noise.next();
        out[at + i] += static_cast<float>(gain * (n - last) * 0.5 * std::exp(-t * decay));
        last = n;
    }
}

void addBass(std::vector<float>& out, size_t at, size_t length, double freq, double gain) {
    for (size_t i = 0; i < length && at + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::min(1.0, t * 200) * std::exp(-t * 3);
        out[at + i] += static_cast<float>(gain * env * std::sin(2 * kPi * freq * t));
    }
}

std::vector<float> render(const Song& s) {
    std::vector<float> out(static_cast<size_t>(s.seconds) * kRate, 0.0f);
    Noise noise;
    const size_t patternSteps = std::string(s.kick).size();
    const double stepSeconds = 60.0 / s.bpm / s.stepsPerBeat;
    const size_t totalSteps = static_cast<size_t>(s.seconds / stepSeconds);
    for (size_t step = 0; step < totalSteps; ++step) {
        const size_t at = static_cast<size_t>(std::llround(step * stepSeconds * kRate));
        const size_t p = step % patternSteps;
        if (s.kick[p] == 'k') addKick(out, at, 0.9);
        if (s.snare[p] == 's') addSnare(out, at, 0.5, noise);
        if (s.hat[p] == 'h') addHat(out, at, 0.25, 60, noise);
        if (s.hat[p] == 'o') addHat(out, at, 0.22, 12, noise);
        if (step % s.stepsPerBeat == 0 && !s.bass.empty()) {
            const size_t beat = step / s.stepsPerBeat;
            const double f = s.bass[beat % s.bass.size()];
            if (f > 0) addBass(out, at, static_cast<size_t>(stepSeconds * s.stepsPerBeat * kRate), f, 0.3);
        }
    }
    // A short fade at the end, and a gentle limit so nothing clips.
    const size_t fade = kRate / 2;
    for (size_t i = 0; i < fade && i < out.size(); ++i) out[out.size() - 1 - i] *= static_cast<float>(i) / fade;
    for (float& v : out) v = static_cast<float>(std::tanh(v * 1.1) * 0.85);
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The temporary name begins with "." so that a kiosk listing the folder
// meanwhile never takes it for a song.
bool write(const std::string& folder, const std::string& name, const std::vector<float>& samples) {
    const std::string path = folder + "/" + name;
    const std::string tmp = folder + "/." + name + ".part";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "make-demo-songs: cannot write %s: %s\n", tmp.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_writef_float(f, samples.data(), n) == n;
    sf_close(f);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "make-demo-songs: cannot finish %s\n", path.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-songs <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0755);
    if (!exists(folder)) {
        std::fprintf(stderr, "make-demo-songs: cannot create %s\n", folder.c_str());
        return 1;
    }

    const double A = 55.0, C = 65.41, D = 73.42, E = 82.41, G = 98.0;
    const std::vector<Song> songs = {
        // A steady rock beat in 4/4.
        {"demo1-rock-96bpm.wav", 96, 4, 30,
         "k.......k.k.....", "....s.......s...", "h.h.h.h.h.h.h.ho", {A, A, C, D}},
        // A shuffle in 4/4: eighth-note triplets, the middle one silent.
        {"demo2-shuffle-120bpm.wav", 120, 3, 24,
         "k.....k.....", "...s.....s..", "h.hh.hh.hh.h", {E, E, G, A}},
        // A waltz: three beats to the bar, the first one strongest.
        {"demo3-waltz-84bpm.wav", 84, 4, 34,
         "k...........", "....s...s...", "h.h.h.h.h.h.", {D, 0, 0, A, 0, 0}},
        // A quick, busy groove with syncopated kicks.
        {"demo4-groove-132bpm.wav", 132, 4, 22,
         "k..k..k...k..k..", "....s.......s..s", "hhhhhhhohhhhhhho", {G, G, E, D}},
    };

    int written = 0;
    for (const Song& s : songs) {
        if (exists(folder + "/" + s.file)) continue;
        if (!write(folder, s.file, render(s))) return 1;
        ++written;
    }
    if (written > 0) std::printf("make-demo-songs: wrote %d song(s) into %s\n", written, folder.c_str());
    return 0;
}
