// The TCP server's client table and its life: client numbers, the limit of
// 32 connections, peers that misbehave, and closing; plus the client's
// connection attempt. Real sockets on loopback throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ofxNetwork.h"
#include "rawPeer.h"

using rawnet::frame;
using rawnet::waitUntil;

namespace {

// Connects a raw peer and waits until the server lists it under `id`.
rawnet::Socket connectAs(ofxTCPServer& server, int id) {
    rawnet::Socket s;
    EXPECT_TRUE(s.connect(server.getPort()));
    EXPECT_TRUE(waitUntil([&] { return server.isClientConnected(id); })) << "client " << id;
    return s;
}

// The next message of a client, or "" when none comes in time.
std::string nextMessage(ofxTCPServer& server, int id, int timeoutMs = 2000) {
    std::string m;
    waitUntil([&] { return !(m = server.receive(id)).empty(); }, timeoutMs);
    return m;
}

}  // namespace

TEST(TcpServer, EphemeralPortAndClientAddress) {
    ofxTCPServer server;
    EXPECT_FALSE(server.isConnected());
    ASSERT_TRUE(server.setup(0));
    EXPECT_TRUE(server.isConnected());
    EXPECT_GT(server.getPort(), 0);
    rawnet::Socket a = connectAs(server, 0);
    EXPECT_EQ(server.getClientIP(0), "127.0.0.1");
    EXPECT_EQ(server.getClientIP(1), "");
}

TEST(TcpServer, NewConnectionTakesTheLowestFreeNumber) {
    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    EXPECT_EQ(server.getLastID(), 0);
    rawnet::Socket a = connectAs(server, 0);
    rawnet::Socket b = connectAs(server, 1);
    rawnet::Socket c = connectAs(server, 2);
    EXPECT_EQ(server.getLastID(), 3);

    // b leaves; the server notices on its next read.
    b.close();
    EXPECT_TRUE(waitUntil([&] {
        server.receive(1);
        return !server.isClientConnected(1);
    }));
    EXPECT_TRUE(server.isClientConnected(0));
    EXPECT_TRUE(server.isClientConnected(2));

    rawnet::Socket d = connectAs(server, 1);
    EXPECT_EQ(server.getLastID(), 3);
    ASSERT_TRUE(d.sendAll(frame("from d")));
    EXPECT_EQ(nextMessage(server, 1), "from d");

    // A client dropped by the server frees its number the same way.
    EXPECT_TRUE(server.disconnectClient(0));
    EXPECT_TRUE(a.waitClosed());
    rawnet::Socket e = connectAs(server, 0);
    ASSERT_TRUE(e.sendAll(frame("from e")));
    EXPECT_EQ(nextMessage(server, 0), "from e");

    // A fourth open connection is the first to need number 3.
    rawnet::Socket f = connectAs(server, 3);
    EXPECT_EQ(server.getLastID(), 4);
    EXPECT_EQ(server.getNumClients(), 4);
}

TEST(TcpServer, CloseResults) {
    {
        SCOPED_TRACE("never listening");
        ofxTCPServer server;
        EXPECT_TRUE(server.close());
    }
    {
        SCOPED_TRACE("listening with clients");
        ofxTCPServer server;
        ASSERT_TRUE(server.setup(0));
        const int port = server.getPort();
        rawnet::Socket a = connectAs(server, 0);
        rawnet::Socket b = connectAs(server, 1);
        EXPECT_TRUE(server.close());
        EXPECT_FALSE(server.isConnected());
        EXPECT_FALSE(server.isClientConnected(0));
        EXPECT_TRUE(a.waitClosed());
        EXPECT_TRUE(b.waitClosed());
        rawnet::Socket late;
        EXPECT_FALSE(late.connect(port)) << "still accepting after close";
        EXPECT_TRUE(server.close()) << "a second close";
        // The port is free for the next server at once.
        ofxTCPServer again;
        EXPECT_TRUE(again.setup(port));
    }
}

TEST(TcpServer, PortInUseIsAFailedSetup) {
    rawnet::Socket holder;
    const int port = holder.listen();
    ofxTCPServer server;
    EXPECT_FALSE(server.setup(port));
    EXPECT_FALSE(server.isConnected());
    EXPECT_TRUE(server.close());
}

TEST(TcpServer, BufferWithoutEndMarkIsBounded) {
    // Below the bound a long message still arrives; a peer that goes past
    // it without an end mark is dropped, and the others are served on.
    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    rawnet::Socket flooder = connectAs(server, 0);
    rawnet::Socket honest = connectAs(server, 1);

    const std::string long60k(60 * 1024, 'a');
    ASSERT_TRUE(flooder.sendAll(frame(long60k)));
    EXPECT_EQ(nextMessage(server, 0), long60k);

    const std::string garbage(4096, 'g');
    bool dropped = false;
    for (int sent = 0; sent < 1024 && !dropped; ++sent) {  // up to 4 MiB
        if (!flooder.sendAll(garbage)) break;
        for (int i = 0; i < 16; ++i) server.receive(0);
        dropped = !server.isClientConnected(0);
    }
    EXPECT_TRUE(waitUntil([&] {
        server.receive(0);
        return !server.isClientConnected(0);
    })) << "a peer without end marks was never dropped";
    EXPECT_TRUE(flooder.waitClosed());

    ASSERT_TRUE(honest.sendAll(frame("0<&>am1<&><&><&>")));
    EXPECT_EQ(nextMessage(server, 1), "0<&>am1<&><&><&>");
}

TEST(TcpServer, FortyConnectionsAtOnce) {
    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    std::vector<rawnet::Socket> peers(40);
    for (auto& p : peers) ASSERT_TRUE(p.connect(server.getPort()));
    ASSERT_TRUE(waitUntil([&] { return server.getNumClients() == ofxTCPServer::MAX_CLIENTS; }));
    EXPECT_EQ(server.getLastID(), ofxTCPServer::MAX_CLIENTS);

    // Nobody has said anything, so each of the eight beyond the limit takes
    // the place of the connection that is oldest by then: the first eight
    // peers are closed, the last 32 stay.
    for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(peers[i].waitClosed()) << "peer " << i;
    std::vector<size_t> kept;
    for (size_t i = 8; i < peers.size(); ++i) {
        EXPECT_FALSE(peers[i].waitClosed(20)) << "peer " << i;
        kept.push_back(i);
    }

    // Every kept peer is served: a message in, a reply out.
    for (size_t i : kept) ASSERT_TRUE(peers[i].sendAll(frame("peer " + std::to_string(i))));
    std::set<std::string> got;
    for (int id = 0; id < ofxTCPServer::MAX_CLIENTS; ++id) {
        const std::string m = nextMessage(server, id);
        got.insert(m);
        EXPECT_TRUE(server.send(id, "ok " + m));
    }
    std::set<std::string> expected;
    for (size_t i : kept) expected.insert("peer " + std::to_string(i));
    EXPECT_EQ(got, expected);
    for (size_t i : kept) {
        const std::string reply = frame("ok peer " + std::to_string(i));
        EXPECT_EQ(peers[i].read(reply.size()), reply);
    }

    // A freed place is taken again.
    peers[kept[5]].close();
    ASSERT_TRUE(waitUntil([&] {
        for (int id = 0; id < ofxTCPServer::MAX_CLIENTS; ++id) server.receive(id);
        return server.getNumClients() == ofxTCPServer::MAX_CLIENTS - 1;
    }));
    rawnet::Socket late;
    ASSERT_TRUE(late.connect(server.getPort()));
    EXPECT_TRUE(waitUntil([&] { return server.getNumClients() == ofxTCPServer::MAX_CLIENTS; }));
    EXPECT_FALSE(late.waitClosed(200));
}

TEST(TcpServer, FullServerClosesTheConnectionIdleLongest) {
    // What the 32 peers did before a 33rd connects, and which of them the
    // newcomer then replaces.
    struct Case {
        const char* name;
        std::function<void(ofxTCPServer&, std::vector<rawnet::Socket>&)> before;
        int closed;
        const char* stillForPeer0;  // a message the server still holds from peer 0
    };
    const std::vector<Case> cases = {
        {"nobody said anything", [](ofxTCPServer&, std::vector<rawnet::Socket>&) {}, 0, ""},
        {"bytes read from the first",
         [](ofxTCPServer& server, std::vector<rawnet::Socket>& peers) {
             ASSERT_TRUE(peers[0].sendAll(frame("hello")));
             EXPECT_EQ(nextMessage(server, 0), "hello");
         },
         1, ""},
        {"bytes from the first not read yet",
         [](ofxTCPServer& server, std::vector<rawnet::Socket>& peers) {
             ASSERT_TRUE(peers[0].sendAll(frame("waiting")));
             // Once the last peer's later bytes are in, the first's are too.
             ASSERT_TRUE(peers[31].sendAll(frame("after")));
             EXPECT_EQ(nextMessage(server, 31), "after");
         },
         1, "waiting"},
        {"a whole message of the first still buffered",
         [](ofxTCPServer& server, std::vector<rawnet::Socket>& peers) {
             ASSERT_TRUE(peers[0].sendAll(frame("one") + frame("two")));
             EXPECT_EQ(nextMessage(server, 0), "one");
             // Everybody else speaks later than the first did.
             for (int id = 1; id < ofxTCPServer::MAX_CLIENTS; ++id) {
                 ASSERT_TRUE(peers[static_cast<size_t>(id)].sendAll(frame("x")));
                 EXPECT_EQ(nextMessage(server, id), "x");
             }
         },
         1, "two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ofxTCPServer server;
        ASSERT_TRUE(server.setup(0));
        std::vector<rawnet::Socket> peers;
        for (int id = 0; id < ofxTCPServer::MAX_CLIENTS; ++id)
            peers.push_back(connectAs(server, id));
        c.before(server, peers);

        rawnet::Socket newcomer;
        ASSERT_TRUE(newcomer.connect(server.getPort()));
        EXPECT_TRUE(peers[static_cast<size_t>(c.closed)].waitClosed())
            << "peer " << c.closed << " still open";
        for (size_t i = 0; i < peers.size(); ++i) {
            if (static_cast<int>(i) != c.closed) {
                EXPECT_FALSE(peers[i].waitClosed(5)) << "peer " << i << " closed";
            }
        }
        EXPECT_FALSE(newcomer.waitClosed(20));
        EXPECT_EQ(server.getNumClients(), ofxTCPServer::MAX_CLIENTS);
        EXPECT_EQ(server.getLastID(), ofxTCPServer::MAX_CLIENTS);

        // The newcomer has the closed peer's number.
        ASSERT_TRUE(newcomer.sendAll(frame("newcomer")));
        EXPECT_EQ(nextMessage(server, c.closed), "newcomer");
        if (*c.stillForPeer0) {
            EXPECT_EQ(nextMessage(server, 0), c.stillForPeer0);
        }
    }
}

TEST(TcpServer, ConnectionsOwedAReplyAreNeverClosedToMakeRoom) {
    // Nobody speaks, so the peers are idle in the order they connected; the
    // newcomers below each show whom a full server closes.
    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    std::vector<rawnet::Socket> peers;  // by client number
    for (int id = 0; id < ofxTCPServer::MAX_CLIENTS; ++id) peers.push_back(connectAs(server, id));
    const auto openPeers = [&](int except) {
        for (size_t i = 0; i < peers.size(); ++i) {
            if (static_cast<int>(i) == except) continue;
            EXPECT_FALSE(peers[i].waitClosed(5)) << "peer " << i << " closed";
        }
    };
    // A newcomer that should take `id`'s place, `id`'s peer closed; it then
    // stands in the peers under that number.
    const auto replaces = [&](int id) {
        rawnet::Socket newcomer;
        ASSERT_TRUE(newcomer.connect(server.getPort()));
        EXPECT_TRUE(peers[static_cast<size_t>(id)].waitClosed()) << "peer " << id << " still open";
        openPeers(id);
        ASSERT_TRUE(newcomer.sendAll(frame("newcomer")));
        EXPECT_EQ(nextMessage(server, id), "newcomer");
        peers[static_cast<size_t>(id)] = std::move(newcomer);
    };

    {
        SCOPED_TRACE("the three idlest owed a reply: the fourth makes room");
        for (int id : {0, 1, 2}) server.setClientAwaitingReply(id, true);
        replaces(3);
    }
    {
        SCOPED_TRACE("all owed a reply: the newcomer is turned away, once said");
        for (int id = 0; id < ofxTCPServer::MAX_CLIENTS; ++id)
            server.setClientAwaitingReply(id, true);
        testing::internal::CaptureStderr();
        rawnet::Socket newcomer;
        ASSERT_TRUE(newcomer.connect(server.getPort()));
        EXPECT_TRUE(newcomer.waitClosed());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("turning away 127.0.0.1"), std::string::npos) << log;
        openPeers(-1);
        EXPECT_EQ(server.getNumClients(), ofxTCPServer::MAX_CLIENTS);
        for (int id = 0; id < ofxTCPServer::MAX_CLIENTS; ++id)
            EXPECT_TRUE(server.isClientConnected(id)) << id;
    }
    {
        SCOPED_TRACE("one unmarked again, though it is not the idlest");
        server.setClientAwaitingReply(7, false);
        replaces(7);
    }
    {
        SCOPED_TRACE("the mark does not pass to the next connection under that number");
        // Peer 10, owed a reply, leaves by itself; a newcomer takes number
        // 10 without closing anybody, and is the one to make room next.
        peers[10].close();
        ASSERT_TRUE(waitUntil([&] {
            server.receive(10);
            return !server.isClientConnected(10);
        }));
        peers[10] = connectAs(server, 10);
        openPeers(-1);
        server.setClientAwaitingReply(7, true);  // the newcomer of the last case
        replaces(10);
    }
}

TEST(TcpClient, ConnectAttemptResult) {
    ofxTCPClient client;
    const int nobody = rawnet::freePort();
    EXPECT_FALSE(client.setup("127.0.0.1", nobody));
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.send("x"));
    EXPECT_EQ(client.receive(), "");

    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    EXPECT_TRUE(client.setup("127.0.0.1", server.getPort()));
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.getIP(), "127.0.0.1");
    EXPECT_EQ(client.getPort(), server.getPort());
    // The connection does not block: nothing to read is an empty result.
    EXPECT_EQ(client.receive(), "");
    EXPECT_TRUE(client.isConnected());

    // A second setup replaces the connection: the server sees the first end.
    ASSERT_TRUE(waitUntil([&] { return server.isClientConnected(0); }));
    EXPECT_TRUE(client.setup("127.0.0.1", server.getPort()));
    EXPECT_TRUE(waitUntil([&] {
        server.receive(0);
        return !server.isClientConnected(0);
    }));
    EXPECT_TRUE(client.close());
    EXPECT_FALSE(client.isConnected());
}

TEST(TcpClient, SendFailsOnceTheServerIsGone) {
    ofxTCPServer server;
    ASSERT_TRUE(server.setup(0));
    ofxTCPClient client;
    ASSERT_TRUE(client.setup("127.0.0.1", server.getPort()));
    ASSERT_TRUE(waitUntil([&] { return server.isClientConnected(0); }));
    ASSERT_TRUE(server.close());
    // The first send may still be taken by the socket; the reset that
    // answers it ends the connection, and no signal kills the process.
    EXPECT_TRUE(waitUntil([&] { return !client.send("0<&>am1<&><&><&>"); }));
    EXPECT_FALSE(client.isConnected());
}
