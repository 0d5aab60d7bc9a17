// The client's connection attempt off the caller's thread (startConnect):
// against a port that drops attempts it returns at once and gives up at its
// time limit; closing, destroying or starting anew never waits for it; once
// it succeeds the connection is the same as one made by setup. Real sockets
// on loopback throughout.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofxNetwork.h"
#include "rawPeer.h"

using rawnet::frame;
using rawnet::waitUntil;

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Well under a frame: the caller must not notice the attempt. Under
// ThreadSanitizer starting a thread alone can take tens of milliseconds on a
// busy machine; the bound stays far below the attempts' own time limits.
#if defined(__SANITIZE_THREAD__)
constexpr long long kAtOnceMs = 250;
#else
constexpr long long kAtOnceMs = 50;
#endif

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
}

// Calls isConnecting until it is false; the longest single call in maxCallMs.
bool waitAttemptEnded(ofxTCPClient& client, int timeoutMs, long long& maxCallMs) {
    maxCallMs = 0;
    return waitUntil(
        [&] {
            const auto t = Clock::now();
            const bool connecting = client.isConnecting();
            maxCallMs = std::max(maxCallMs, msSince(t));
            return !connecting;
        },
        timeoutMs);
}

}  // namespace

TEST(DroppingPort, HoldsAConnectAttempt) {
    // What the other tests rely on: a connect to this port neither succeeds
    // nor fails within 3 s (a blocking one waits about two minutes).
    rawnet::DroppingPort drop;
    ASSERT_GT(drop.port(), 0);
    rawnet::Socket probe(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(drop.port()));
    ASSERT_NE(::connect(probe.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(errno, EINPROGRESS);
    pollfd p{probe.fd(), POLLOUT, 0};
    EXPECT_EQ(::poll(&p, 1, 3000), 0) << "the attempt ended: the port does not drop attempts here";
}

TEST(StartConnect, GivesUpAtItsTimeLimitWithoutHoldingTheCaller) {
    rawnet::DroppingPort drop;
    ASSERT_GT(drop.port(), 0);
    ofxTCPClient client;
    testing::internal::CaptureStderr();

    const auto t0 = Clock::now();
    client.startConnect("127.0.0.1", drop.port(), 1500);
    EXPECT_LT(msSince(t0), kAtOnceMs);
    EXPECT_TRUE(client.isConnecting());
    // While it runs the client is simply not connected.
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.send("0<&>am1<&><&><&>"));
    EXPECT_EQ(client.receive(), "");
    EXPECT_TRUE(client.isConnecting());

    long long maxCallMs = 0;
    const bool ended = waitAttemptEnded(client, 15000, maxCallMs);
    const long long endedMs = msSince(t0);
    EXPECT_TRUE(ended);
    EXPECT_LT(maxCallMs, kAtOnceMs);
    EXPECT_GE(endedMs, 1450) << "gave up before its time limit";
    EXPECT_LT(endedMs, 1500 + 3000) << "went on long after its time limit";
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.send("x"));
    EXPECT_EQ(client.receive(), "");
    EXPECT_FALSE(client.isConnecting());

    const std::vector<std::string> log = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_NE(log[0].find("127.0.0.1:" + std::to_string(drop.port())), std::string::npos) << log[0];
}

TEST(StartConnect, UnresolvableHostFailsWithoutHoldingTheCaller) {
    // The resolver may answer at once or not at all; the caller waits for
    // neither, and the attempt ends by its time limit at the latest.
    ofxTCPClient client;
    testing::internal::CaptureStderr();
    const auto t0 = Clock::now();
    client.startConnect("no-such-host.invalid", 8080, 2000);
    EXPECT_LT(msSince(t0), kAtOnceMs);
    long long maxCallMs = 0;
    EXPECT_TRUE(waitAttemptEnded(client, 2000 + 3000, maxCallMs));
    EXPECT_LT(maxCallMs, kAtOnceMs);
    EXPECT_FALSE(client.isConnected());
    const std::vector<std::string> log = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_NE(log[0].find("no-such-host.invalid"), std::string::npos) << log[0];
}

TEST(StartConnect, AbandonedAttemptsNeitherWaitNorLeak) {
    // Each way of leaving a running attempt returns at once; the attempt's
    // thread closes its socket by itself, long before its 20 s limit, and
    // says nothing: it did not fail, nobody wants it any more.
    rawnet::DroppingPort drop;
    ASSERT_GT(drop.port(), 0);
    testing::internal::CaptureStderr();  // before counting: it holds a file open
    const int before = openDescriptors();
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<ofxTCPClient>&)> leave;
    } ways[] = {
        {"close", [](std::unique_ptr<ofxTCPClient>& c) { c->close(); }},
        {"destructor", [](std::unique_ptr<ofxTCPClient>& c) { c.reset(); }},
        {"a new attempt",
         [&](std::unique_ptr<ofxTCPClient>& c) {
             c->startConnect("127.0.0.1", drop.port(), 20000);
         }},
    };
    std::vector<std::unique_ptr<ofxTCPClient>> kept;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto client = std::make_unique<ofxTCPClient>();
        client->startConnect("127.0.0.1", drop.port(), 20000);
        ASSERT_TRUE(client->isConnecting());
        const auto t0 = Clock::now();
        way.leave(client);
        EXPECT_LT(msSince(t0), kAtOnceMs);
        if (client) kept.push_back(std::move(client));
    }
    EXPECT_FALSE(kept[0]->isConnecting()) << "closed";
    EXPECT_TRUE(kept[1]->isConnecting()) << "the attempt that replaced one";
    kept[1]->close();
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == before; }, 5000))
        << openDescriptors() - before << " descriptors still open";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A closed client connects again.
    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    kept[0]->startConnect("127.0.0.1", server.getPort(), 5000);
    EXPECT_TRUE(waitUntil([&] { return kept[0]->isConnected(); }));
    ASSERT_TRUE(kept[0]->send("after"));
    std::string m;
    EXPECT_TRUE(waitUntil([&] { return !(m = server.receive(0)).empty(); }));
    EXPECT_EQ(m, "after");
}

TEST(StartConnect, NewAttemptAbandonsTheRunningOne) {
    rawnet::Socket b;
    const int portB = b.listen();
    {
        SCOPED_TRACE("the first still waiting on a port that drops attempts");
        rawnet::DroppingPort drop;
        ASSERT_GT(drop.port(), 0);
        ofxTCPClient client;
        testing::internal::CaptureStderr();
        client.startConnect("127.0.0.1", drop.port(), 20000);
        const auto t0 = Clock::now();
        client.startConnect("127.0.0.1", portB, 5000);
        EXPECT_LT(msSince(t0), kAtOnceMs);
        rawnet::Socket atB = b.accept();
        ASSERT_TRUE(atB.valid());
        EXPECT_TRUE(waitUntil([&] { return client.isConnected(); }));
        EXPECT_FALSE(client.isConnecting());
        ASSERT_TRUE(client.send("to b"));
        EXPECT_EQ(atB.read(frame("to b").size()), frame("to b"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    {
        // The first to a server that accepts at once. In even rounds the
        // second follows at once, so the first is mostly abandoned before it
        // connects; in odd rounds only once the first has connected and
        // handed its socket over. Whichever, a connection it made is closed
        // and the client talks to b only.
        rawnet::Socket a;
        const int portA = a.listen();
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            const bool firstConnected = round % 2 == 1;
            ofxTCPClient client;
            client.startConnect("127.0.0.1", portA, 5000);
            if (firstConnected) {
                pollfd p{a.fd(), POLLIN, 0};
                ASSERT_EQ(::poll(&p, 1, 5000), 1);
                rawnet::pause(100);  // for the thread to hand its socket over
            }
            client.startConnect("127.0.0.1", portB, 5000);
            rawnet::Socket atB = b.accept();
            ASSERT_TRUE(atB.valid());
            ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
            ASSERT_TRUE(client.send("round " + std::to_string(round)));
            EXPECT_EQ(atB.read(frame("round " + std::to_string(round)).size()),
                      frame("round " + std::to_string(round)));
            int seenAtA = 0;
            for (rawnet::Socket atA = a.accept(50); atA.valid(); atA = a.accept(50)) {
                ++seenAtA;
                EXPECT_EQ(atA.read(SIZE_MAX, 50), "");
                EXPECT_TRUE(atA.waitClosed()) << "the abandoned attempt's connection stays open";
            }
            if (firstConnected) {
                EXPECT_EQ(seenAtA, 1);
            }
        }
    }
}

TEST(StartConnect, TheConnectionIsTakenOverByWhicheverCallComesFirst) {
    // No call is needed between the attempt's success and the first use.
    const struct {
        const char* name;
        std::function<bool(ofxTCPClient&, rawnet::Socket&)> firstUse;
    } cases[] = {
        {"send",
         [](ofxTCPClient& c, rawnet::Socket& peer) {
             if (!waitUntil([&] { return c.send("hello"); })) return false;
             // Sends refused before the connection stood left nothing behind.
             return peer.read(SIZE_MAX, 300) == frame("hello");
         }},
        {"receive",
         [](ofxTCPClient& c, rawnet::Socket& peer) {
             if (!peer.sendAll(frame("welcome"))) return false;
             std::string m;
             return waitUntil([&] { return !(m = c.receive()).empty(); }) && m == "welcome";
         }},
        {"isConnected", [](ofxTCPClient& c,
                           rawnet::Socket&) { return waitUntil([&] { return c.isConnected(); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rawnet::Socket listener;
        const int port = listener.listen();
        ofxTCPClient client;
        client.startConnect("127.0.0.1", port, 5000);
        rawnet::Socket peer = listener.accept();
        ASSERT_TRUE(peer.valid());
        EXPECT_TRUE(c.firstUse(client, peer));
        EXPECT_TRUE(client.isConnected());
        EXPECT_FALSE(client.isConnecting());
    }
}

TEST(StartConnect, FramesMessagesAsASetUpConnectionDoes) {
    const struct {
        const char* name;
        std::function<bool(ofxTCPClient&, int)> connect;
    } ways[] = {
        {"setup", [](ofxTCPClient& c, int port) { return c.setup("127.0.0.1", port); }},
        {"startConnect",
         [](ofxTCPClient& c, int port) {
             c.startConnect("127.0.0.1", port, 5000);
             return waitUntil([&] { return !c.isConnecting(); }) && c.isConnected();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        rawnet::Socket listener;
        const int port = listener.listen();
        ofxTCPClient client;
        ASSERT_TRUE(way.connect(client, port));
        rawnet::Socket peer = listener.accept();
        ASSERT_TRUE(peer.valid());
        EXPECT_EQ(client.getIP(), "127.0.0.1");
        EXPECT_EQ(client.getPort(), port);

        ASSERT_TRUE(client.send("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>"));
        ASSERT_TRUE(client.send("0<&>am1<&><&><&>"));
        const std::string out =
            frame("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>") + frame("0<&>am1<&><&><&>");
        EXPECT_EQ(peer.read(out.size()), out);

        ASSERT_TRUE(peer.sendAll(frame("13<&>am8<&>") + frame("5<&>") + "-1<&>[/T"));
        std::vector<std::string> got;
        waitUntil([&] {
            const std::string m = client.receive();
            if (!m.empty()) got.push_back(m);
            return got.size() >= 2;
        });
        EXPECT_EQ(got, (std::vector<std::string>{"13<&>am8<&>", "5<&>"}));
        EXPECT_EQ(client.receive(), "");
        ASSERT_TRUE(peer.sendAll(std::string("CP]") + '\0'));
        std::string last;
        EXPECT_TRUE(waitUntil([&] { return !(last = client.receive()).empty(); }));
        EXPECT_EQ(last, "-1<&>");

        // The server leaving is seen as with any connection.
        peer.close();
        EXPECT_TRUE(waitUntil([&] {
            client.receive();
            return !client.isConnected();
        }));
    }
}
