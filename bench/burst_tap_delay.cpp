// What a participant tapping on the log-in server kiosk feels while client
// kiosks register participants in bursts.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_burst_tap_delay
//
// The real kiosk (isClient 0, fps 1000, a data/users.xml of 10,000 or
// 100,000 users) runs in a FreeGLUT window in a child process, with a
// participant on the tapping screen and a long song playing on the silent
// sink. This process types SPACE into the window through the X server's
// XTest extension, every 10 to 30 ms, and stamps the moment it sends each
// press; the kiosk reports the moment its key handler takes the press (where
// the tap is stamped with the song position). Meanwhile 32 raw TCP peers on
// loopback each send one registration at the same moment, the burst is
// repeated, and each next burst waits for every reply of the last one.
//
// Figures, per table size (all times on the one monotonic clock):
// - tap delay, from the XTest press to the kiosk's key handler, median and
//   99th percentile, without bursts and during bursts;
// - the frame period during bursts (from one update's end to the next: the
//   frame's work plus the wait that paces it), median, p99 and largest, and
//   the frame rate achieved without bursts;
// - a burst's replies: from the first request sent to the last reply read;
// - a log-in on the kiosk's own screen, returning and new: from START to
//   the frame that draws the tapping or instructions screen with the
//   participant current. The clicks and letters of the log-in go through
//   the runner's input dispatch inside the kiosk, the path FreeGLUT's events
//   take; only the taps come through the X server.
//
// Only public behaviour is used: settings and data/users.xml, key presses,
// frames, screens and the current participant, bytes on sockets.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/net/rawPeer.h"
#include "ofAppRunner.h"
#include "ofHeadless.h"
#include "ofSoundPlayer.h"
#include "benchUsers.h"
#include "testApp.h"
#include "testSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

constexpr int kPeers = 32;
constexpr int kBursts = 3;
constexpr int kLogIns = 3;  // of each kind
constexpr int kSongMs = 4 * 60 * 1000;

// ---- the kiosk's reports, child to parent ----------------------------------

enum EventKind : int32_t { kReady, kFrame, kKey, kLogIn };

struct Event {
    int32_t kind;
    int32_t value;  // kReady: port; kKey: key; kLogIn: 1 new, 0 returning
    int64_t t;      // ns on the monotonic clock
    int64_t span;   // kLogIn: ns from START to the screen drawn
};

// The kiosk with probes: reports its frames, its key presses and its
// log-ins, takes commands ('r' returning log-in, 'n' new log-in) from a pipe.
class ProbedKiosk : public testApp {
public:
    ProbedKiosk(int events, int commands) : events_(events), commands_(commands) {}

    void setup() override {
        testApp::setup();
        usersAtStart_ = numUsers;
        // Added after the screens', so it runs once the screens are drawn.
        ofAddListener(ofEvents().draw, this, &ProbedKiosk::afterDraw);
    }

    void keyPressed(int key) override {
        send({kKey, key, nowNs(), 0});
        testApp::keyPressed(key);
    }

    void update() override {
        ++frames_;
        if (frames_ == 3) startSong();
        if (frames_ == 200) send({kReady, tcpServer.getPort(), nowNs(), 0});
        char c = 0;
        if (loginStartNs_ == 0 && read(commands_, &c, 1) == 1) logIn(c == 'n');
        testApp::update();
        send({kFrame, 0, nowNs(), 0});
    }

private:
    void afterDraw(ofEventArgs&) {
        if (loginStartNs_ == 0 || loginRequested || tapping.userID < 0) return;
        ofxUICanvas* next = loginIsNew_ ? guiInstructions : guiTapping;
        if (!next || !next->isEnabled()) return;
        const int64_t t = nowNs();
        send({kLogIn, loginIsNew_ ? 1 : 0, loginStartNs_, t - loginStartNs_});
        loginStartNs_ = 0;
    }

    void click(ofxUICanvas* canvas, const std::string& name) {
        ofxUIWidget* w = canvas ? canvas->getWidget(name) : nullptr;
        if (!w) return;
        ofxUIRectangle* r = w->getRect();
        const int x = static_cast<int>(r->getX() + r->getWidth() / 2);
        const int y = static_cast<int>(r->getY() + r->getHeight() / 2);
        ofHeadless::mousePressed(x, y);
        ofHeadless::mouseReleased(x, y);
    }

    // A participant on the tapping screen with the first song playing.
    void startSong() {
        tapping.userID = 1;
        tapping.fileStem = "bench1";
        isNewUser = true;
        beginRun();
        click(guiInstructions, "START");
        click(guiTapping, "PLAYF");
    }

    // Back to the log-in screen, then a participant types and presses START.
    void logIn(bool newUser) {
        {
            std::lock_guard<std::mutex> lock(runLock);
            player.stop();
        }
        tapping.reset();
        guiInstructions->disable();
        guiTapping->disable();
        guiThanks->disable();
        guiLogin->enable();
        click(guiLogin, newUser ? "NEW" : "EXISTING");
        click(guiLogin, "ID");
        const std::string text = newUser ? "newcomer" : benchUserId(usersAtStart_ - 1);
        for (char ch : text) ofHeadless::keyPressed(ch);
        loginIsNew_ = newUser;
        loginStartNs_ = nowNs();
        click(guiLogin, "START");
    }

    void send(const Event& e) {
        if (write(events_, &e, sizeof e) != sizeof e) std::_Exit(3);
    }

    int events_, commands_;
    int frames_ = 0;
    int usersAtStart_ = 0;
    bool loginIsNew_ = false;
    int64_t loginStartNs_ = 0;
};

// ---- the parent's side ---------------------------------------------------------

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

double median(const std::vector<double>& v) { return percentile(v, 0.5); }

// Collects the child's events on a thread of its own, so the child never
// waits on a full pipe.
class EventLog {
public:
    explicit EventLog(int fd) : fd_(fd), reader_([this] { run(); }) {}
    ~EventLog() {
        reader_.join();
        close(fd_);
    }
    template <class F>
    auto with(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(events_);
    }
    template <class Cond>
    bool waitFor(Cond cond, int timeoutMs) {
        return rawnet::waitUntil([&] { return with(cond); }, timeoutMs);
    }

private:
    void run() {
        Event e{};
        size_t got = 0;
        char* p = reinterpret_cast<char*>(&e);
        for (;;) {
            const ssize_t n = read(fd_, p + got, sizeof e - got);
            if (n <= 0) return;  // the child is gone
            got += static_cast<size_t>(n);
            if (got < sizeof e) continue;
            got = 0;
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(e);
        }
    }

    int fd_;
    std::mutex mutex_;
    std::vector<Event> events_;
    std::thread reader_;
};

// SPACE typed into the window through XTest, at random moments, while on.
class Presser {
public:
    explicit Presser(Display* dpy) : dpy_(dpy), space_(XKeysymToKeycode(dpy, XK_space)) {}
    ~Presser() { stop(); }

    void start() {
        on_ = true;
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        on_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // Phase of each press: 0 without bursts, 1 during bursts.
    std::atomic<int> phase{0};
    std::vector<std::pair<int64_t, int>> sent;  // read after stop()

private:
    void run() {
        std::mt19937 random(4242);
        std::uniform_int_distribution<int> gapUs(10000, 30000);
        while (on_) {
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
            const int64_t t = nowNs();
            XTestFakeKeyEvent(dpy_, space_, True, CurrentTime);
            XTestFakeKeyEvent(dpy_, space_, False, CurrentTime);
            XFlush(dpy_);
            sent.emplace_back(t, phase.load());
        }
    }

    Display* dpy_;
    KeyCode space_;
    std::atomic<bool> on_{false};
    std::thread thread_;
};

struct Figures {
    double tapQuietMedian = 0, tapQuietP99 = 0, tapBurstMedian = 0, tapBurstP99 = 0;
    double framePeriodMedian = 0, framePeriodP99 = 0, framePeriodMax = 0, quietFps = 0;
    double burstRepliesMedian = 0, burstRepliesMax = 0;
    double logInReturning = 0, logInNew = 0;
    size_t tapsQuiet = 0, tapsBurst = 0;
};

std::map<int, Figures> results;

// One whole run for a table of `users` users; false with the reason.
bool measure(int users, Figures& f, std::string& error) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        error = "no X display: run under xvfb-run";
        return false;
    }
    int ev, er, major, minor;
    if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
        error = "the X server has no XTest";
        XCloseDisplay(dpy);
        return false;
    }

    kt::TempWorkDir dir;
    dir.write("data/settings.xml",
              "<settings><verbose>0</verbose><fullscreen>0</fullscreen><fps>1000</fps>"
              "<isClient>0</isClient><tcpPort>" + std::to_string(rawnet::freePort()) +
                  "</tcpPort><launchScript>0</launchScript>"
              "<randomFiles>0</randomFiles><noPlays>1000</noPlays><tapWithSpace>1</tapWithSpace>"
              "</settings>");
    kt::writeSongs(dir.path() + "/data/sounds", 2, kSongMs);
    dir.write("data/users.xml", benchUsersXml(users));

    int events[2], commands[2];
    if (pipe(events) != 0 || pipe(commands) != 0) {
        error = "pipe";
        return false;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(events[0]);
        close(commands[1]);
        fcntl(commands[0], F_SETFL, O_NONBLOCK);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) std::_Exit(4);
        ofSoundSystem::forceSilentSink(true);
        ofSetupOpenGL(640, 480, OF_WINDOW);
        ofRunApp(new ProbedKiosk(events[1], commands[0]));
        std::_Exit(5);
    }
    close(events[1]);
    close(commands[0]);
    auto endChild = [&] {
        kill(pid, SIGKILL);  // no exit handler: its save of the table is not measured
        waitpid(pid, nullptr, 0);
        close(commands[1]);
    };
    EventLog log(events[0]);
    int port = 0;
    if (!log.waitFor(
            [&](std::vector<Event>& es) {
                for (const Event& e : es)
                    if (e.kind == kReady) port = e.value;
                return port > 0;
            },
            120000)) {
        error = "the kiosk did not start";
        endChild();
        XCloseDisplay(dpy);
        return false;
    }

    // The pointer over the window, so that its keys go there (no window
    // manager gives focus; the X server's focus follows the pointer).
    XTestFakeMotionEvent(dpy, -1, 320, 240, CurrentTime);
    XFlush(dpy);

    std::vector<rawnet::Socket> peers(kPeers);
    for (auto& p : peers) {
        if (!p.connect(port)) {
            error = "a peer could not connect";
            endChild();
            XCloseDisplay(dpy);
            return false;
        }
    }

    Presser presser(dpy);
    const int64_t quietStart = nowNs();
    presser.start();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int64_t quietEnd = nowNs();
    presser.phase = 1;

    std::vector<double> burstReplies;
    std::vector<std::pair<int64_t, int64_t>> burstSpans;
    const std::string request =
        rawnet::frame("1<&>bu<&>burst participant<&>2014-03-07-09-05-02-046<&>");
    const std::string endMark = std::string("[/TCP]") + '\0';
    for (int b = 0; b < kBursts && error.empty(); ++b) {
        const int64_t start = nowNs();
        for (auto& p : peers) p.sendAll(request);
        std::vector<std::string> got(kPeers);
        int open = kPeers;
        const int64_t giveUp = start + 600LL * 1000000000LL;
        while (open > 0 && nowNs() < giveUp) {
            for (int i = 0; i < kPeers; ++i) {
                if (got[i].find(endMark) != std::string::npos) continue;
                got[i] += peers[i].read(SIZE_MAX, 0);
                if (got[i].find(endMark) != std::string::npos) --open;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const int64_t end = nowNs();
        if (open > 0) error = "a burst's replies did not all come within 600 s";
        burstReplies.push_back((end - start) / 1e6);
        burstSpans.emplace_back(start, end);
        // A pause between bursts; presses in it still meet the backlog of
        // the burst, so they count with the bursts.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    presser.stop();

    // Every press must have reached the kiosk before the log-ins start.
    const size_t pressed = presser.sent.size();
    auto keysSeen = [&](std::vector<Event>& es) {
        size_t n = 0;
        for (const Event& e : es) n += e.kind == kKey && e.value == ' ';
        return n;
    };
    if (error.empty() &&
        !log.waitFor([&](std::vector<Event>& es) { return keysSeen(es) >= pressed; }, 600000))
        error = "the kiosk never took every press";

    for (int i = 0; i < 2 * kLogIns && error.empty(); ++i) {
        const char command = i % 2 ? 'n' : 'r';
        const size_t before = log.with([](std::vector<Event>& es) {
            return std::count_if(es.begin(), es.end(),
                                 [](const Event& e) { return e.kind == kLogIn; });
        });
        if (write(commands[1], &command, 1) != 1) error = "command pipe";
        if (!log.waitFor(
                [&](std::vector<Event>& es) {
                    return static_cast<size_t>(std::count_if(
                               es.begin(), es.end(),
                               [](const Event& e) { return e.kind == kLogIn; })) > before;
                },
                600000))
            error = "a log-in did not complete";
    }
    endChild();
    XCloseDisplay(dpy);
    if (!error.empty()) return false;

    // Taps: the i-th press sent is the i-th SPACE the kiosk took.
    std::vector<double> quiet, burst, periodsBurst;
    std::vector<double> logInNew, logInReturning;
    int64_t lastFrame = 0;
    size_t framesQuiet = 0;
    log.with([&](std::vector<Event>& es) {
        size_t k = 0;
        for (const Event& e : es) {
            if (e.kind == kKey && e.value == ' ' && k < presser.sent.size()) {
                const double delayMs = (e.t - presser.sent[k].first) / 1e6;
                (presser.sent[k].second ? burst : quiet).push_back(delayMs);
                ++k;
            } else if (e.kind == kFrame) {
                if (e.t >= quietStart && e.t < quietEnd) ++framesQuiet;
                for (const auto& s : burstSpans) {
                    if (lastFrame > 0 && e.t > s.first && e.t <= s.second)
                        periodsBurst.push_back((e.t - lastFrame) / 1e6);
                }
                lastFrame = e.t;
            } else if (e.kind == kLogIn) {
                (e.value ? logInNew : logInReturning).push_back(e.span / 1e6);
            }
        }
        return 0;
    });
    f.tapsQuiet = quiet.size();
    f.tapsBurst = burst.size();
    f.tapQuietMedian = median(quiet);
    f.tapQuietP99 = percentile(quiet, 0.99);
    f.tapBurstMedian = median(burst);
    f.tapBurstP99 = percentile(burst, 0.99);
    f.framePeriodMedian = median(periodsBurst);
    f.framePeriodP99 = percentile(periodsBurst, 0.99);
    f.framePeriodMax = percentile(periodsBurst, 1.0);
    f.quietFps = framesQuiet / ((quietEnd - quietStart) / 1e9);
    f.burstRepliesMedian = median(burstReplies);
    f.burstRepliesMax = percentile(burstReplies, 1.0);
    f.logInReturning = median(logInReturning);
    f.logInNew = median(logInNew);
    return true;
}

void BM_BurstTapDelay(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    Figures f;
    std::string error;
    const int64_t start = nowNs();
    if (!measure(users, f, error)) {
        state.SkipWithError(error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    const double seconds = (nowNs() - start) / 1e9;
    for (auto _ : state) state.SetIterationTime(seconds);
    results[users] = f;
    state.counters["tap_quiet_p50_ms"] = f.tapQuietMedian;
    state.counters["tap_quiet_p99_ms"] = f.tapQuietP99;
    state.counters["tap_burst_p50_ms"] = f.tapBurstMedian;
    state.counters["tap_burst_p99_ms"] = f.tapBurstP99;
    state.counters["frame_burst_max_ms"] = f.framePeriodMax;
    state.counters["burst_replies_ms"] = f.burstRepliesMedian;
    state.counters["login_new_ms"] = f.logInNew;
    state.counters["login_ret_ms"] = f.logInReturning;
}
BENCHMARK(BM_BurstTapDelay)
    ->ArgName("users")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void printTable() {
    if (results.empty()) return;
    std::printf(
        "\nServer kiosk at fps 1000, bursts of %d registrations from raw TCP peers, SPACE typed "
        "through XTest into the real window (Xvfb). Times in ms.\n\n",
        kPeers);
    std::printf("%-44s", "");
    for (const auto& r : results) std::printf("%14d users", r.first);
    std::printf("\n");
    auto row = [](const char* name, double Figures::*m) {
        std::printf("%-44s", name);
        for (const auto& r : results) std::printf("%20.2f", r.second.*m);
        std::printf("\n");
    };
    row("(a) tap delay, no bursts, median", &Figures::tapQuietMedian);
    row("(a) tap delay, no bursts, p99", &Figures::tapQuietP99);
    row("(a) tap delay, during bursts, median", &Figures::tapBurstMedian);
    row("(a) tap delay, during bursts, p99", &Figures::tapBurstP99);
    row("    frames per second without bursts", &Figures::quietFps);
    row("(b) frame period during bursts, median", &Figures::framePeriodMedian);
    row("(b) frame period during bursts, p99", &Figures::framePeriodP99);
    row("(b) frame period during bursts, largest", &Figures::framePeriodMax);
    row("(c) all 32 replies of a burst, median", &Figures::burstRepliesMedian);
    row("(c) all 32 replies of a burst, largest", &Figures::burstRepliesMax);
    row("(d) log-in, returning participant, median", &Figures::logInReturning);
    row("(d) log-in, new participant, median", &Figures::logInNew);
    std::printf("%-44s", "    taps measured (no bursts / bursts)");
    for (const auto& r : results)
        std::printf("%13zu / %4zu", r.second.tapsQuiet, r.second.tapsBurst);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
