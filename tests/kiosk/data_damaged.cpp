// Files of the data folder that survive damage: a users.xml or scores.xml
// that exists but cannot be read is kept aside (never overwritten by the next
// save), and temporary files of interrupted saves are removed at start when
// they cannot belong to a save in progress. Real kiosks on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dataFiles.h"
#include "kioskHarness.h"

namespace fs = std::filesystem;

namespace {

using kt::linesWith;

const std::string kTwoUsers =
    "<users>\n    <records>2</records>\n    <maxID>12</maxID>\n"
    "    <user>\n        <ID>3</ID>\n        <name>am1</name>\n        <fullname>anna "
    "maria</fullname>\n"
    "        <date>d1</date>\n    </user>\n"
    "    <user>\n        <ID>12</ID>\n        <name>jo1</name>\n        "
    "<fullname>joana</fullname>\n"
    "        <date>d2</date>\n    </user>\n</users>\n";

std::string nested(int depth, const std::string& tag) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<" + tag + ">";
        close += "</" + tag + ">";
    }
    return open + close;
}

// Names in data/ that start with `stem` + ".damaged-", sorted.
std::vector<std::string> keptAside(const kt::TempWorkDir& dir, const std::string& stem) {
    return kt::namesStartingWith(dir.path() + "/data", stem + ".damaged-");
}

int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

const std::regex kAsideName(R"((users|scores)\.xml\.damaged-\d{8}-\d{6}(-\d+)?)");

}  // namespace

struct User {
    int id;
    std::string name;
};

// The users stay on disk under a name that says what happened, beside the
// new file that the first registration writes; every user still whole in
// the damaged file is in the table, and no numeric id or user ID is given
// twice.
TEST(DamagedFiles, AnUnreadableUsersFileIsKeptAndItsWholeUsersReadBack) {
    const size_t secondUser = kTwoUsers.find("    <user>", kTwoUsers.find("</user>"));
    const struct {
        const char* what;
        std::string bytes;
        std::vector<User> readBack;
        int maxID;
        User alexMoor;  // what the next new participant, "Alex Moor", gets
    } cases[] = {
        {"cut inside the last entry", kTwoUsers.substr(0, kTwoUsers.find("<name>jo") + 8),
         {{3, "am1"}}, 12, {13, "am2"}},
        // The file's own maxID counts the users that the cut took.
        {"cut inside the first entry", kTwoUsers.substr(0, kTwoUsers.find("<ID>3") + 5), {}, 12,
         {13, "am1"}},
        {"cut inside maxID", kTwoUsers.substr(0, kTwoUsers.find("<maxID>1") + 8), {}, -1,
         {0, "am1"}},
        {"wrong root", "<people><user><ID>3</ID><name>am1</name></user></people>\n", {{3, "am1"}},
         3, {4, "am2"}},
        {"NUL byte in the first entry",
         kTwoUsers.substr(0, secondUser - 20) + '\0' + kTwoUsers.substr(secondUser - 20),
         {{12, "jo1"}}, 12, {13, "am1"}},
        {"text after the root", kTwoUsers + "garbage\n", {{3, "am1"}, {12, "jo1"}}, 12,
         {13, "am2"}},
        {"an entry nested too deep between whole ones",
         kTwoUsers.substr(0, secondUser) + "<user><ID>20</ID>" + nested(300, "x") + "</user>" +
             kTwoUsers.substr(secondUser),
         {{3, "am1"}, {12, "jo1"}}, 12, {13, "am2"}},
        {"empty", "", {}, -1, {0, "am1"}},
        {"nested 300,000 deep", nested(300000, "users"), {}, -1, {0, "am1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::KioskHarness k;
        k.dir.write("data/users.xml", c.bytes);
        k.prepare(3, 1000);
        testing::internal::CaptureStderr();
        testApp* app = k.start();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(app->numUsers, static_cast<int>(c.readBack.size()));
        for (size_t i = 0; i < c.readBack.size(); ++i) {
            EXPECT_EQ(app->userIDs[i], c.readBack[i].id) << i;
            EXPECT_EQ(app->userNames[i], c.readBack[i].name) << i;
        }
        EXPECT_EQ(app->maxID, c.maxID);
        EXPECT_FALSE(k.dir.exists("data/users.xml"));
        const std::vector<std::string> aside = keptAside(k.dir, "users.xml");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(std::regex_match(aside[0], kAsideName)) << aside[0];
        EXPECT_EQ(k.dir.read("data/" + aside[0]), c.bytes);
        const size_t n = c.readBack.size();
        EXPECT_EQ(countOf(log, "kept as data/" + aside[0] + "; " + std::to_string(n) +
                                   (n == 1 ? " user" : " users") + " read back from it\n"),
                  1)
            << log;
        EXPECT_EQ(linesWith(log, "users.xml"), 1) << "one line: " << log;

        k.click(app->guiLogin, "ID");
        k.type("Alex Moor");
        k.click(app->guiLogin, "START");
        ASSERT_TRUE(k.framesUntilLoggedIn());
        EXPECT_EQ(app->tapping.fileStem, c.alexMoor.name);
        EXPECT_EQ(app->tapping.userID, c.alexMoor.id);
        std::vector<User> expected = c.readBack;
        expected.push_back(c.alexMoor);
        testApp onDisk;
        onDisk.loadUsers("data/users.xml");
        ASSERT_EQ(onDisk.numUsers, static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(onDisk.userIDs[i], expected[i].id) << i;
            EXPECT_EQ(onDisk.userNames[i], expected[i].name) << i;
        }
        EXPECT_EQ(k.dir.read("data/" + aside[0]), c.bytes) << "the old users are still there";
        EXPECT_EQ(keptAside(k.dir, "users.xml").size(), 1u);
    }
}

// The salvage reader on its own: which elements count as whole users, and
// that each is read by the rules of a whole file.
TEST(DamagedFiles, SalvageTakesEveryWholeUserElementAndNothingElse) {
    using U = salvagedUsers::user;
    const struct {
        const char* what;
        std::string bytes;
        std::vector<U> users;
        bool hasMaxID;
        int maxID;
    } cases[] = {
        {"a whole file", kTwoUsers, {{3, "am1", "anna maria", "d1"}, {12, "jo1", "joana", "d2"}},
         true, 12},
        {"values read as a whole file reads them",
         "<user><ID> 7x</ID><name>a&amp;b &lt;c&gt;</name><fullname>  two \n  blanks "
         "</fullname><date></date></user>",
         {{7, "a&b <c>", "two blanks", ""}}, false, 0},
        {"missing children", "<user><name>x</name></user><user></user>",
         {{0, "x", "", ""}, {0, "", "", ""}}, false, 0},
        {"an attribute", "<user a=\"1\"><ID>5</ID></user>", {{5, "", "", ""}}, false, 0},
        {"other elements named alike",
         "<username>x</username><users2/><user/><user><ID>1</ID></user>", {{1, "", "", ""}},
         false, 0},
        {"an entry cut short, then a whole one",
         "<user><ID>1</ID><na<user><ID>2</ID><name>b</name></user>", {{2, "b", "", ""}}, false,
         0},
        {"nested", "<user><user><ID>1</ID></user></user>", {{1, "", "", ""}}, false, 0},
        {"end tags without a start", "</user><user><ID>1</ID></user></user></user>",
         {{1, "", "", ""}}, false, 0},
        {"one that does not parse, then one that does",
         "<user><ID>1</ID><name>a<b</name></user><user><ID>2</ID></user>", {{2, "", "", ""}},
         false, 0},
        {"nested too deep", "<user>" + nested(100000, "x") + "</user><user><ID>2</ID></user>",
         {{2, "", "", ""}}, false, 0},
        {"NUL and bytes that are no XML",
         std::string("\xff\xfe<user>\0<ID>1</ID></user>\x80<<<>>></user>", 40), {}, false, 0},
        {"maxID with blanks", "<maxID> 40 </maxID>", {}, true, 40},
        {"maxID negative", "<maxID>-3</maxID>", {}, true, -3},
        {"maxID without a number", "<maxID>x</maxID>", {}, false, 0},
        {"maxID cut short", "<maxID>12", {}, false, 0},
        {"maxID beyond an int", "<maxID>99999999999</maxID>", {}, true, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const salvagedUsers found = salvageUsers(c.bytes);
        ASSERT_EQ(found.users.size(), c.users.size());
        for (size_t i = 0; i < c.users.size(); ++i) {
            EXPECT_EQ(found.users[i].id, c.users[i].id) << i;
            EXPECT_EQ(found.users[i].name, c.users[i].name) << i;
            EXPECT_EQ(found.users[i].fullName, c.users[i].fullName) << i;
            EXPECT_EQ(found.users[i].date, c.users[i].date) << i;
        }
        EXPECT_EQ(found.hasMaxID, c.hasMaxID);
        if (c.hasMaxID) {
            EXPECT_EQ(found.maxID, c.maxID);
        }
    }
}

TEST(DamagedFiles, AMissingFileIsNoDamage) {
    kt::KioskHarness k;
    k.prepare(3, 1000);
    testing::internal::CaptureStderr();
    testApp* app = k.start();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->maxID, -1);
    EXPECT_TRUE(keptAside(k.dir, "users.xml").empty());
    EXPECT_TRUE(keptAside(k.dir, "scores.xml").empty());
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
}

// Both tables nested 300,000 deep: the kiosk starts (no stack overflow in the
// parser), both files are kept aside, and exit writes fresh ones.
TEST(DamagedFiles, DeeplyNestedTablesAreMovedAsideAndTheKioskRuns) {
    kt::KioskHarness k;
    const std::string users = nested(300000, "users");
    const std::string scores = nested(300000, "scores");
    k.dir.write("data/users.xml", users);
    k.dir.write("data/scores.xml", scores);
    k.prepare(3, 1000);
    testing::internal::CaptureStderr();
    testApp* app = k.start();
    testing::internal::GetCapturedStderr();
    k.frame(3);
    EXPECT_EQ(app->numUsers, 0);
    EXPECT_TRUE(app->scores.empty());
    const auto usersAside = keptAside(k.dir, "users.xml");
    const auto scoresAside = keptAside(k.dir, "scores.xml");
    ASSERT_EQ(usersAside.size(), 1u);
    ASSERT_EQ(scoresAside.size(), 1u);
    EXPECT_EQ(k.dir.read("data/" + usersAside[0]), users);
    EXPECT_EQ(k.dir.read("data/" + scoresAside[0]), scores);

    app->exit();
    EXPECT_EQ(k.dir.read("data/scores.xml"), "<scores></scores>\n");
    EXPECT_EQ(k.dir.read("data/" + scoresAside[0]), scores);
}

// A second damaged file in the same second never replaces the first one
// kept; a scores.xml without its root counts as damaged too.
TEST(DamagedFiles, EachDamagedFileKeepsItsOwnName) {
    kt::TempWorkDir dir;
    const std::vector<std::string> versions = {"<scores><user>", "<table/>", "<scores"};
    for (const std::string& bytes : versions) {
        dir.write("data/scores.xml", bytes);
        testApp app;
        testing::internal::CaptureStderr();
        app.loadScores("data/scores.xml");
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(dir.exists("data/scores.xml"));
    }
    const std::vector<std::string> aside = keptAside(dir, "scores.xml");
    ASSERT_EQ(aside.size(), versions.size());
    std::vector<std::string> kept;
    for (const std::string& name : aside) {
        EXPECT_TRUE(std::regex_match(name, kAsideName)) << name;
        kept.push_back(dir.read("data/" + name));
    }
    std::vector<std::string> expected = versions;
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

// Leftovers of the kiosk's own interrupted saves go; everything else stays,
// and so does a temporary file young enough to be another kiosk process's
// save in progress on the same folder.
TEST(LeftoverSaves, OldTemporaryFilesOfTheKiosksSavesAreRemovedAtStart) {
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".users.xml.AbC123", true, true},
        {".scores.xml.x1y2z3", true, true},
        {".am1.xml.QWERTY", true, true},
        {".n%cfcp1.xml.a1b2c3", true, true},
        {"..1.xml.a1b2c3", true, true},         // the tapping file of the user ID ".1"
        {".users.xml.Zz9Zz9", false, false},    // maybe another kiosk's save in progress
        {".settings.xml.abcdef", true, false},  // the kiosk never saves its settings
        {".song0.wav.abcdef", true, false},
        {".users.xml.abcde", true, false},
        {".users.xml.abcdef.bak", true, false},
        {".am1.xml.ab-def", true, false},
        {"users.xml.damaged-20261214-183000", true, false},
        {"am1.xml", true, false},
    };
    kt::KioskHarness k;
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const auto& c : cases) {
        k.dir.write(std::string("data/") + c.name, c.name);
        if (c.old) fs::last_write_time(k.dir.path() + "/data/" + c.name, old);
    }
    k.dir.mkdir("data/.folder.xml.abcdef");
    fs::last_write_time(k.dir.path() + "/data/.folder.xml.abcdef", old);
    k.prepare(3, 1000);
    testing::internal::CaptureStderr();
    k.start();
    const std::string log = testing::internal::GetCapturedStderr();
    for (const auto& c : cases) {
        EXPECT_EQ(k.dir.exists(std::string("data/") + c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(k.dir.exists("data/.folder.xml.abcdef"));
    EXPECT_EQ(countOf(log, "removed 5 temporary files of interrupted saves"), 1) << log;
}

TEST(LeftoverSaves, TheAgeLimitIsTheCallersChoice) {
    kt::TempWorkDir dir;
    dir.write("data/.users.xml.AbC123", "x");
    EXPECT_EQ(removeLeftoverSaves("data/", 3600), 0);
    EXPECT_TRUE(dir.exists("data/.users.xml.AbC123"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(removeLeftoverSaves("data/", 0), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dir.exists("data/.users.xml.AbC123"));
    EXPECT_EQ(removeLeftoverSaves("data/missing/", 0), 0);
}
