// A tcpPort outside 1..65535: one clear line on the log, and neither a
// listening socket nor a connection, never one on the port the number would
// wrap to (85077 is 19541 in sixteen bits).
#include <gtest/gtest.h>

#include <string>

#include "network_support.h"

namespace {

int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

struct PortCase {
    const char* what;
    long long offset;  // tcpPort = free port + offset, or the value itself when absolute
    bool absolute;
};
const PortCase kCases[] = {
    {"0", 0, true},
    {"-5", -5, true},
    {"70000", 70000, true},
    {"85077", 85077, true},
    {"a free port + 65536", 65536, false},
};

TEST(NetworkPort, AServerKioskDoesNotListenOnAPortThatIsNoPort) {
    for (const PortCase& c : kCases) {
        SCOPED_TRACE(c.what);
        rawnet::Socket probe;
        const int free = rawnet::freePort();
        const long long port = c.absolute ? c.offset : free + c.offset;
        kt::KioskHarness k;
        k.settings["isClient"] = "0";
        k.settings["tcpPort"] = std::to_string(port);
        k.prepare();
        testing::internal::CaptureStderr();
        testApp* app = k.start();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(app->tcpServer.isConnected());
        EXPECT_EQ(
            countOf(log, "tcpPort " + std::to_string(port) + " in settings.xml is not a TCP port"),
            1)
            << log;
        if (!c.absolute) {
            EXPECT_FALSE(probe.connect(free)) << "listens on the wrapped port";
        }
    }
}

TEST(NetworkPort, AClientKioskNeverConnectsToTheWrappedPort) {
    rawnet::Socket server;
    const int port = server.listen();
    ASSERT_GT(port, 0);
    kt::KioskHarness k;
    k.settings["isClient"] = "1";
    k.settings["ipServer"] = "127.0.0.1";
    k.settings["tcpPort"] = std::to_string(port + 65536);
    k.prepare();
    testing::internal::CaptureStderr();
    testApp* app = k.start();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app->serverConnected);
    EXPECT_EQ(countOf(log, "is not a TCP port (1 to 65535): this kiosk does not connect"), 1)
        << log;
    // A log-in asks for the server, and the kiosk tries again after 5000 ms.
    nt::logIn(k, false, "am1");
    for (int attempt = 0; attempt < 2; ++attempt) {
        k.advance(5001);
        k.frame(2);
    }
    EXPECT_FALSE(app->serverConnected);
    EXPECT_FALSE(server.accept(200).valid()) << "a connection came to the wrapped port";
}

}  // namespace
