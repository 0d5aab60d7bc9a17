// Log-in round trips between kiosks on loopback: a real server kiosk in a
// child process, its frames paced at `fps` on absolute deadlines, and 1 or
// 32 client connections (the network layer that a client kiosk uses) that
// all send a request at the same moment and wait for their replies.
//
// A round trip runs from the send to the moment the reply is read; the
// clients poll without pause, so the figures hold the server's frame wait,
// its work and the network, not a client kiosk's own frame period (which
// adds up to one frame of the client). Lookups read the table only;
// registrations also write data/users.xml before the reply leaves, and the
// table grows by one user per registration.
//
// Each round starts at a random moment of the server's frame (the wait
// before it is not timed), as requests of real kiosks do. Counters: median_ms
// and p99_ms over every round trip of the run; for registrations also users,
// the size of the table at the end: every registration rewrites the whole
// file, so runs are kept short.
//
//   build-*/bench/bench_login_roundtrip
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "../tests/kiosk/network_support.h"
#include "ofxNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Args: number of client connections, server fps.
void roundTrips(benchmark::State& state, bool registration) {
    const int clients = static_cast<int>(state.range(0));
    const int fps = static_cast<int>(state.range(1));

    nt::ServerKioskChild server;
    server.fps = fps;
    server.usersXml =
        "<users>\n    <records>1</records>\n    <maxID>0</maxID>\n    <user>\n        <ID>0</ID>\n"
        "        <name>am1</name>\n        <fullname>anna maria</fullname>\n"
        "        <date>2014-01-01-10-00-00-000</date>\n    </user>\n</users>\n";
    if (!server.start() || !server.waitListening()) {
        state.SkipWithError("the server kiosk did not start");
        return;
    }
    std::vector<std::unique_ptr<ofxTCPClient>> conns;
    for (int i = 0; i < clients; ++i) {
        conns.emplace_back(new ofxTCPClient);
        if (!conns.back()->setup("127.0.0.1", server.port())) {
            state.SkipWithError("a client could not connect");
            return;
        }
    }
    const std::string request =
        registration ? "1<&>jo<&>joana<&>2014-03-07-09-05-02-046<&>" : "0<&>am1<&><&><&>";

    std::vector<double> roundTrips;
    std::vector<Clock::time_point> sentAt(static_cast<size_t>(clients));
    std::vector<bool> answered(static_cast<size_t>(clients));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, 1000000 / fps - 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        state.ResumeTiming();
        for (int i = 0; i < clients; ++i) {
            sentAt[static_cast<size_t>(i)] = Clock::now();
            answered[static_cast<size_t>(i)] = false;
            conns[static_cast<size_t>(i)]->send(request);
        }
        int open = clients;
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (open > 0 && Clock::now() < giveUp) {
            for (int i = 0; i < clients; ++i) {
                if (answered[static_cast<size_t>(i)]) continue;
                if (conns[static_cast<size_t>(i)]->receive().empty()) continue;
                answered[static_cast<size_t>(i)] = true;
                --open;
                roundTrips.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sentAt[static_cast<size_t>(i)]).count());
            }
        }
        if (open > 0) {
            state.SkipWithError("a reply did not come within 10 s");
            break;
        }
    }
    state.counters["median_ms"] = percentile(roundTrips, 0.5);
    state.counters["p99_ms"] = percentile(roundTrips, 0.99);
    if (registration) state.counters["users"] = 1 + static_cast<double>(roundTrips.size());
    conns.clear();
    server.finish();
}

void BM_LoginLookup(benchmark::State& state) { roundTrips(state, false); }
void BM_LoginRegistration(benchmark::State& state) { roundTrips(state, true); }

}  // namespace

BENCHMARK(BM_LoginLookup)
    ->ArgNames({"clients", "fps"})
    ->Args({1, 1000})
    ->Args({32, 1000})
    ->Args({1, 60})
    ->Args({32, 60})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_LoginRegistration)
    ->ArgNames({"clients", "fps"})
    ->Args({1, 1000})
    ->Args({32, 1000})
    ->Args({1, 60})
    ->Args({32, 60})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
