// The server kiosk's side of the log-in exchange: a real kiosk, headless,
// answering raw-socket peers on loopback. Replies are checked byte for byte
// with their framing; the user table in memory and on disk after each one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network_support.h"

using nt::frame;
using nt::kOneUser;

namespace {

class ServerKiosk : public ::testing::Test {
protected:
    void startServer(const std::string& usersXml, bool verbose = false) {
        if (!usersXml.empty()) k.dir.write("data/users.xml", usersXml);
        k.settings["verbose"] = verbose ? "1" : "0";
        k.settings["tcpPort"] = std::to_string(rawnet::freePort());
        k.prepare();
        app = k.start();
        ASSERT_TRUE(app->tcpServer.isConnected());
    }
    rawnet::Socket connectAs(int clientId) {
        rawnet::Socket s;
        EXPECT_TRUE(s.connect(app->tcpServer.getPort()));
        EXPECT_TRUE(nt::framesUntil(k, [&] { return app->tcpServer.isClientConnected(clientId); }))
            << "never client " << clientId;
        return s;
    }
    // The framed bytes that come back for one request.
    std::string ask(rawnet::Socket& peer, const std::string& request) {
        EXPECT_TRUE(peer.sendAll(frame(request)));
        return nt::pumpForReply(k, peer);
    }
    // Frames enough for a request to be served; what came back meanwhile.
    std::string silence(rawnet::Socket& peer, int frames = 50) {
        std::string got;
        for (int i = 0; i < frames; ++i) {
            k.frame();
            rawnet::pause(1);
            got += peer.read(SIZE_MAX, 0);
        }
        return got;
    }
    // What saveUsers would write for the table in memory now.
    std::string tableAsSaved() {
        app->saveUsers("data/table-now.xml");
        return k.dir.read("data/table-now.xml");
    }

    kt::KioskHarness k;
    testApp* app = nullptr;
};

struct ProtocolCase {
    const char* request;
    const char* reply;  // "" when none is due
    bool registers;
};

}  // namespace

TEST_F(ServerKiosk, AnswersRegistrationsAndLookups) {
    startServer(kOneUser);
    rawnet::Socket peer = connectAs(0);

    // In order: each row sees the table that the rows above left.
    const std::vector<ProtocolCase> cases = {
        {"1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>", "4<&>am2<&>", true},
        {"0<&>am2<&><&><&>", "4<&>", false},
        {"0<&>zz9<&><&><&>", "-1<&>", false},
        {"0<&>AM2<&><&><&>", "-1<&>", false},
        {"2<&>am2<&>x<&>y<&>", "4<&>", false},
        {"abc<&>am2<&>x<&>y<&>", "4<&>", false},
        {"1x<&>am<&>x<&>y<&>", "5<&>am3<&>", true},
        {"hello", "", false},
        {"1<&>am<&>", "", false},
        {"0<&>am2<&>", "", false},
        {"0<&>am2<&>x<&>y", "4<&>", false},
        // A name holding the separator: its pieces move up a field.
        {"1<&>ac<&>a<&>b c<&>2014-03-07-09-05-02-046<&>", "6<&>ac1<&>", true},
        {"0<&>ac1<&><&><&>", "6<&>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string fileBefore = k.dir.read("data/users.xml");
        const int usersBefore = app->numUsers;
        const std::string reply = *c.reply ? ask(peer, c.request) : (peer.sendAll(frame(c.request)), silence(peer));
        EXPECT_EQ(reply, *c.reply ? frame(c.reply) : std::string());
        EXPECT_EQ(app->numUsers, usersBefore + (c.registers ? 1 : 0));
        if (c.registers)
            EXPECT_EQ(k.dir.read("data/users.xml"), tableAsSaved()) << "the registration is not on disk";
        else
            EXPECT_EQ(k.dir.read("data/users.xml"), fileBefore);
    }

    const std::vector<std::string> names = {"am1", "am2", "am3", "ac1"};
    const std::vector<std::string> fullNames = {"anna mueller", "anna maria", "x", "a"};
    const std::vector<std::string> dates = {"2014-01-01-10-00-00-000", "2014-03-07-09-05-02-046", "y", "b c"};
    EXPECT_EQ(app->userIDs, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(app->userNames, names);
    EXPECT_EQ(app->userFullNames, fullNames);
    EXPECT_EQ(app->userDates, dates);
}

// A table of an older version, written in its raw Latin-1 bytes: Öb1 and
// öb1 are two participants, and ëd3 was registered with a small letter.
// clang-format off
const char* const kOlderTable =
    "<users>\n"
    "    <records>3</records>\n"
    "    <maxID>2</maxID>\n"
    "    <user>\n"
    "        <ID>0</ID>\n"
    "        <name>\xD6" "b1</name>\n"
    "        <fullname>\xD6sten Berg</fullname>\n"
    "        <date>2014-01-01-10-00-00-000</date>\n"
    "    </user>\n"
    "    <user>\n"
    "        <ID>1</ID>\n"
    "        <name>\xF6" "b1</name>\n"
    "        <fullname>\xF6sten berg</fullname>\n"
    "        <date>2014-01-02-10-00-00-000</date>\n"
    "    </user>\n"
    "    <user>\n"
    "        <ID>2</ID>\n"
    "        <name>\xEB" "d3</name>\n"
    "        <fullname>\xEB" "dith</fullname>\n"
    "        <date>2014-01-03-10-00-00-000</date>\n"
    "    </user>\n"
    "</users>\n";
// clang-format on

// A lookup finds the user ID as asked first, and only then blind to the case
// of a letter beyond ASCII; such a match names the stored user ID in a
// second field. A to Z stay byte-exact, and every reply to an ID found as
// asked keeps its one field.
TEST_F(ServerKiosk, LookupsMatchAsAskedFirstThenBlindToCaseBeyondAscii) {
    startServer(kOlderTable);
    rawnet::Socket peer = connectAs(0);
    const std::string Oe = "\xC3\x96", oe = "\xC3\xB6", Ee = "\xC3\x8B", ee = "\xC3\xAB";
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0<&>" + Oe + "b1<&><&><&>", "0<&>"},
        {"0<&>" + oe + "b1<&><&><&>", "1<&>"},
        {"0<&>" + ee + "d3<&><&><&>", "2<&>"},
        {"0<&>" + Ee + "d3<&><&><&>", "2<&>" + ee + "d3<&>"},
        // A kiosk of an older version sends the Latin-1 byte.
        {"0<&>\xD6" "b1<&><&><&>", "0<&>"},
        {"0<&>\xCB" "d3<&><&><&>", "2<&>" + ee + "d3<&>"},
        // A to Z are compared as they come, beyond ASCII or not.
        {"0<&>" + oe + "B1<&><&><&>", "-1<&>"},
        {"0<&>" + Ee + "D3<&><&><&>", "-1<&>"},
        {"0<&>" + oe + "b2<&><&><&>", "-1<&>"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(ask(peer, c.first), frame(c.second));
    }
}

TEST_F(ServerKiosk, TwoRequestsInOneFrameAreServedInTwoFrames) {
    startServer(kOneUser);
    rawnet::Socket peer = connectAs(0);
    ASSERT_TRUE(peer.sendAll(frame("0<&>am1<&><&><&>") + frame("0<&>zz9<&><&><&>")));
    rawnet::pause(50);  // both are in the socket before the frame
    k.frame();
    EXPECT_EQ(peer.read(SIZE_MAX, 50), frame("3<&>"));
    k.frame();
    EXPECT_EQ(peer.read(SIZE_MAX, 50), frame("-1<&>"));
}

TEST_F(ServerKiosk, ClientNumbersAreReusedAndTraced) {
    startServer(kOneUser, true);
    rawnet::Socket first = connectAs(0);
    rawnet::Socket second = connectAs(1);
    first.close();
    ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->tcpServer.isClientConnected(0); }));

    nt::StdoutCapture capture;
    const std::string fromSecond = ask(second, "0<&>am1<&><&><&>");
    rawnet::Socket third = connectAs(0);
    const std::string fromThird = ask(third, "1<&>jo<&>joana<&>2014-03-07-09-05-02-046<&>");
    (void)silence(third, 5);
    ASSERT_TRUE(third.sendAll(frame("0<&>am1<&>")));  // too short: no trace
    (void)silence(third, 20);
    const std::string out = capture.take();

    EXPECT_EQ(fromSecond, frame("3<&>"));
    EXPECT_EQ(fromThird, frame("4<&>jo1<&>"));
    EXPECT_EQ(out,
              " received message from client 1 with ip 127.0.0.1\n"
              " message: 0<&>am1<&><&><&>\n"
              " sent back to client 3<&>\n"
              " received message from client 0 with ip 127.0.0.1\n"
              " message: 1<&>jo<&>joana<&>2014-03-07-09-05-02-046<&>\n"
              " sent back to client 4<&>jo1<&>\n");
}

TEST_F(ServerKiosk, QuietWithoutVerbose) {
    startServer(kOneUser, false);
    rawnet::Socket peer = connectAs(0);
    nt::StdoutCapture capture;
    const std::string reply = ask(peer, "1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>");
    (void)ask(peer, "0<&>am2<&><&><&>");
    const std::string out = capture.take();
    EXPECT_EQ(reply, frame("4<&>am2<&>"));
    EXPECT_EQ(out, "");
}

TEST_F(ServerKiosk, RegistrationIsOnDiskWhenTheReplyArrives) {
    startServer("");  // no user file yet
    ASSERT_FALSE(k.dir.exists("data/users.xml"));
    rawnet::Socket peer = connectAs(0);
    EXPECT_EQ(ask(peer, "1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>"), frame("0<&>am1<&>"));
    ASSERT_TRUE(k.dir.exists("data/users.xml"));
    const std::string onDisk = k.dir.read("data/users.xml");
    EXPECT_EQ(onDisk, tableAsSaved());
    EXPECT_NE(onDisk.find("<name>am1</name>"), std::string::npos) << onDisk;
    EXPECT_NE(onDisk.find("<fullname>anna maria</fullname>"), std::string::npos) << onDisk;
}

TEST(ServerKioskCrash, KilledServerGivesNoUserIdTwice) {
    // The server kiosk registers a client's participant and dies without its
    // exit handler; started again on the same user file it must not give the
    // same numeric id and user ID to the next person.
    std::string usersAfterCrash;
    {
        nt::ServerKioskChild server;
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.waitListening());
        rawnet::Socket peer;
        ASSERT_TRUE(peer.connect(server.port()));
        ASSERT_TRUE(peer.sendAll(frame("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>")));
        const std::string expected = frame("0<&>am1<&>");
        ASSERT_EQ(peer.read(expected.size(), 5000), expected);
        usersAfterCrash = server.usersFile();  // read before the kill: same bytes
        const kt::ChildResult r = server.finish("kill");
        EXPECT_EQ(r.signal, SIGKILL);
        EXPECT_EQ(server.usersFile(), usersAfterCrash);
    }
    kt::KioskHarness k;
    k.dir.write("data/users.xml", usersAfterCrash);
    k.settings["tcpPort"] = std::to_string(rawnet::freePort());
    k.prepare();
    testApp* app = k.start();
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(app->tcpServer.getPort()));
    ASSERT_TRUE(peer.sendAll(frame("1<&>am<&>anna moreau<&>2014-03-08-09-05-02-046<&>")));
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("1<&>am2<&>"));
}

TEST_F(ServerKiosk, BadPeersDoNotStopTheService) {
    startServer(kOneUser);
    rawnet::Socket honest = connectAs(0);
    rawnet::Socket garbage = connectAs(1);
    rawnet::Socket noEndMark = connectAs(2);
    rawnet::Socket silent = connectAs(3);
    rawnet::Socket leaver = connectAs(4);

    ASSERT_TRUE(noEndMark.sendAll("1<&>am<&>never<&>ends<&>"));
    ASSERT_TRUE(leaver.sendAll("1<&>am<&>half"));
    leaver.close();

    // Bytes without an end mark, far more than any request: the peer is
    // dropped instead of filling memory.
    const std::string junk(4096, '\x7f');
    for (int i = 0; i < 64 && app->tcpServer.isClientConnected(1); ++i) {
        garbage.sendAll(junk);
        k.frame(16);
    }
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->tcpServer.isClientConnected(1); }));
    EXPECT_TRUE(garbage.waitClosed());
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->tcpServer.isClientConnected(4); }));

    EXPECT_EQ(ask(honest, "0<&>am1<&><&><&>"), frame("3<&>"));
    EXPECT_EQ(ask(honest, "1<&>jo<&>joana<&>2014-03-07-09-05-02-046<&>"), frame("4<&>jo1<&>"));
    EXPECT_EQ(app->numUsers, 2) << "a bad peer changed the table";
    EXPECT_EQ(noEndMark.read(SIZE_MAX, 0), "");
    EXPECT_EQ(silent.read(SIZE_MAX, 0), "");

    // A place freed by the dropped peer serves a newcomer.
    rawnet::Socket newcomer = connectAs(1);
    EXPECT_EQ(ask(newcomer, "0<&>jo1<&><&><&>"), frame("4<&>"));

    // 40 connections that say nothing: 28 take the free places, and each
    // further one the place of the connection from which nothing has come
    // for the longest time: first the four earlier peers (the silent one,
    // then the one whose bytes never ended, then the two that asked, in the
    // order they last spoke), then the first eight of the crowd.
    std::vector<rawnet::Socket> crowd(40);
    for (auto& p : crowd) ASSERT_TRUE(p.connect(app->tcpServer.getPort()));
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_TRUE(noEndMark.waitClosed());
    EXPECT_TRUE(honest.waitClosed());
    EXPECT_TRUE(newcomer.waitClosed());
    for (size_t i = 0; i < crowd.size(); ++i) {
        if (i < 8)
            EXPECT_TRUE(crowd[i].waitClosed()) << "crowd " << i;
        else
            EXPECT_FALSE(crowd[i].waitClosed(5)) << "crowd " << i;
    }
    EXPECT_EQ(app->tcpServer.getNumClients(), 32);
    EXPECT_EQ(ask(crowd.back(), "0<&>am1<&><&><&>"), frame("3<&>"));

    // A peer let go comes back and is served.
    ASSERT_TRUE(honest.connect(app->tcpServer.getPort()));
    EXPECT_EQ(ask(honest, "0<&>jo1<&><&><&>"), frame("4<&>"));
    EXPECT_TRUE(crowd[8].waitClosed());
}

TEST_F(ServerKiosk, ExitClosesEveryConnectionAndSavesTheTable) {
    startServer("");
    rawnet::Socket peer = connectAs(0);
    const int port = app->tcpServer.getPort();
    ofHeadless::shutdown();
    k.app = nullptr;
    EXPECT_TRUE(peer.waitClosed());
    rawnet::Socket late;
    EXPECT_FALSE(late.connect(port));
    const std::string users = k.dir.read("data/users.xml");
    EXPECT_NE(users.find("<records>0</records>"), std::string::npos) << users;
    EXPECT_NE(users.find("<maxID>-1</maxID>"), std::string::npos) << users;
}
