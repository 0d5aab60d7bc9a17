// A client kiosk and a server kiosk as two processes on loopback: a new
// participant registers through the client and is then recognised on both
// kiosks; only the server keeps a user table, and it holds the participant
// from the moment the reply left. A client kiosk also gets through when the
// server kiosk restarted since its last log-in, and when idle connections
// fill every place the server has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network_support.h"

namespace {

kt::KioskHarness* clientFor(kt::KioskHarness& k, int port) {
    k.settings["isClient"] = "1";
    k.settings["ipServer"] = "127.0.0.1";
    k.settings["tcpPort"] = std::to_string(port);
    k.prepare();
    k.start();
    return &k;
}

const char* const kAm1 =
    "<users>\n    <records>1</records>\n    <maxID>7</maxID>\n    <user>\n        <ID>7</ID>\n"
    "        <name>am1</name>\n        <fullname>anna maria</fullname>\n"
    "        <date>2014-01-01-10-00-00-000</date>\n    </user>\n</users>\n";

// A raw peer that connects and asks for an unknown user ID: its reply shows
// that the server took it in and served it. Then it stays idle.
rawnet::Socket peerThatAskedOnce(int port) {
    rawnet::Socket s;
    EXPECT_TRUE(s.connect(port));
    EXPECT_TRUE(s.sendAll(nt::frame("0<&>zz9<&><&><&>")));
    const std::string reply = nt::frame("-1<&>");
    EXPECT_EQ(s.read(reply.size(), 10000), reply);
    return s;
}

}  // namespace

TEST(TwoKiosks, NewParticipantThroughTheClientIsKnownToBoth) {
    nt::ServerKioskChild server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitListening());

    std::string userId;
    {
        kt::KioskHarness k;
        testApp* app = clientFor(k, server.port())->app;
        ASSERT_TRUE(nt::connectAttemptEnded(app));
        ASSERT_TRUE(app->tcpClient.isConnected());
        nt::logIn(k, true, "Anna Maria");
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        userId = app->loginId;
        EXPECT_EQ(userId, "am1");
        EXPECT_EQ(app->tapping.userID, 0);
        EXPECT_EQ(app->tapping.fileStem, "am1");
        EXPECT_TRUE(app->guiInstructions->isEnabled());
        EXPECT_EQ(app->numUsers, 0);

        // The server kiosk wrote the participant before its reply left.
        const std::string users = server.usersFile();
        EXPECT_NE(users.find("<name>am1</name>"), std::string::npos) << users;
        EXPECT_NE(users.find("<fullname>anna maria</fullname>"), std::string::npos) << users;

        ofHeadless::shutdown();  // the client's exit handler runs
        k.app = nullptr;
        EXPECT_FALSE(k.dir.exists("data/users.xml"));
    }
    {
        kt::KioskHarness k;
        testApp* app = clientFor(k, server.port())->app;
        nt::logIn(k, false, "AM1");
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        EXPECT_EQ(app->tapping.userID, 0);
        EXPECT_EQ(app->tapping.fileStem, "am1");
        EXPECT_EQ(app->numUsers, 0);
        ofHeadless::shutdown();
        k.app = nullptr;
        EXPECT_FALSE(k.dir.exists("data/users.xml"));
    }

    EXPECT_EQ(server.logInOnServer(userId), "0 am1");
    const kt::ChildResult r = server.finish();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "a quiet server kiosk printed something";
}

TEST(TwoKiosks, ServerKioskRestartedBetweenTwoLogIns) {
    // Every server kiosk is forked before any client kiosk starts its
    // threads, and waits until it is told to start: for each case a first
    // one and, on the same port, the one that comes up after it.
    const bool cases[] = {true, false};  // the second log-in: a new participant?
    const int ports[] = {rawnet::freePort(), rawnet::freePort()};
    nt::ServerKioskChild servers[2][2];
    for (int c = 0; c < 2; ++c) {
        for (nt::ServerKioskChild& server : servers[c]) {
            server.settings["tcpPort"] = std::to_string(ports[c]);
            server.usersXml = kAm1;
            server.waitForGo = true;
            ASSERT_TRUE(server.start());
        }
    }

    for (int c = 0; c < 2; ++c) {
        const bool newUser = cases[c];
        SCOPED_TRACE(newUser ? "new participant" : "returning participant");
        const int port = ports[c];
        nt::ServerKioskChild& firstServer = servers[c][0];
        nt::ServerKioskChild& secondServer = servers[c][1];
        firstServer.command("go");
        ASSERT_TRUE(firstServer.waitListening());
        ASSERT_EQ(firstServer.port(), port);

        kt::KioskHarness k;
        k.settings["verbose"] = "1";
        testApp* app = clientFor(k, port)->app;
        ASSERT_TRUE(nt::connectAttemptEnded(app));
        ASSERT_TRUE(app->tcpClient.isConnected());
        nt::StdoutCapture capture;
        nt::logIn(k, false, "zz9");
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        EXPECT_EQ(k.label(app->guiLogin, "ERRORS"),
                  "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");

        // The server kiosk dies and a new one comes up on the same port.
        firstServer.finish("kill");
        secondServer.command("go");
        ASSERT_TRUE(secondServer.waitListening());
        ASSERT_EQ(secondServer.port(), port);

        if (newUser)
            nt::logIn(k, true, "Anna Maria");
        else
            nt::logIn(k, false, "am1");
        k.frame(3);
        EXPECT_TRUE(app->loginRequested);
        EXPECT_FALSE(app->serverConnected);
        EXPECT_EQ(k.label(app->guiLogin, "ERRORS"), "AUTHENTICATING...");
        k.advance(5001);  // the next connection attempt is due
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        EXPECT_EQ(app->tapping.userID, newUser ? 8 : 7);
        EXPECT_EQ(app->tapping.fileStem, newUser ? "am2" : "am1");
        EXPECT_EQ(app->loginId, newUser ? "am2" : "am1");
        // Whether the client finds the old connection ended before or after
        // it hands the request over, it reconnects and sends it anew.
        const std::string out = capture.take();
        // A reply that is already there when the request has just left is
        // taken in the same frame, without a trace of its own.
        const std::string sent =
            " connected to server \n"
            " sent message to server \n";
        const std::string first = sent + " received back message -1<&>\n";
        const std::string lastQuiet = " attempting to reconnect to server \n" + sent;
        const std::string last = lastQuiet + " received back message " +
                                 (newUser ? "8<&>am2<&>" : "7<&>") + "\n";
        const std::string quietReply = sent + " connected to server \n";
        EXPECT_TRUE(out.compare(0, first.size(), first) == 0 ||
                    out.compare(0, quietReply.size(), quietReply) == 0)
            << out;
        const auto endsWith = [&](const std::string& end) {
            return out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0;
        };
        EXPECT_TRUE(endsWith(last) || endsWith(lastQuiet)) << out;
        ofHeadless::shutdown();
        k.app = nullptr;
        EXPECT_EQ(secondServer.finish().status, 0);
    }
}

TEST(TwoKiosks, IdleConnectionsDoNotLockAClientKioskOut) {
    nt::ServerKioskChild server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitListening());
    std::vector<rawnet::Socket> idle;
    for (int i = 0; i < ofxTCPServer::MAX_CLIENTS; ++i)
        idle.push_back(peerThatAskedOnce(server.port()));

    // The client kiosk's connection takes the place of the peer idle longest.
    kt::KioskHarness k;
    k.settings["verbose"] = "1";
    testApp* app = clientFor(k, server.port())->app;
    ASSERT_TRUE(nt::connectAttemptEnded(app));
    ASSERT_TRUE(app->tcpClient.isConnected());
    EXPECT_TRUE(idle[0].waitClosed());
    nt::logIn(k, false, "zz9");
    ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(k.label(app->guiLogin, "ERRORS"),
              "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");

    // 32 more peers come after the client kiosk's log-in: the last of them
    // takes the client kiosk's place, which is idle longest by then.
    for (int i = 0; i < ofxTCPServer::MAX_CLIENTS; ++i)
        idle.push_back(peerThatAskedOnce(server.port()));
    for (size_t i = 0; i < ofxTCPServer::MAX_CLIENTS; ++i)
        EXPECT_TRUE(idle[i].waitClosed()) << "peer " << i;

    // The next participant's request finds the connection gone; the client
    // kiosk reconnects, again in the place of the peer idle longest.
    nt::StdoutCapture capture;
    nt::logIn(k, true, "Anna Maria");
    k.frame(3);
    EXPECT_TRUE(app->loginRequested);
    k.advance(5001);
    ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(app->tapping.fileStem, "am1");
    EXPECT_EQ(app->tapping.userID, 0);
    const std::string out = capture.take();
    EXPECT_NE(out.find(" attempting to reconnect to server \n"), std::string::npos) << out;
    EXPECT_NE(out.find(" received back message 0<&>am1<&>\n"), std::string::npos) << out;
    EXPECT_TRUE(idle[ofxTCPServer::MAX_CLIENTS].waitClosed());
    for (size_t i = ofxTCPServer::MAX_CLIENTS + 1; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i].waitClosed(5)) << "peer " << i;

    ofHeadless::shutdown();
    k.app = nullptr;
    EXPECT_EQ(server.finish().status, 0);
}
