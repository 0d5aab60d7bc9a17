// Files of the data folder that survive damage: a users.xml or scores.xml
// that exists but cannot be read is kept aside (never overwritten by the next
// save), and temporary files of interrupted saves are removed at start when
// they cannot belong to a save in progress. Real kiosks on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dataFiles.h"
#include "kioskHarness.h"

namespace fs = std::filesystem;

namespace {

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
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() + "/data")) {
        const std::string name = e.path().filename().string();
        if (name.rfind(stem + ".damaged-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

const std::regex kAsideName(R"((users|scores)\.xml\.damaged-\d{8}-\d{6}(-\d+)?)");

}  // namespace

// The users stay on disk under a name that says what happened, beside the
// new file that the first registration writes.
TEST(DamagedFiles, AnUnreadableUsersFileIsKeptBesideTheNewOne) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", kTwoUsers.substr(0, kTwoUsers.size() / 2)},
        {"wrong root", "<people><user><ID>3</ID></user></people>\n"},
        {"NUL byte", kTwoUsers.substr(0, 60) + '\0' + kTwoUsers.substr(60)},
        {"text after the root", kTwoUsers + "garbage\n"},
        {"empty", ""},
        {"nested 300,000 deep", nested(300000, "users")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kt::KioskHarness k;
        k.dir.write("data/users.xml", c.bytes);
        k.prepare(3, 1000);
        testing::internal::CaptureStderr();
        testApp* app = k.start();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(app->numUsers, 0);
        EXPECT_EQ(app->maxID, -1);
        EXPECT_FALSE(k.dir.exists("data/users.xml"));
        const std::vector<std::string> aside = keptAside(k.dir, "users.xml");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(std::regex_match(aside[0], kAsideName)) << aside[0];
        EXPECT_EQ(k.dir.read("data/" + aside[0]), c.bytes);
        EXPECT_EQ(countOf(log, "kept as data/" + aside[0]), 1) << log;

        k.click(app->guiLogin, "ID");
        k.type("anna maria");
        k.click(app->guiLogin, "START");
        ASSERT_TRUE(k.framesUntilLoggedIn());
        EXPECT_EQ(app->tapping.fileStem, "am1");
        EXPECT_EQ(app->tapping.userID, 0);
        ASSERT_TRUE(k.dir.exists("data/users.xml"));
        EXPECT_NE(k.dir.read("data/users.xml").find("<name>am1</name>"), std::string::npos);
        EXPECT_EQ(k.dir.read("data/" + aside[0]), c.bytes) << "the old users are still there";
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
