// A users.xml that TinyXML alone would read as good but that is not one
// well-formed XML document, on the real server kiosk (build/kiosk/kiosk, in a
// window on a private Xvfb) with a raw peer on loopback in the part of a
// client kiosk: the file counts as damaged and is kept aside unchanged, the
// entries still well-formed come back, and the damaged entry's participant is
// never taken for another. Also the salvage on its own: it takes back only
// entries that are well-formed by themselves.
#include <filesystem>
#include <string>
#include <vector>

#include "dataFiles.h"
#include "kioskProcess.h"
#include "network_support.h"

using nt::askRunningKiosk;
using nt::frame;

namespace {

using kt::linesWith;

// anna (an1, id 0), bo (bo1, id 1) and cleo (cl1, id 2) as the kiosk writes
// them, with one piece of the printed file replaced by damaged bytes.
std::string threeUsersWith(const std::string& piece, const std::string& damaged) {
    std::string bytes = usersWriter::print(
        {0, 1, 2}, {"an1", "bo1", "cl1"}, {"anna", "bo", "cleo & co"},
        {"2014-01-01-10-00-00-000", "2014-01-02-10-00-00-000", "2014-01-03-10-00-00-000"}, 3, 2);
    const size_t at = bytes.find(piece);
    if (at == std::string::npos) return "<" + piece + " is not in the printed file>";
    return bytes.replace(at, piece.size(), damaged);
}

std::vector<std::string> keptAside(const std::string& folder) {
    return kt::namesStartingWith(folder, "users.xml.damaged-");
}

struct Damage {
    const char* what;
    std::string bytes;
};

const Damage kDamage[] = {
    // One flipped bit: "2" (0x32) became 0x12, which TinyXML read as id 0.
    {"byte 0x12 in cleo's ID", threeUsersWith("<ID>2</ID>", "<ID>\x12</ID>")},
    {"bare & in cleo's name", threeUsersWith("cleo &amp; co", "cleo & co")},
};

}  // namespace

TEST(UsersWellFormed, AFileThatIsNotWellFormedIsKeptAsideAndNoUserTakesAnothersId) {
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.what);
        kt::PrivateXServer x;
        ASSERT_TRUE(x.ready()) << "no Xvfb";
        kt::TempWorkDir dir;
        auto settings = kt::defaultTestSettings();
        settings["fps"] = "30";
        const int port = rawnet::freePort();
        settings["tcpPort"] = std::to_string(port);
        dir.write("data/settings.xml", kt::settingsXml(settings));
        kt::writeSongs(dir.path() + "/data/sounds", 2, 500);
        dir.write("data/users.xml", d.bytes);

        kt::KioskProcess kiosk(dir.path(), x.display());
        ASSERT_GT(kiosk.waitListening(port), 0) << dir.read("out.txt");
        rawnet::Socket peer;
        ASSERT_TRUE(peer.connect(port));

        EXPECT_EQ(askRunningKiosk(peer, "0<&>an1<&><&><&>"), frame("0<&>"));
        EXPECT_EQ(askRunningKiosk(peer, "0<&>bo1<&><&><&>"), frame("1<&>"));
        EXPECT_EQ(askRunningKiosk(peer, "0<&>cl1<&><&><&>"), frame("-1<&>")) << "never anna's 0";
        // The damaged entry's id stays taken: the file's maxID counts it.
        EXPECT_EQ(askRunningKiosk(peer, "1<&>da<&>dan<&>2014-03-07-09-05-02-046<&>"),
                  frame("3<&>da1<&>"));

        const std::vector<std::string> aside = keptAside(dir.path() + "/data");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(dir.read("data/" + aside[0]), d.bytes) << "the kept file changed";
        const std::string log = dir.read("out.txt");
        EXPECT_EQ(linesWith(log, "data/users.xml cannot be read as the user table: kept as data/" +
                                     aside[0] + "; 2 users read back from it"),
                  1)
            << log;
        EXPECT_EQ(linesWith(log, "users.xml"), 1) << log;

        testApp onDisk;
        onDisk.loadUsers(dir.path() + "/data/users.xml");
        ASSERT_EQ(onDisk.numUsers, 3);
        EXPECT_EQ(onDisk.userNames, (std::vector<std::string>{"an1", "bo1", "da1"}));
        EXPECT_EQ(onDisk.userIDs, (std::vector<int>{0, 1, 3}));
        EXPECT_EQ(onDisk.maxID, 3);
    }
}

TEST(UsersWellFormed, SalvageTakesBackOnlyEntriesWellFormedOnTheirOwn) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<int> ids;
        bool hasMaxID;
        int maxID;
    } cases[] = {
        {"byte 0x12 in an ID", kDamage[0].bytes, {0, 1}, true, 2},
        {"bare & in a name", kDamage[1].bytes, {0, 1}, true, 2},
        {"undefined entity in a date", threeUsersWith("2014-01-01", "&d;"), {1, 2}, true, 2},
        {"byte 0x12 in maxID", threeUsersWith("<maxID>2", "<maxID>\x12"), {0, 1, 2}, false, 0},
        {"reference to 0x12 in maxID",
         threeUsersWith("<maxID>2", "<maxID>&#18;2"),
         {0, 1, 2},
         false,
         0},
        {"raw Latin-1 letter in a name", threeUsersWith("anna", "ren\xE9"), {0, 1, 2}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const salvagedUsers found = salvageUsers(c.bytes);
        std::vector<int> ids;
        for (const auto& u : found.users) ids.push_back(u.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(found.hasMaxID, c.hasMaxID);
        if (c.hasMaxID) {
            EXPECT_EQ(found.maxID, c.maxID);
        }
    }
}
