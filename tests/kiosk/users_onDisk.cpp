// A user ID is told only once data/users.xml holds it: the server kiosk's
// replies to client kiosks and its own new participants wait for the write,
// the frame loop goes on meanwhile, and the exit handler leaves the whole
// table on disk. The file is written only when the table changed, and a file
// the kiosk wrote loads to the table it was written from. A real headless
// kiosk, raw peers on loopback, real files. Writes are held back by putting a
// folder where users.xml goes, which makes every write fail until it is
// removed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "network_support.h"
#include "xmlText.h"

using nt::frame;
using nt::kOneUser;

namespace {

// The lines of one user element as the file holds them.
std::string userElement(const std::string& numericId, const std::string& userId) {
    return "    <user>\n        <ID>" + numericId + "</ID>\n        <name>" + userId + "</name>\n";
}

// The file as a directory entry: a new inode after every atomic write.
std::pair<ino_t, long long> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {0, 0};
    return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

class UsersOnDisk : public nt::ServerKioskTest {
protected:
    rawnet::Socket connectAs(int clientId) {
        rawnet::Socket s;
        EXPECT_TRUE(s.connect(app->tcpServer.getPort()));
        EXPECT_TRUE(nt::framesUntil(k, [&] { return app->tcpServer.isClientConnected(clientId); }))
            << "never client " << clientId;
        return s;
    }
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
    std::pair<ino_t, long long> stamp() { return stampOf(k.dir.path() + "/data/users.xml"); }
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

// A users.xml that the kiosk wrote (ASCII texts, reserved characters and
// all) loads to the table it was written from, and stays as it is while the
// table does: a returning participant's log-in and the exit leave the file
// alone (same inode, same time, same bytes); a registration writes it.
TEST_F(UsersOnDisk, TheFileIsWrittenOnlyWhenTheTableChanges) {
    const std::vector<int> ids = {3, 4, 9};
    const std::vector<std::string> names = {"am1", "a<1", "jo1"};
    const std::vector<std::string> fullNames = {"anna mueller", "a<b>&c \"d\" 'e' ]]>", "joana"};
    const std::vector<std::string> dates = {"2014-01-01-10-00-00-000", "2014-01-02-10-00-00-000",
                                            "x&#65;y"};
    const std::string written = usersWriter::print(ids, names, fullNames, dates, 3, 9);
    startServer(written);
    EXPECT_EQ(app->userIDs, ids);
    EXPECT_EQ(app->userNames, names);
    EXPECT_EQ(app->userFullNames, fullNames);
    EXPECT_EQ(app->userDates, dates);
    EXPECT_EQ(app->numUsers, 3);
    EXPECT_EQ(app->maxID, 9);
    const auto loaded = stamp();

    nt::logIn(k, false, "am1");
    ASSERT_TRUE(k.framesUntilLoggedIn());
    EXPECT_EQ(app->tapping.userID, 3);
    ASSERT_TRUE(k.usersSaved()) << "the log-in's save was not served";
    EXPECT_EQ(app->usersFile.writeCount(), 0);
    EXPECT_EQ(stamp(), loaded) << "a returning log-in wrote users.xml";
    EXPECT_EQ(usersFile(), written);

    rawnet::Socket peer = connectAs(0);
    ASSERT_TRUE(peer.sendAll(frame("1<&>am<&>alex moor<&>2014-03-07-09-05-02-046<&>")));
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("10<&>am2<&>"));
    EXPECT_EQ(app->usersFile.writeCount(), 1);
    EXPECT_NE(stamp(), loaded) << "a registration must write users.xml";
    EXPECT_NE(usersFile().find(userElement("10", "am2")), std::string::npos) << usersFile();
    const auto registered = stamp();
    const std::string afterRegistration = usersFile();

    // The exit's last save, with nothing new since.
    ofHeadless::shutdown();
    k.app = nullptr;
    EXPECT_EQ(stamp(), registered) << "the exit wrote an unchanged table";
    EXPECT_EQ(usersFile(), afterRegistration);
}

// Without a file at start, the exit writes the empty table even when nobody
// registered: the file does not hold those bytes.
TEST_F(UsersOnDisk, ExitWritesTheEmptyTableWhenThereWasNoFile) {
    startServer("");
    ofHeadless::shutdown();
    k.app = nullptr;
    EXPECT_EQ(usersFile(), "<users>\n    <records>0</records>\n    <maxID>-1</maxID>\n</users>\n");
}

// An older users.xml whose texts hold bytes that are not UTF-8 loads as
// UTF-8, and the first save writes it so (the bytes differ from the file's).
TEST_F(UsersOnDisk, TextsThatAreNotUtf8AreReadAsUtf8) {
    const std::string raw = "jos\xe9 m\xfcller \xe9";
    startServer("<users>\n    <records>1</records>\n    <maxID>3</maxID>\n    <user>\n"
                "        <ID>3</ID>\n        <name>jm1</name>\n        <fullname>" +
                raw + "</fullname>\n        <date>d\xff</date>\n    </user>\n</users>\n");
    ASSERT_EQ(app->numUsers, 1);
    EXPECT_EQ(app->userFullNames[0], xmlSafeText(raw));
    EXPECT_NE(app->userFullNames[0], raw);
    EXPECT_EQ(app->userDates[0], xmlSafeText("d\xff"));
    EXPECT_EQ(xmlSafeText(app->userFullNames[0]), app->userFullNames[0]) << "not valid UTF-8";

    nt::logIn(k, false, "jm1");
    ASSERT_TRUE(k.framesUntilLoggedIn());
    EXPECT_EQ(app->tapping.userID, 3);
    ASSERT_TRUE(k.usersSaved());
    EXPECT_EQ(usersFile(), usersWriter::print(app->userIDs, app->userNames, app->userFullNames,
                                              app->userDates, app->numUsers, app->maxID));
}

}  // namespace
