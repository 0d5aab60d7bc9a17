// Port numbers beyond sixteen bits are refused, never wrapped: 65536 + p
// would otherwise reach port p, through htons as through the resolver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ofxNetwork.h"
#include "rawPeer.h"

TEST(TcpPorts, NumbersBeyondSixteenBitsAreRefusedNotWrapped) {
    rawnet::Socket listener;
    const int port = listener.listen();
    ASSERT_GT(port, 0);

    ofxTCPClient client;
    for (int bad : {port + 65536, -1, 0}) {
        EXPECT_FALSE(client.setup("127.0.0.1", bad)) << bad;
        EXPECT_FALSE(client.isConnected()) << bad;
        // The attempt off the caller's thread fails at once, and says so once.
        testing::internal::CaptureStderr();
        client.startConnect("127.0.0.1", bad, 5000);
        EXPECT_FALSE(client.isConnecting()) << bad;
        EXPECT_FALSE(client.isConnected()) << bad;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(std::to_string(bad)), std::string::npos) << log;
    }
    EXPECT_FALSE(listener.accept(200).valid()) << "a connection reached the wrapped port";

    const int free = rawnet::freePort();
    ofxTCPServer server;
    for (int bad : {free + 65536, -1}) {
        EXPECT_FALSE(server.setup(bad)) << bad;
        EXPECT_FALSE(server.isConnected()) << bad;
    }
    rawnet::Socket probe;
    EXPECT_FALSE(probe.connect(free)) << "the server listens on the wrapped port";
    ASSERT_TRUE(server.setup(0)) << "0 still asks for any free port";
    EXPECT_TRUE(server.isConnected());
}
