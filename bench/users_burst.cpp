// The server kiosk's frame while it serves a burst of registrations: 32
// client connections (raw sockets on loopback) each send one new-user
// request, and one frame of a headless server kiosk whose data/users.xml
// holds N users takes them all. That frame is what is timed: while it runs,
// no key press is stamped. Counter replies_ms: from the end of that frame
// until the last of the 32 replies has been read, frames running
// meanwhile (the replies wait for the write of data/users.xml that holds
// their users).
//
//   build-*/bench/bench_users_burst [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/kiosk/network_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPeers = ofxTCPServer::MAX_CLIENTS;

std::string usersXml(int n) {
    std::string xml = "<users>\n    <records>" + std::to_string(n) + "</records>\n    <maxID>" +
                      std::to_string(n - 1) + "</maxID>\n";
    xml.reserve(static_cast<size_t>(n) * 170);
    for (int i = 0; i < n; ++i) {
        const std::string prefix{static_cast<char>('a' + i % 26),
                                 static_cast<char>('a' + (i / 26) % 26)};
        xml += "    <user>\n        <ID>" + std::to_string(i) + "</ID>\n        <name>" + prefix +
               std::to_string(i / 676 + 1) + "</name>\n        <fullname>participant number " +
               std::to_string(i) +
               "</fullname>\n        <date>2014-03-07-09-05-02-046</date>\n    </user>\n";
    }
    return xml + "</users>\n";
}

void ServeBurst(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    kt::KioskHarness k;
    if (users > 0) k.dir.write("data/users.xml", usersXml(users));
    k.prepare(2, 500);
    testApp* app = k.start();
    if (app->numUsers != users) {
        state.SkipWithError("the user table did not load");
        return;
    }
    std::vector<rawnet::Socket> peers(kPeers);
    for (int i = 0; i < kPeers; ++i) {
        if (!peers[i].connect(app->tcpServer.getPort()) ||
            !nt::framesUntil(k, [&] { return app->tcpServer.isClientConnected(i); })) {
            state.SkipWithError("a peer could not connect");
            return;
        }
    }

    double replyMsTotal = 0;
    int rounds = 0;
    const std::string end = rawnet::frame("");
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& p : peers)
            p.sendAll(rawnet::frame("1<&>pa<&>participant<&>2014-03-07-09-05-02-046<&>"));
        rawnet::pause(20);  // every request is in the server's sockets
        const int before = app->numUsers;
        state.ResumeTiming();

        k.frame();

        state.PauseTiming();
        const auto served = Clock::now();
        if (app->numUsers != before + kPeers)
            state.SkipWithError("the frame did not take all requests");
        std::vector<std::string> got(kPeers);
        bool all = false;
        while (!all && Clock::now() - served < std::chrono::seconds(120)) {
            all = true;
            for (int i = 0; i < kPeers; ++i) {
                got[i] += peers[i].read(SIZE_MAX, 0);
                all = all && got[i].find(end) != std::string::npos;
            }
            if (!all) k.frame();
        }
        if (!all) state.SkipWithError("not every reply came");
        replyMsTotal += std::chrono::duration<double, std::milli>(Clock::now() - served).count();
        ++rounds;
        state.ResumeTiming();
    }
    state.counters["users"] = users;
    state.counters["replies_ms"] = rounds ? replyMsTotal / rounds : 0;
}

}  // namespace

BENCHMARK(ServeBurst)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
