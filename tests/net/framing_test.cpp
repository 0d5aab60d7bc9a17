// The message framing on real loopback sockets: how a byte stream is cut
// into messages, how much one receive reads, what a closed or reset stream
// still yields, and how a send that the socket takes only in part goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofxNetwork.h"
#include "rawPeer.h"

using rawnet::frame;
using rawnet::waitUntil;

namespace {

// A server with one raw peer connected as client 0.
class ServerWithPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.setup(0));
        ASSERT_TRUE(peer.connect(server.getPort()));
        ASSERT_TRUE(waitUntil([&] { return server.isClientConnected(0); }));
    }
    // Messages that client 0 delivers within the time, empty results skipped.
    std::vector<std::string> collect(size_t count, int timeoutMs = 2000) {
        std::vector<std::string> got;
        waitUntil(
            [&] {
                std::string m = server.receive(0);
                if (!m.empty()) got.push_back(m);
                return got.size() >= count;
            },
            timeoutMs);
        return got;
    }
    ofxTCPServer server;
    rawnet::Socket peer;
};

struct StreamCase {
    const char* name;
    std::vector<std::string> writes;  // each reaches the server in a read of its own
    std::vector<std::string> messages;
};

std::vector<std::string> bytewise(const std::string& s) {
    std::vector<std::string> out;
    for (char c : s) out.emplace_back(1, c);
    return out;
}

const std::string Z(1, '\0');

}  // namespace

TEST_F(ServerWithPeer, CutsTheStreamIntoMessages) {
    const std::vector<StreamCase> cases = {
        {"one message", {frame("0<&>am1<&><&><&>")}, {"0<&>am1<&><&><&>"}},
        {"two messages in one write", {frame("a") + frame("b")}, {"a", "b"}},
        {"one message byte by byte", bytewise(frame("1<&>am<&>anna maria<&>d<&>")), {"1<&>am<&>anna maria<&>d<&>"}},
        {"end mark split over two reads", {"ab[/T", "CP]" + Z}, {"ab"}},
        {"zero byte in the next read", {"a[/TCP]", Z + "b[/TCP]" + Z}, {"a", "b"}},
        {"a message and the start of the next", {frame("a") + "b[/T", "CP]" + Z}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const auto& w : c.writes) {
            ASSERT_TRUE(peer.sendAll(w));
            // Give the server a read before the next write arrives.
            for (int i = 0; i < 20; ++i) {
                std::string m = server.receive(0);
                if (!m.empty()) got.push_back(m);
                rawnet::pause(1);
            }
        }
        for (const auto& m : collect(c.messages.size() - std::min(got.size(), c.messages.size()), 500))
            got.push_back(m);
        EXPECT_EQ(got, c.messages);
        EXPECT_TRUE(server.isClientConnected(0));
    }
}

TEST_F(ServerWithPeer, SendFramesTheTextWithEndMarkAndZeroByte) {
    EXPECT_TRUE(server.send(0, "4<&>am2<&>"));
    EXPECT_TRUE(server.send(0, "-1<&>"));
    const std::string expected = std::string("4<&>am2<&>[/TCP]") + Z + "-1<&>[/TCP]" + Z;
    EXPECT_EQ(peer.read(expected.size()), expected);
}

TEST_F(ServerWithPeer, ReadsAtMost512BytesPerReceive) {
    // 2000 characters + 7 framing bytes: three reads of 512 bytes leave the
    // message incomplete, the fourth completes it.
    const std::string text(2000, 'x');
    ASSERT_TRUE(peer.sendAll(frame(text)));
    rawnet::pause(50);  // everything is in the socket before the first read
    for (int call = 1; call <= 3; ++call) EXPECT_EQ(server.receive(0), "") << "receive call " << call;
    EXPECT_EQ(server.receive(0), text);
}

TEST_F(ServerWithPeer, EndOfStreamClosesOnlyAfterTheBufferedMessages) {
    // Both messages come with the first read; the end of the stream is seen
    // only by a read, and no read happens while a whole message is buffered.
    ASSERT_TRUE(peer.sendAll(frame("m1") + frame("m2")));
    peer.shutdownWrite();
    rawnet::pause(50);
    EXPECT_EQ(server.receive(0), "m1");
    EXPECT_EQ(server.receive(0), "m2");
    EXPECT_TRUE(server.isClientConnected(0));
    EXPECT_EQ(server.receive(0), "");
    EXPECT_FALSE(server.isClientConnected(0));
}

TEST_F(ServerWithPeer, ResetClosesButBufferedMessageIsReturned) {
    ASSERT_TRUE(peer.sendAll(frame("m1") + frame("m2")));
    ASSERT_EQ(collect(1), std::vector<std::string>{"m1"});
    peer.reset();
    rawnet::pause(50);
    EXPECT_EQ(server.receive(0), "m2");
    EXPECT_EQ(server.receive(0), "");
    EXPECT_FALSE(server.isClientConnected(0));
}

TEST_F(ServerWithPeer, DisconnectMidMessageDeliversNothing) {
    ASSERT_TRUE(peer.sendAll("1<&>am<&>anna"));
    peer.close();
    EXPECT_TRUE(waitUntil([&] {
        EXPECT_EQ(server.receive(0), "");
        return !server.isClientConnected(0);
    }));
}

TEST(TcpClientFraming, ReceivesFromServerAndSeesItsEnd) {
    rawnet::Socket listener;
    const int port = listener.listen();
    ofxTCPClient client;
    ASSERT_TRUE(client.setup("127.0.0.1", port));
    rawnet::Socket server = listener.accept();
    ASSERT_TRUE(server.valid());

    ASSERT_TRUE(client.send("0<&>am1<&><&><&>"));
    const std::string request = frame("0<&>am1<&><&><&>");
    EXPECT_EQ(server.read(request.size()), request);

    ASSERT_TRUE(server.sendAll(frame("7<&>") + frame("13<&>am8<&>")));
    server.close();
    rawnet::pause(50);
    EXPECT_EQ(client.receive(), "7<&>");
    EXPECT_EQ(client.receive(), "13<&>am8<&>");
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.receive(), "");
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.send("again"));
}

TEST(TcpClientFraming, PartialSendGoesOutBeforeTheNextMessage) {
    // A message larger than the socket buffers of both ends: the socket takes
    // only its start, the rest must follow with the next send, and sends that
    // could not even finish the rest must not slip in between.
    rawnet::Socket listener;
    const int port = listener.listen();
    ofxTCPClient client;
    ASSERT_TRUE(client.setup("127.0.0.1", port));
    rawnet::Socket server = listener.accept();
    ASSERT_TRUE(server.valid());

    std::string big(16 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    ASSERT_TRUE(client.send(big));
    std::string stream = server.read(SIZE_MAX, 100);
    ASSERT_LT(stream.size(), big.size()) << "the whole message went out in one send";

    std::vector<std::string> accepted;
    int k = 0;
    const size_t bigFrame = frame(big).size();
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string next = "n" + std::to_string(k++);
            if (client.send(next)) accepted.push_back(next);
            stream += server.read(SIZE_MAX, 5);
            return !accepted.empty() && stream.size() >= bigFrame + frame(accepted[0]).size();
        },
        20000));
    EXPECT_TRUE(stream.compare(0, bigFrame, frame(big)) == 0) << "the large message arrived damaged";
    EXPECT_EQ(stream.substr(bigFrame, frame(accepted[0]).size()), frame(accepted[0]));
}
