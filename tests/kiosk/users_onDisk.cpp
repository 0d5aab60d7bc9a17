// A user ID is told only once data/users.xml holds it: the server kiosk's
// replies to client kiosks and its own new participants wait for the write,
// the frame loop goes on meanwhile, and the exit handler leaves the whole
// table on disk. A real headless kiosk, raw peers on loopback, real files.
// Writes are held back by putting a folder where users.xml goes, which makes
// every write fail until it is removed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "network_support.h"

using nt::frame;
using nt::kOneUser;

namespace {

// The lines of one user element as the file holds them.
std::string userElement(const std::string& numericId, const std::string& userId) {
    return "    <user>\n        <ID>" + numericId + "</ID>\n        <name>" + userId + "</name>\n";
}

class UsersOnDisk : public ::testing::Test {
protected:
    void startServer(const std::string& usersXml) {
        if (!usersXml.empty()) k.dir.write("data/users.xml", usersXml);
        k.settings["tcpPort"] = std::to_string(rawnet::freePort());
        k.prepare();
        app = k.start();
        ASSERT_TRUE(app->tcpServer.isConnected());
        app->usersFile.retryDelayMs = 10;
    }
    rawnet::Socket connectAs(int clientId) {
        rawnet::Socket s;
        EXPECT_TRUE(s.connect(app->tcpServer.getPort()));
        EXPECT_TRUE(nt::framesUntil(k, [&] { return app->tcpServer.isClientConnected(clientId); }))
            << "never client " << clientId;
        return s;
    }
    void blockWrites() {
        k.dir.remove("data/users.xml");
        k.dir.write("data/users.xml/in-the-way", "");
    }
    void unblockWrites() { k.dir.remove("data/users.xml"); }
    // Frames until the writer has failed `failures` more times (so the write
    // that was asked for has been tried and found blocked, and tried again)
    // and at least `minFrames` have run; what came to the peer meanwhile.
    std::string framesWhileBlocked(rawnet::Socket* peer = nullptr, int failures = 2,
                                   int minFrames = 20) {
        std::string got;
        const int target = app->usersFile.failureCount() + failures;
        int frames = 0;
        EXPECT_TRUE(nt::framesUntil(
            k,
            [&] {
                if (peer) got += peer->read(SIZE_MAX, 0);
                return ++frames >= minFrames && app->usersFile.failureCount() >= target;
            },
            60000))
            << "the writer never tried";
        return got;
    }
    // Frames for a while, with what came to the peer meanwhile.
    std::string frames(int n, rawnet::Socket& peer) {
        std::string got;
        for (int i = 0; i < n; ++i) {
            k.frame();
            got += peer.read(SIZE_MAX, 0);
            rawnet::pause(2);
        }
        return got;
    }
    std::string usersFile() { return k.dir.read("data/users.xml"); }

    kt::KioskHarness k;
    testApp* app = nullptr;
};

TEST_F(UsersOnDisk, EveryReplyOfABurstFindsItsUserInTheFile) {
    startServer("");
    constexpr int kPeers = ofxTCPServer::MAX_CLIENTS;
    std::vector<rawnet::Socket> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(connectAs(i));

    std::set<std::string> told;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < kPeers; ++i) {
            // A kiosk stamps each START: the same name and time stamp again
            // would be the same registration sent twice.
            ASSERT_TRUE(peers[i].sendAll(frame("1<&>pa<&>participant " + std::to_string(i) +
                                               "<&>2014-03-07-09-05-0" + std::to_string(round) +
                                               "-046<&>")));
        }
        std::vector<std::string> got(kPeers);
        int answered = 0;
        ASSERT_TRUE(nt::framesUntil(
            k,
            [&] {
                for (int i = 0; i < kPeers; ++i) {
                    if (!got[i].empty() && got[i].back() == '\0') continue;
                    got[i] += peers[i].read(SIZE_MAX, 0);
                    if (got[i].empty() || got[i].back() != '\0') continue;
                    // The reply is here: the file must hold its user already.
                    const std::string onDisk = usersFile();
                    const std::vector<std::string> f = ofSplitString(got[i], "<&>");
                    EXPECT_EQ(f.size(), 3u) << got[i];
                    if (f.size() < 2) continue;
                    EXPECT_NE(onDisk.find(userElement(f[0], f[1])), std::string::npos)
                        << "told " << f[1] << " before it was on disk";
                    EXPECT_TRUE(told.insert(f[1]).second) << f[1] << " told twice";
                    ++answered;
                }
                return answered == kPeers;
            }))
            << answered << " of " << kPeers << " answered";
    }
    EXPECT_EQ(app->numUsers, 3 * kPeers);
    EXPECT_EQ(told.size(), static_cast<size_t>(3 * kPeers));
}

TEST_F(UsersOnDisk, RepliesWaitWhileTheFileCannotBeWritten) {
    startServer(kOneUser);
    rawnet::Socket registering = connectAs(0);
    rawnet::Socket lookingUp = connectAs(1);
    blockWrites();

    ASSERT_TRUE(registering.sendAll(frame("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>")));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->numUsers == 2; }));
    // A lookup on the same connection may not overtake the registration's
    // reply: the client kiosk takes the first message as its answer.
    ASSERT_TRUE(registering.sendAll(frame("0<&>am1<&><&><&>")));
    EXPECT_EQ(framesWhileBlocked(&registering), "") << "a reply left before its user was on disk";

    // Other connections are served meanwhile.
    ASSERT_TRUE(lookingUp.sendAll(frame("0<&>am1<&><&><&>")));
    EXPECT_EQ(nt::pumpForReply(k, lookingUp), frame("3<&>"));

    unblockWrites();
    std::string got;
    ASSERT_TRUE(nt::framesUntil(k, [&] {
        got += registering.read(SIZE_MAX, 0);
        return got.size() >= frame("4<&>am2<&>").size() + frame("3<&>").size();
    }));
    EXPECT_EQ(got, frame("4<&>am2<&>") + frame("3<&>"));
    EXPECT_NE(usersFile().find(userElement("4", "am2")), std::string::npos) << usersFile();
}

TEST_F(UsersOnDisk, RegistrationsOfOnePassShareOneWrite) {
    // Asked for one by one, the writer would start on the first registration
    // while the rest came in, and the burst's replies would wait for two
    // whole writes of the table.
    startServer(kOneUser);
    constexpr int kPeers = ofxTCPServer::MAX_CLIENTS;
    std::vector<rawnet::Socket> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(connectAs(i));
    blockWrites();
    const unsigned long long before = app->usersFile.requestedGeneration();
    for (int i = 0; i < kPeers; ++i) {
        ASSERT_TRUE(peers[i].sendAll(frame("1<&>pa<&>participant " + std::to_string(i) +
                                           "<&>2014-03-07-09-05-02-046<&>")));
    }
    // Loopback has every request in the server's sockets by now: one pass
    // serves them all.
    k.frame();
    ASSERT_EQ(app->numUsers, 1 + kPeers);
    ASSERT_EQ(app->repliesWaiting.size(), static_cast<size_t>(kPeers));
    EXPECT_EQ(app->usersFile.requestedGeneration(), before + 1);
    for (const auto& r : app->repliesWaiting) EXPECT_EQ(r.generation, before + 1) << r.text;

    unblockWrites();
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->repliesWaiting.empty(); }));
    for (int i = 0; i < kPeers; ++i) {
        const std::string reply = nt::pumpForReply(k, peers[i]);
        EXPECT_NE(usersFile().find("<name>" + ofSplitString(reply, "<&>")[1] + "</name>"),
                  std::string::npos)
            << reply;
    }
}

TEST_F(UsersOnDisk, ReplyToAConnectionThatLeftIsDropped) {
    startServer(kOneUser);
    rawnet::Socket leaver = connectAs(0);
    blockWrites();
    ASSERT_TRUE(leaver.sendAll(frame("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>")));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->numUsers == 2; }));
    leaver.close();
    ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->tcpServer.isClientConnected(0); }));

    // A newcomer gets the same client number; the reply was not meant for it.
    rawnet::Socket newcomer = connectAs(0);
    unblockWrites();
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->repliesWaiting.empty(); }));
    EXPECT_EQ(frames(50, newcomer), "");
    ASSERT_TRUE(newcomer.sendAll(frame("0<&>am2<&><&><&>")));
    EXPECT_EQ(nt::pumpForReply(k, newcomer), frame("4<&>"));
}

TEST_F(UsersOnDisk, OwnNewParticipantSeesTheUserIdOnlyOnceOnDisk) {
    startServer(kOneUser);
    blockWrites();
    nt::logIn(k, true, "anna maria");
    k.frame();
    EXPECT_EQ(app->numUsers, 2) << "registered in the first frame";
    // The frames go on while the write is refused, and nothing is told.
    framesWhileBlocked();
    EXPECT_TRUE(app->loginRequested);
    EXPECT_TRUE(app->guiInstructions->isEnabled());
    EXPECT_EQ(app->tapping.fileStem, "");
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(k.label(app->guiInstructions, "ID").find("am2"), std::string::npos)
        << "the user ID is shown before it is on disk";

    unblockWrites();
    ASSERT_TRUE(k.framesUntilLoggedIn());
    EXPECT_NE(usersFile().find(userElement("4", "am2")), std::string::npos) << usersFile();
    EXPECT_EQ(app->tapping.fileStem, "am2");
    EXPECT_EQ(app->tapping.userID, 4);
    EXPECT_EQ(k.label(app->guiInstructions, "ID"), "PLEASE REMEMBER YOUR USER ID: am2 ");
}

TEST_F(UsersOnDisk, ExitLeavesEveryRegistrationInTheFile) {
    startServer(kOneUser);
    constexpr int kPeers = ofxTCPServer::MAX_CLIENTS;
    std::vector<rawnet::Socket> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(connectAs(i));
    // The registrations' writes fail, and the writer waits long before it
    // tries again: only the exit handler's own save can bring them to disk.
    app->usersFile.retryDelayMs = 600000;
    blockWrites();
    for (int i = 0; i < kPeers; ++i)
        ASSERT_TRUE(peers[i].sendAll(frame("1<&>jo<&>joana " + std::to_string(i) + "<&>d<&>")));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->numUsers == kPeers + 1; }));
    ASSERT_TRUE(rawnet::waitUntil([&] { return app->usersFile.failureCount() > 0; }));
    unblockWrites();
    const std::string expected =
        usersWriter::print(app->userIDs, app->userNames, app->userFullNames, app->userDates,
                           app->numUsers, app->maxID);
    ofHeadless::shutdown();  // the exit handler, right after the last registration
    k.app = nullptr;
    EXPECT_EQ(usersFile(), expected);
}

}  // namespace
