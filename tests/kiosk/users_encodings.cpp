// A users.xml and a settings.xml as people really save them, on the real
// kiosk binary (build/kiosk/kiosk, in a window on a private Xvfb), with a raw
// peer on loopback in the part of a client kiosk: a Windows editor's UTF-16,
// a script's character references, a DOCTYPE with an entity that nothing
// defines, a shell command with a bare "&". Each used to mean something else
// to the kiosk than to its writer: the table was set aside and its numeric ids
// given out again, or another participant's user ID was read, or a client
// kiosk silently became a second log-in server.
#include <string>
#include <vector>

#include "kioskProcess.h"
#include "network_support.h"
#include "usersWriter.h"

using nt::askRunningKiosk;
using nt::frame;

namespace {

const std::vector<std::string> kDates = {"2014-01-01-10-00-00-000", "2014-01-02-10-00-00-000",
                                         "2014-01-03-10-00-00-000"};

// anna maria (am1, 0), bx1 (1) and cd1 (2) as the kiosk writes them, maxID 2,
// with bx1's user ID written as `secondId` in the file's bytes.
std::string threeUsers(const std::string& secondId = "bx1") {
    std::string bytes = usersWriter::print({0, 1, 2}, {"am1", "bx1", "cd1"},
                                           {"anna maria", "bea xu", "cid dorn"}, kDates, 3, 2);
    bytes.replace(bytes.find("bx1"), 3, secondId);
    return bytes;
}

// A server kiosk on a users.xml of the given bytes, and a peer connected to it.
struct ServerOn {
    kt::PrivateXServer x;
    kt::TempWorkDir dir;
    int port = rawnet::freePort();
    std::unique_ptr<kt::KioskProcess> kiosk;
    rawnet::Socket peer;

    explicit ServerOn(const std::string& usersXml) {
        auto settings = kt::defaultTestSettings();
        settings["fps"] = "30";
        settings["tcpPort"] = std::to_string(port);
        dir.write("data/settings.xml", kt::settingsXml(settings));
        kt::writeSongs(dir.path() + "/data/sounds", 2, 500);
        dir.write("data/users.xml", usersXml);
    }
    // True once the kiosk listens and the peer is connected.
    bool start() {
        if (!x.ready()) return false;
        kiosk = std::make_unique<kt::KioskProcess>(dir.path(), x.display());
        return kiosk->waitListening(port) > 0 && peer.connect(port);
    }
    std::string ask(const std::string& request) { return askRunningKiosk(peer, request); }
    std::vector<std::string> keptAside() const {
        return kt::namesStartingWith(dir.path() + "/data", "users.xml.damaged-");
    }
};

const std::string kRegisterAlice = "1<&>am<&>alice moore<&>2014-03-07-09-05-02-046<&>";

}  // namespace

TEST(UsersEncodings, AUtf16TableKeepsEveryIdentity) {
    const std::string utf8 = threeUsers();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16LE", std::string("\xFF\xFE") + kt::encodeText(utf8, "UTF-16LE")},
        {"UTF-16BE", std::string("\xFE\xFF") + kt::encodeText(utf8, "UTF-16BE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerOn server(c.bytes);
        ASSERT_TRUE(server.start()) << server.dir.read("out.txt");

        EXPECT_EQ(server.ask("0<&>am1<&><&><&>"), frame("0<&>"));
        EXPECT_EQ(server.ask("0<&>cd1<&><&><&>"), frame("2<&>"));
        // Neither anna's numeric id nor her user ID is given out again.
        EXPECT_EQ(server.ask(kRegisterAlice), frame("3<&>am2<&>"));

        EXPECT_TRUE(server.keptAside().empty());
        const std::string log = server.dir.read("out.txt");
        EXPECT_EQ(kt::linesWith(log, "users.xml"), 0) << log;

        // The registration saved the table, now in UTF-8 as the kiosk writes it.
        testApp onDisk;
        onDisk.loadUsers(server.dir.path() + "/data/users.xml");
        EXPECT_EQ(onDisk.userNames, (std::vector<std::string>{"am1", "bx1", "cd1", "am2"}));
        EXPECT_EQ(onDisk.userIDs, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(server.dir.read("data/users.xml").substr(0, 8), "<users>\n");
    }
}

// šm1 written as a reference, as a script that writes ASCII-only XML does:
// it used to be read as "am1", and anna typing am1 became that participant.
TEST(UsersEncodings, AReferenceIsReadAsItsCharacter) {
    ServerOn server(threeUsers("&#x161;m1"));
    ASSERT_TRUE(server.start()) << server.dir.read("out.txt");

    EXPECT_EQ(server.ask("0<&>am1<&><&><&>"), frame("0<&>"));
    EXPECT_EQ(server.ask("0<&>\xC5\xA1m1<&><&><&>"), frame("1<&>"));
    EXPECT_EQ(server.ask(kRegisterAlice), frame("3<&>am2<&>"));
    EXPECT_TRUE(server.keptAside().empty());
}

TEST(UsersEncodings, ADoctypeMakesTheFileDamaged) {
    // The entity is defined nowhere; the external subset is never read.
    std::string bytes = threeUsers("&e;x1");
    bytes.insert(0, "<!DOCTYPE users SYSTEM \"file:///nonexistent/users.dtd\">\n");
    ServerOn server(bytes);
    ASSERT_TRUE(server.start()) << server.dir.read("out.txt");

    EXPECT_EQ(server.ask("0<&>am1<&><&><&>"), frame("0<&>"));
    EXPECT_EQ(server.ask("0<&>e;x1<&><&><&>"), frame("-1<&>"));
    // The entry of the undefined entity is not read back, but its id stays taken.
    EXPECT_EQ(server.ask(kRegisterAlice), frame("3<&>am2<&>"));

    const std::vector<std::string> aside = server.keptAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(server.dir.read("data/" + aside[0]), bytes) << "the kept file changed";
    const std::string log = server.dir.read("out.txt");
    EXPECT_EQ(kt::linesWith(log, "cannot be read as the user table: kept as data/" + aside[0] +
                                     "; 2 users read back from it"),
              1)
        << log;
}

// A damaged table in UTF-16 gives back what is whole in it, as one in UTF-8 does.
TEST(UsersEncodings, ADamagedUtf16TableGivesBackItsWholeUsers) {
    std::string utf8 = threeUsers();
    utf8.replace(utf8.find("bea xu"), 6, "bea & xu");
    const std::string bytes = std::string("\xFF\xFE") + kt::encodeText(utf8, "UTF-16LE");
    ServerOn server(bytes);
    ASSERT_TRUE(server.start()) << server.dir.read("out.txt");

    EXPECT_EQ(server.ask("0<&>am1<&><&><&>"), frame("0<&>"));
    EXPECT_EQ(server.ask("0<&>cd1<&><&><&>"), frame("2<&>"));
    EXPECT_EQ(server.ask(kRegisterAlice), frame("3<&>am2<&>"));
    ASSERT_EQ(server.keptAside().size(), 1u);
    const std::string log = server.dir.read("out.txt");
    EXPECT_EQ(kt::linesWith(log, "; 2 users read back from it"), 1) << log;
}

// A client kiosk whose analysis command ends in "2>&1": the file is not
// well-formed. It still starts with the fallback set (a log-in server, which
// therefore reads a users.xml of its own), and one line names the file, the
// reason with its line and what the kiosk does instead.
TEST(UsersEncodings, AnUnreadableSettingsFileIsNamedOnTheLog) {
    kt::PrivateXServer x;
    ASSERT_TRUE(x.ready()) << "no Xvfb";
    kt::TempWorkDir dir;
    dir.write("data/settings.xml",
              "<settings>\n    <isClient>1</isClient>\n    <fullscreen>0</fullscreen>\n"
              "    <appToLaunchPath>path/analyse xmlin xmlout 2>&1</appToLaunchPath>\n"
              "</settings>\n");
    kt::writeSongs(dir.path() + "/data/sounds", 2, 500);
    // Only a log-in server reads users.xml: the line about this damaged one
    // shows that the fallback set is in force, and that set-up went past the
    // settings.
    dir.write("data/users.xml", "<users><user>\x01</user></users>\n");
    kt::KioskProcess kiosk(dir.path(), x.display());
    std::string log;
    rawnet::waitUntil(
        [&] {
            log = dir.read("out.txt");
            return kt::linesWith(log, "users.xml") > 0;
        },
        120000);
    ASSERT_EQ(kt::linesWith(log, "users.xml"), 1) << log;

    EXPECT_EQ(kt::linesWith(log, "settings.xml"), 1) << log;
    EXPECT_EQ(kt::linesWith(log, "data/settings.xml cannot be read (line 4: "), 1) << log;
    EXPECT_EQ(kt::linesWith(log,
                            "): the kiosk starts with the fallback settings, as a log-in "
                            "server"),
              1)
        << log;
}
