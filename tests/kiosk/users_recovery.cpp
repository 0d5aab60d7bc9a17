// A damaged data/users.xml on the real server kiosk (build/kiosk/kiosk, in a
// window on a private Xvfb), with raw peers on loopback in the part of client
// kiosks: the users still whole in the file come back, the file is kept
// aside unchanged, and in a read-only data folder it is moved aside only
// once it can be, before anything is written over it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kioskProcess.h"
#include "mountedFolder.h"
#include "network_support.h"

using nt::askRunningKiosk;
using nt::frame;

namespace {

using kt::linesWith;

// Four users as the kiosk writes them, cut inside the last entry: the first
// three are whole, and the file's maxID (20) still counts the fourth.
std::string cutUsersFile() {
    const std::string whole =
        usersWriter::print({3, 7, 12, 20}, {"am1", "jo1", "pa1", "jo2"},
                           {"anna maria", "joana", "paul <&> co", "joana"},
                           {"2014-01-01-10-00-00-000", "2014-01-02-10-00-00-000",
                            "2014-01-03-10-00-00-000", "2014-01-04-10-00-00-000"},
                           4, 20);
    return whole.substr(0, whole.find("<name>jo2") + 8);
}

// Types on the private X server's keyboard into the kiosk's window (keys go
// to the window under the pointer: there is no window manager).
bool typeIntoKiosk(const std::string& display, const std::string& text) {
    const std::string command = "DISPLAY=" + display +
                                " timeout 60 xdotool search --sync --onlyvisible --name '^kiosk$' "
                                "mousemove --window %1 20 20 >/dev/null && DISPLAY=" +
                                display + " timeout 60 xdotool type --delay 40 '" + text + "'";
    return std::system(command.c_str()) == 0;
}

struct Kept {
    std::vector<std::string> aside;  // users.xml.damaged-*
    std::vector<std::string> other;  // every other users.xml* file
};
Kept usersFilesIn(const std::string& folder) {
    Kept k;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("users.xml.damaged-", 0) == 0)
            k.aside.push_back(name);
        else if (name.find("users.xml") != std::string::npos && name != "users.xml")
            k.other.push_back(name);
    }
    return k;
}

// What a fresh load of the data folder's users.xml holds, as "id name" lines.
std::string tableOnDisk(const kt::TempWorkDir& dir) {
    testApp loaded;
    loaded.loadUsers(dir.path() + "/data/users.xml");
    std::string out;
    for (int i = 0; i < loaded.numUsers; ++i)
        out += std::to_string(loaded.userIDs[i]) + " " + loaded.userNames[i] + "\n";
    return out + "maxID " + std::to_string(loaded.maxID) + "\n";
}

class UsersRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.ready()) << "no Xvfb";
        auto settings = kt::defaultTestSettings();
        settings["fps"] = "30";
        port = rawnet::freePort();
        settings["tcpPort"] = std::to_string(port);
        dir.write("data/settings.xml", kt::settingsXml(settings));
        kt::writeSongs(dir.path() + "/data/sounds", 2, 500);
        dir.write("data/users.xml", damaged);
    }
    std::string log() const { return dir.read("out.txt"); }

    const std::string damaged = cutUsersFile();
    kt::PrivateXServer x;
    kt::TempWorkDir dir;
    int port = 0;
};

}  // namespace

TEST_F(UsersRecovery, ACutFileGivesBackEveryWholeUser) {
    kt::KioskProcess kiosk(dir.path(), x.display());
    ASSERT_GT(kiosk.waitListening(port), 0) << log();
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(port));

    // A returning participant from before the damage logs in with the user ID.
    EXPECT_EQ(askRunningKiosk(peer, "0<&>jo1<&><&><&>"), frame("7<&>"));
    // A new "Alex Moor" gets neither an earlier user ID nor an earlier numeric
    // id, not even that of the entry the cut took.
    EXPECT_EQ(askRunningKiosk(peer, "1<&>am<&>alex moor<&>2014-03-07-09-05-02-046<&>"),
              frame("21<&>am2<&>"));

    const Kept kept = usersFilesIn(dir.path() + "/data");
    ASSERT_EQ(kept.aside.size(), 1u);
    EXPECT_TRUE(kept.other.empty());
    EXPECT_EQ(dir.read("data/" + kept.aside[0]), damaged) << "the kept file changed";
    EXPECT_EQ(tableOnDisk(dir), "3 am1\n7 jo1\n12 pa1\n21 am2\nmaxID 21\n");
    EXPECT_EQ(linesWith(log(), "data/users.xml cannot be read as the user table: kept as data/" +
                                   kept.aside[0] + "; 3 users read back from it"),
              1)
        << log();
    EXPECT_EQ(linesWith(log(), "users.xml"), 1) << log();
}

TEST_F(UsersRecovery, AReadOnlyDataFolderKeepsTheDamagedFileUntilItCanBeMovedAside) {
    kt::MountedFolder folder(dir.path() + "/data", kt::MountedFolder::readOnlySwitch);
    if (!folder.ready()) GTEST_SKIP() << folder.why();
    ASSERT_TRUE(folder.block());
    kt::KioskProcess kiosk(dir.path(), x.display());
    ASSERT_GT(kiosk.waitListening(port), 0) << log();
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(port));

    EXPECT_EQ(askRunningKiosk(peer, "0<&>pa1<&><&><&>"), frame("12<&>"))
        << "the users are read back";
    // Nothing can be written: the new participant's user ID waits.
    EXPECT_EQ(askRunningKiosk(peer, "1<&>am<&>alex moor<&>2014-03-07-09-05-02-046<&>", 3000), "");
    EXPECT_EQ(dir.read("data/users.xml"), damaged);
    const std::string start = log();
    EXPECT_EQ(linesWith(start,
                        "data/users.xml cannot be read as the user table and cannot be "
                        "moved aside (Read-only file system): 3 users read back from it"),
              1)
        << start;
    EXPECT_EQ(start.find("replaces"), std::string::npos) << start;

    ASSERT_TRUE(folder.unblock());
    std::string reply;
    ASSERT_TRUE(rawnet::waitUntil(
        [&] {
            reply += peer.read(SIZE_MAX, 10);
            return reply.find(frame("")) != std::string::npos;
        },
        60000))
        << log();
    EXPECT_EQ(reply, frame("21<&>am2<&>"));

    const Kept kept = usersFilesIn(dir.path() + "/data");
    ASSERT_EQ(kept.aside.size(), 1u) << log();
    EXPECT_TRUE(kept.other.empty());
    EXPECT_EQ(dir.read("data/" + kept.aside[0]), damaged) << "the kept file changed";
    EXPECT_EQ(tableOnDisk(dir), "3 am1\n7 jo1\n12 pa1\n21 am2\nmaxID 21\n");
    // The line at start, and the one that says where the file went.
    EXPECT_EQ(linesWith(log(), "users.xml"), 2) << log();
    EXPECT_EQ(
        linesWith(log(), "data/users.xml is kept as " + dir.path() + "/data/" + kept.aside[0]), 1)
        << log();
}

// The file's maxID outlives the damage: a cut file whose maxID (9) counts a
// participant the cut took (cc1) is saved with that maxID, and that saved
// file, readable again, still keeps id 9 and below from new participants.
// Otherwise the next one would get the lost participant's numeric id, and
// with it their high-score row.
TEST_F(UsersRecovery, AFilesMaxIdOutlivesARestart) {
    const std::string whole = usersWriter::print(
        {0, 1, 9}, {"am1", "jo1", "cc1"}, {"anna maria", "joana", "carl c"},
        {"2014-01-01-10-00-00-000", "2014-01-02-10-00-00-000", "2014-01-03-10-00-00-000"}, 3, 9);
    dir.write("data/users.xml", whole.substr(0, whole.find("<name>cc1") + 8));
    {
        kt::KioskProcess kiosk(dir.path(), x.display());
        ASSERT_GT(kiosk.waitListening(port), 0) << log();
        rawnet::Socket peer;
        ASSERT_TRUE(peer.connect(port));
        EXPECT_EQ(askRunningKiosk(peer, "0<&>am1<&><&><&>"), frame("0<&>"));
        EXPECT_EQ(askRunningKiosk(peer, "0<&>jo1<&><&><&>"), frame("1<&>"));
        // Quitting saves the table: the two users read back, nobody new.
        ASSERT_TRUE(typeIntoKiosk(x.display(), "vorq"));
        ASSERT_EQ(kiosk.waitExit(60000), 0) << log();
    }
    EXPECT_EQ(tableOnDisk(dir), "0 am1\n1 jo1\nmaxID 9\n");
    EXPECT_NE(dir.read("data/users.xml").find("<maxID>9</maxID>"), std::string::npos)
        << dir.read("data/users.xml");

    kt::KioskProcess kiosk(dir.path(), x.display());
    ASSERT_GT(kiosk.waitListening(port), 0) << log();
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(port));
    EXPECT_EQ(askRunningKiosk(peer, "1<&>cc<&>cleo carr<&>2014-03-07-09-05-02-046<&>"),
              frame("10<&>cc1<&>"));
    EXPECT_EQ(askRunningKiosk(peer, "0<&>jo1<&><&><&>"), frame("1<&>"));
    EXPECT_EQ(tableOnDisk(dir), "0 am1\n1 jo1\n10 cc1\nmaxID 10\n");
}
