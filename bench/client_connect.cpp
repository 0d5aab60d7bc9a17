// What a client kiosk's frames cost while its log-in server's address drops
// connection attempts (a firewall, a switched-off machine, a full listen
// queue): no refusal comes, so a connect waits as long as the system retries
// (about two minutes) unless something gives it a time limit.
//
//   build-*/bench/bench_client_connect
//
// - ClientKioskFrames: a headless client kiosk (isClient 1, ipServer
//   127.0.0.1, tcpPort a loopback port that drops connection attempts, verbose
//   on) in a child process: set-up, then a new participant's START, then
//   about 8 s of frames paced at 1 ms. The kiosk's clock follows real time, so
//   the first reconnect attempt (more than 5000 ms after set-up's) falls
//   inside. Counters: setup_ms (set-up and the first update), longest_ms (the
//   longest of set-up and every frame; the frame of START includes the clicks),
//   longest_frame_ms, median_ms and frames (the frames after set-up alone),
//   attempts (the kiosk's
//   " attempting to reconnect to server " traces). A step that has not ended
//   after 20 s is cut off: the child is killed, the step counts as 20 s and
//   the label says which step and ">= 20 s".
// - BlockingSetup: one ofxTCPClient::setup against such a port on a thread
//   of its own; seconds until it returned, or 20 with the label ">= 20 s"
//   when it has not by then (the thread is left behind, detached).
//
// A kiosk that makes its attempts with startConnect keeps every frame short;
// one that calls setup on its frame loop shows the blocking figure in
// setup_ms and longest_ms.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "../tests/kiosk/network_support.h"
#include "ofxNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCutOffMs = 20000;
constexpr int kFramesMs = 8000;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// What the child tells the parent, one record per step.
struct Record {
    int kind;  // kSetup, kFrame, kEnd
    double ms;
};
enum { kSetup, kFrame, kEnd };

[[noreturn]] void runClientKiosk(kt::KioskHarness& k, int out) {
    const auto tell = [&](int kind, double ms) {
        const Record r{kind, ms};
        if (write(out, &r, sizeof r) != sizeof r) std::_Exit(3);
    };
    const auto setupStart = Clock::now();
    k.start();
    auto last = Clock::now();
    tell(kSetup, msBetween(setupStart, last));
    // The kiosk's clock has stood still through set-up; a real one has not.
    ofHeadless::advanceMicros(static_cast<uint64_t>(msBetween(setupStart, last) * 1000));

    const auto framesStart = last;
    auto deadline = framesStart;
    bool first = true;
    while (msBetween(framesStart, Clock::now()) < kFramesMs) {
        deadline += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(deadline);
        const auto start = Clock::now();
        ofHeadless::advanceMicros(static_cast<uint64_t>(msBetween(last, start) * 1000));
        last = start;
        if (first) {
            nt::logIn(k, true, "anna maria");
            first = false;
        }
        k.frame();
        tell(kFrame, msBetween(start, Clock::now()));
    }
    tell(kEnd, 0);
    std::fflush(stdout);
    std::_Exit(0);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

void BM_ClientKioskFrames(benchmark::State& state) {
    rawnet::DroppingPort drop;
    if (drop.port() == 0) {
        state.SkipWithError("cannot make a port that drops connection attempts");
        return;
    }
    kt::KioskHarness k;
    k.settings["isClient"] = "1";
    k.settings["ipServer"] = "127.0.0.1";
    k.settings["tcpPort"] = std::to_string(drop.port());
    k.settings["verbose"] = "1";
    k.prepare();
    const std::string traces = k.dir.path() + "/kiosk-stdout.txt";

    double setupMs = 0;
    std::vector<double> frames;
    std::string cutOff;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (!freopen(traces.c_str(), "w", stdout)) std::_Exit(4);
            runClientKiosk(k, fds[1]);
        }
        close(fds[1]);
        bool ended = false;
        while (!ended) {
            const auto waitStart = Clock::now();
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, kCutOffMs) == 0) {
                cutOff = std::string(setupMs == 0 ? "set-up" : "a frame") +
                         " >= " + std::to_string(kCutOffMs / 1000) + " s";
                const double waited = msBetween(waitStart, Clock::now());
                if (setupMs == 0)
                    setupMs = waited;
                else
                    frames.push_back(waited);
                kill(pid, SIGKILL);
                break;
            }
            Record r{};
            if (read(fds[0], &r, sizeof r) != sizeof r) {
                state.SkipWithError("the kiosk ended before its frames were done");
                break;
            }
            if (r.kind == kSetup) setupMs = r.ms;
            if (r.kind == kFrame) frames.push_back(r.ms);
            ended = r.kind == kEnd;
        }
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        state.SetIterationTime((setupMs + std::accumulate(frames.begin(), frames.end(), 0.0)) /
                               1000);
    }
    state.counters["setup_ms"] = setupMs;
    state.counters["longest_ms"] =
        std::max(setupMs, frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()));
    state.counters["longest_frame_ms"] =
        frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["attempts"] =
        static_cast<double>(countOf(kt::readFile(traces), " attempting to reconnect to server "));
    state.SetLabel(cutOff.empty()
                       ? "set-up and " + std::to_string(kFramesMs / 1000) + " s of frames"
                       : "cut off: " + cutOff);
}
BENCHMARK(BM_ClientKioskFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The thread's own: it may outlive the benchmark.
struct BlockingAttempt {
    rawnet::DroppingPort drop;
    ofxTCPClient client;
    std::atomic<bool> done{false};
    std::atomic<double> seconds{0};
};

void BM_BlockingSetup(benchmark::State& state) {
    for (auto _ : state) {
        auto attempt = std::make_shared<BlockingAttempt>();
        if (attempt->drop.port() == 0) {
            state.SkipWithError("cannot make a port that drops connection attempts");
            return;
        }
        const auto start = Clock::now();
        std::thread([attempt, start] {
            attempt->client.setup("127.0.0.1", attempt->drop.port(), false);
            attempt->seconds = msBetween(start, Clock::now()) / 1000;
            attempt->done = true;
        }).detach();
        const bool returned = rawnet::waitUntil([&] { return attempt->done.load(); }, kCutOffMs);
        const double seconds =
            returned ? attempt->seconds.load() : msBetween(start, Clock::now()) / 1000;
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        state.SetLabel(returned ? "returned"
                                : ">= " + std::to_string(kCutOffMs / 1000) + " s, not returned");
    }
}
BENCHMARK(BM_BlockingSetup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
