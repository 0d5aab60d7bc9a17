// The real server kiosk (build/kiosk/kiosk, in a window on a private Xvfb)
// killed with SIGKILL at random moments while 32 raw peers register in
// bursts, then started again on the same data folder, round after round.
// Whatever the moment of the kill, data/users.xml is a whole file, and every
// user ID a peer was told is in it with its numeric id; none is told twice.
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kioskProcess.h"
#include "network_support.h"

using nt::frame;

namespace {

constexpr int kPeers = ofxTCPServer::MAX_CLIENTS;

// "id<&>userId<&>" replies out of the framed bytes a peer received.
std::vector<std::pair<std::string, std::string>> replies(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string end = frame("");
    size_t at = 0;
    for (size_t next; (next = bytes.find(end, at)) != std::string::npos; at = next + end.size()) {
        const std::vector<std::string> f = ofSplitString(bytes.substr(at, next - at), "<&>");
        out.emplace_back(f.size() > 0 ? f[0] : "", f.size() > 1 ? f[1] : "");
    }
    return out;
}

TEST(UsersCrash, KilledServerKioskKeepsEveryToldUserId) {
    kt::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "no Xvfb";
    kt::TempWorkDir dir;
    auto settings = kt::defaultTestSettings();
    settings["fps"] = "30";
    settings["tcpPort"] = std::to_string(rawnet::freePort());
    dir.write("data/settings.xml", kt::settingsXml(settings));
    kt::writeSongs(dir.path() + "/data/sounds", 2, 500);
    // A table of some size, so that a write takes long enough for kills to
    // land inside it.
    {
        std::vector<int> ids;
        std::vector<std::string> names, fullNames, dates;
        for (int i = 0; i < 20000; ++i) {
            ids.push_back(i);
            names.push_back("ea" + std::to_string(i + 1));
            fullNames.push_back("earlier participant " + std::to_string(i));
            dates.push_back("2014-01-01-10-00-00-000");
        }
        dir.write("data/users.xml", usersWriter::print(ids, names, fullNames, dates, 20000, 19999));
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);

    std::map<std::string, std::string> told;  // user ID -> numeric id, over all rounds
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        kt::KioskProcess kiosk(dir.path(), x.display());
        const int port = kiosk.waitListening(std::stoi(settings["tcpPort"]));
        ASSERT_GT(port, 0) << kt::readFile(dir.path() + "/out.txt");

        std::vector<rawnet::Socket> peers(kPeers);
        for (auto& p : peers) ASSERT_TRUE(p.connect(port));
        const int bursts = 1 + static_cast<int>(rng() % 3);
        for (int b = 0; b < bursts; ++b) {
            for (int i = 0; i < kPeers; ++i) {
                ASSERT_TRUE(peers[i].sendAll(frame(
                    "1<&>pa<&>participant " + std::to_string(round) + " " + std::to_string(b) +
                    " " + std::to_string(i) + "<&>2014-03-07-09-05-02-046<&>")));
            }
        }
        // The moment of the kill: a random one in the bursts' service, or
        // as soon as the first reply is in (the moment a reply sent before
        // its write would be caught), or, in the last round, once every
        // reply has come.
        std::vector<std::string> got(kPeers);
        const bool last = round == kRounds - 1;
        const bool onFirstReply = round % 2 == 1;
        const auto killAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(rng() % 150);
        const size_t whole = static_cast<size_t>(bursts);
        rawnet::waitUntil(
            [&] {
                size_t complete = 0;
                size_t any = 0;
                for (int i = 0; i < kPeers; ++i) {
                    got[i] += peers[i].read(SIZE_MAX, 0);
                    const size_t n = replies(got[i]).size();
                    complete += n == whole ? 1 : 0;
                    any += n;
                    if (onFirstReply && !last && any > 0) return true;
                }
                if (last) return complete == kPeers;
                return !onFirstReply && std::chrono::steady_clock::now() >= killAt;
            },
            120000);
        ASSERT_TRUE(kiosk.kill9()) << "the kiosk ended by itself";
        for (int i = 0; i < kPeers; ++i) got[i] += peers[i].read(SIZE_MAX, 100);

        const std::string file = dir.read("data/users.xml");
        testApp loaded;
        loaded.loadUsers("data/users.xml");
        ASSERT_GE(loaded.numUsers, 20000);
        EXPECT_EQ(file, usersWriter::print(loaded.userIDs, loaded.userNames, loaded.userFullNames,
                                           loaded.userDates, loaded.numUsers, loaded.maxID))
            << "not a whole users.xml";
        std::map<std::string, int> inFile;
        for (int i = 0; i < loaded.numUsers; ++i) inFile[loaded.userNames[i]] = loaded.userIDs[i];

        int answered = 0;
        for (int i = 0; i < kPeers; ++i) {
            for (const auto& r : replies(got[i])) {
                ++answered;
                EXPECT_TRUE(told.emplace(r.second, r.first).second) << r.second << " told twice";
                ASSERT_TRUE(inFile.count(r.second))
                    << r.second << " was told but is not in users.xml";
                EXPECT_EQ(std::to_string(inFile[r.second]), r.first) << r.second;
            }
        }
        if (last) {
            EXPECT_EQ(answered, kPeers * bursts);
        }
    }
    // Users told in earlier rounds are still there after every restart.
    testApp loaded;
    loaded.loadUsers("data/users.xml");
    std::set<std::string> names(loaded.userNames.begin(), loaded.userNames.end());
    for (const auto& t : told) EXPECT_TRUE(names.count(t.first)) << t.first << " lost";
}

}  // namespace
