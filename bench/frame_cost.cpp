// What a frame of the kiosk costs, and whether the frame-rate limit holds.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_frame_cost
//
// - LoginFrame: the real kiosk in a FreeGLUT window (so an X display is
//   needed; Xvfb renders through Mesa's software rasteriser), log-in screen,
//   640 x 480 window and full screen at the display's size. Each frame's cost
//   is update() with the screens' update plus draw() with the screens' draw,
//   finished with glFinish so that the rendering is really done; the wait
//   that paces the loop is not counted. Counters: median and 90th percentile
//   in ms. Target: median under 1 ms at 640 x 480, so that fps 1000 holds.
// - LoginFrameWithTable/rows: the same full-screen log-in frame with the
//   high-score table shown (as after a SCORES press) for a data/scores.xml of
//   that many rows. Only the rows above the window's bottom are drawn, so
//   10,000 rows should cost about what 10 do.
// - FrameRate: the same kiosk at fps 60 and 1000 for three seconds; counter
//   "achieved" is frames per second as counted by the kiosk's update().
// - ExitCodeCheck / HeadlessFrame: the exit-code test after each new key, and
//   a whole headless frame, for a new kiosk and for one that has been typed a
//   million keys; NaiveFullSearch is the search over every key ever typed
//   that the check avoids.
//
// The window runs never return to the runner's caller, so each runs in a
// child process that reports its measurements through a pipe.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ofAppRunner.h"
#include "ofHeadless.h"
#include "ofSoundPlayer.h"
#include "testApp.h"
#include "testSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double nowNs() { return std::chrono::duration<double, std::nano>(Clock::now().time_since_epoch()).count(); }

// A high-score file of `rows` participants with made-up IDs and scores.
std::string scoresXml(int rows) {
    std::string xml = "<scores>\n";
    xml.reserve(static_cast<size_t>(rows) * 120);
    for (int i = 0; i < rows; ++i) {
        xml +=
            "    <user>\n        <id>" + std::to_string(i) + "</id>\n        <name>" +
            std::string{static_cast<char>('a' + i % 26), static_cast<char>('a' + (i / 26) % 26)} +
            std::to_string(i / 676 + 1) + "</name>\n        <score>" +
            std::to_string((i * 37) % 1000 / 1000.0) + "</score>\n        <noTapped>" +
            std::to_string(i % 10) + "</noTapped>\n    </user>\n";
    }
    return xml + "</scores>\n";
}

// A working folder with the demo texts and picture, three short songs and
// settings for a quiet server kiosk; with `scoreRows` >= 0 also a high-score
// table of that many rows.
void prepareFolder(const kt::TempWorkDir& dir, bool fullscreen, int fps, int scoreRows = -1) {
    const std::string src = std::string(KIOSK_SOURCE_DIR) + "/data/";
    for (const char* f : {"description.txt", "instructions.txt", "screen.png"}) {
        if (kt::fileExists(src + f)) kt::writeFile(dir.path() + "/data/" + f, kt::readFile(src + f));
    }
    std::string xml = "<settings><verbose>0</verbose><fullscreen>" + std::to_string(fullscreen ? 1 : 0) +
                      "</fullscreen><fps>" + std::to_string(fps) +
                      "</fps><isClient>0</isClient><tcpPort>0</tcpPort><launchScript>1</launchScript></settings>";
    dir.write("data/settings.xml", xml);
    kt::writeSongs(dir.path() + "/data/sounds", 3, 1000);
    if (scoreRows >= 0) dir.write("data/scores.xml", scoresXml(scoreRows));
}

// The kiosk with a stopwatch: measures frames after a warm-up and writes
// them (as doubles, ns) to the pipe, then leaves without the exit handler.
class MeasuredKiosk : public testApp {
public:
    MeasuredKiosk(int fd, int warmup, int frames, double seconds, int wantWidth, bool showTable)
        : fd_(fd),
          warmup_(warmup),
          frames_(frames),
          seconds_(seconds),
          wantWidth_(wantWidth),
          showTable_(showTable) {}

    void setup() override {
        testApp::setup();
        // What a SCORES press does: the texts rebuilt, the table switched on.
        if (showTable_) {
            buildHighscoreText();
            showHighScores = true;
        }
        // Added after the screens, so these run after the screens' own work.
        ofAddListener(ofEvents().draw, this, &MeasuredKiosk::afterDraw);
        ofAddListener(ofEvents().update, this, &MeasuredKiosk::afterUpdate);
    }
    void update() override {
        updateStart_ = nowNs();
        testApp::update();
    }
    void draw() override {
        drawStart_ = nowNs();
        testApp::draw();
    }

private:
    void afterDraw(ofEventArgs&) {
        glFinish();
        drawNs_ = nowNs() - drawStart_;
    }
    void afterUpdate(ofEventArgs&) {
        const double updateNs = nowNs() - updateStart_;
        if (drawNs_ < 0) return;  // the first update comes before any draw
        const double frameNs = drawNs_ + updateNs;
        drawNs_ = -1;
        // Wait for the window to reach its size (full screen comes late).
        if (ofGetWidth() != wantWidth_) {
            if (++notYet_ > 5000) finish({-1});
            return;
        }
        if (warmup_ > 0) {
            --warmup_;
            return;
        }
        if (startNs_ == 0) startNs_ = nowNs();
        samples_.push_back(frameNs);
        const bool enoughFrames = frames_ > 0 && static_cast<int>(samples_.size()) >= frames_;
        const bool enoughTime = seconds_ > 0 && nowNs() - startNs_ >= seconds_ * 1e9;
        if (enoughFrames || enoughTime) {
            // For a timed run: the frames counted and the wall time they took.
            if (seconds_ > 0) samples_ = {static_cast<double>(samples_.size()), nowNs() - startNs_};
            finish(samples_);
        }
    }
    void finish(const std::vector<double>& out) {
        const size_t n = out.size();
        if (write(fd_, &n, sizeof n) < 0 || write(fd_, out.data(), n * sizeof(double)) < 0) std::_Exit(3);
        std::_Exit(0);
    }

    int fd_, warmup_, frames_;
    double seconds_;
    int wantWidth_;
    bool showTable_;
    int notYet_ = 0;
    double updateStart_ = 0, drawStart_ = 0, drawNs_ = -1, startNs_ = 0;
    std::vector<double> samples_;
};

int displayWidth() {
    // The display's width as the window backend will see it in full screen:
    // asked of a throwaway child so that this process never opens X.
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        FILE* p = popen("xdpyinfo 2>/dev/null | sed -n 's/.*dimensions: *\\([0-9]*\\)x.*/\\1/p'", "r");
        int w = 0;
        if (p && std::fscanf(p, "%d", &w) != 1) w = 0;
        if (p) pclose(p);
        if (write(fds[1], &w, sizeof w) < 0) std::_Exit(1);
        std::_Exit(0);
    }
    close(fds[1]);
    int w = 0;
    if (read(fds[0], &w, sizeof w) != sizeof w) w = 0;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return w;
}

// Runs the real kiosk in a window in a child; returns what it measured, or
// an empty vector (with the reason in `error`).
std::vector<double> runWindowKiosk(bool fullscreen, int fps, int warmup, int frames, double seconds,
                                   std::string& error, int scoreRows = -1) {
    if (!std::getenv("DISPLAY")) {
        error = "no X display: run under xvfb-run";
        return {};
    }
    const int wantWidth = fullscreen ? displayWidth() : 640;
    if (wantWidth <= 0) {
        error = "cannot read the display's size";
        return {};
    }
    kt::TempWorkDir dir;
    prepareFolder(dir, fullscreen, fps, scoreRows);
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe";
        return {};
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Quiet: the toolkit's notices would drown the benchmark's table.
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) std::_Exit(4);
        ofSoundSystem::forceSilentSink(true);
        ofSetupOpenGL(640, 480, OF_WINDOW);
        ofRunApp(new MeasuredKiosk(fds[1], warmup, frames, seconds, wantWidth, scoreRows >= 0));
        std::_Exit(5);
    }
    close(fds[1]);
    size_t n = 0;
    std::vector<double> out;
    if (read(fds[0], &n, sizeof n) == sizeof n && n < 10000000) {
        out.resize(n);
        size_t got = 0;
        while (got < n * sizeof(double)) {
            const ssize_t r = read(fds[0], reinterpret_cast<char*>(out.data()) + got, n * sizeof(double) - got);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        if (got != n * sizeof(double)) out.clear();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out.empty() || (out.size() == 1 && out[0] < 0)) {
        error = "the kiosk in the window measured nothing (status " + std::to_string(status) + ")";
        return {};
    }
    return out;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void BM_LoginFrame(benchmark::State& state) {
    const bool fullscreen = state.range(0) != 0;
    std::string error;
    const std::vector<double> frames = runWindowKiosk(fullscreen, 1000, 200, 2000, 0, error);
    if (frames.empty()) {
        state.SkipWithError(error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(frames[i++ % frames.size()] / 1e9);
    }
    state.counters["median_ms"] = percentile(frames, 0.5) / 1e6;
    state.counters["p90_ms"] = percentile(frames, 0.9) / 1e6;
    state.SetLabel(fullscreen ? "full screen" : "640x480 window");
}
BENCHMARK(BM_LoginFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_LoginFrameWithTable(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::string error;
    const std::vector<double> frames = runWindowKiosk(true, 1000, 200, 1000, 0, error, rows);
    if (frames.empty()) {
        state.SkipWithError(error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(frames[i++ % frames.size()] / 1e9);
    }
    state.counters["median_ms"] = percentile(frames, 0.5) / 1e6;
    state.counters["p90_ms"] = percentile(frames, 0.9) / 1e6;
    state.counters["rows"] = rows;
    state.SetLabel("full screen, high scores shown");
}
BENCHMARK(BM_LoginFrameWithTable)
    ->Arg(10)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

void BM_FrameRate(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    std::string error;
    const std::vector<double> r = runWindowKiosk(false, fps, 50, 0, 3.0, error);
    if (r.size() != 2) {
        state.SkipWithError(error.empty() ? "bad measurement" : error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) state.SetIterationTime(r[1] / 1e9);
    state.counters["target"] = fps;
    state.counters["achieved"] = r[0] / (r[1] / 1e9);
}
BENCHMARK(BM_FrameRate)->Arg(60)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A headless kiosk for the exit-code measurements, typed `keys` keys first
// (letters that never spell the code).
struct HeadlessKiosk {
    kt::TempWorkDir dir;
    testApp* app = nullptr;
    explicit HeadlessKiosk(long keys) {
        ofSoundSystem::forceSilentSink(true);
        prepareFolder(dir, false, 1000);
        ofHeadless::setup(640, 480);
        app = new testApp();
        ofHeadless::runApp(app);
        for (long i = 0; i < keys; ++i) ofHeadless::keyPressed('a' + static_cast<int>(i % 3));
        ofHeadless::frame();  // the check has seen them all once
    }
    ~HeadlessKiosk() {
        // The exit handler writes its tables into the temporary folder.
        ofHeadless::shutdown();
    }
};

void BM_ExitCodeCheck(benchmark::State& state) {
    HeadlessKiosk k(state.range(0));
    for (auto _ : state) {
        k.app->typedKeys.push_back('b');  // one key per frame
        benchmark::DoNotOptimize(k.app->exitCodeTyped());
    }
    state.SetLabel(std::to_string(k.app->typedKeys.size()) + " keys typed at the end");
}
BENCHMARK(BM_ExitCodeCheck)->Arg(0)->Arg(1000000);

void BM_NaiveFullSearch(benchmark::State& state) {
    HeadlessKiosk k(state.range(0));
    for (auto _ : state) {
        k.app->typedKeys.push_back('b');
        benchmark::DoNotOptimize(ofIsStringInString(k.app->typedKeys, k.app->passToExit));
    }
}
BENCHMARK(BM_NaiveFullSearch)->Arg(0)->Arg(1000000);

void BM_HeadlessFrame(benchmark::State& state) {
    HeadlessKiosk k(state.range(0));
    for (auto _ : state) {
        ofHeadless::keyPressed('c');
        ofHeadless::frame();
    }
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
