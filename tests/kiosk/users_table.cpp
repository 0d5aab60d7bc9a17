// The user table on its own: user IDs from names, the next running number,
// lookups, and data/users.xml read and written byte for byte. A bare
// application object in a temporary working folder; no set-up needed.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <sstream>

#include "entryText.h"
#include "testApp.h"
#include "testSupport.h"

namespace {

struct UsersFixture : ::testing::Test {
    kt::TempWorkDir dir;
    std::unique_ptr<testApp> app = std::make_unique<testApp>();

    void addUser(int id, const std::string& userId) {
        app->userIDs.push_back(id);
        app->userNames.push_back(userId);
        app->userFullNames.push_back("someone");
        app->userDates.push_back("2014-03-07-09-05-02-046");
        app->numUsers = static_cast<int>(app->userIDs.size());
        if (id > app->maxID) app->maxID = id;
    }
};

TEST_F(UsersFixture, PrefixFromName) {
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"anna maria", "am"},
        {"anna  maria", "am"},  // a run of spaces divides like one
        {"joana", "jo"},
        {"a b c", "ab"},  // further words play no part
        {"r2 d2", "rd"},
        {"42", "42"},
        {"n/a", "n/"},  // punctuation stays
        {"o'neil x", "ox"},
        {"a\tb", "a\t"},  // only spaces divide words
        // Characters, not bytes: letters beyond ASCII are whole in the prefix
        // ("\x" takes every hex digit that follows, hence "\xB6" "b").
        {"\xC3\xB6sten berg",
         "\xC3\xB6"
         "b"},
        {"\xC3\xA9lodie", "\xC3\xA9l"},
        {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"b\xC3\xB6rk", "b\xC3\xB6"},
        {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5", "\xE6\x97\xA5\xF0\x9F\x8E\xB5"},
        {"\xD6sten berg",
         "\xD6"
         "b"},  // a Latin-1 byte is one character too
        // A no-break space divides words as a space does, alone, in a run
        // or mixed with spaces, so it never becomes part of the prefix.
        {"ana\xC2\xA0lopez", "al"},
        {"\xC2\xA0"
         "ana \xC2\xA0\xC2\xA0lopez",
         "al"},
        {"a\xC2\xA0"
         "b",
         "ab"},
        {"\xC3\xA9\xC2\xA0\xC3\xB1o", "\xC3\xA9\xC3\xB1"},
        {"\xC2\xA0\xC2\xA0", ""},
        {"\xC2\xA1\xC2\xA1", "\xC2\xA1\xC2\xA1"},  // the inverted "!" beside it is no blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(app->prefixFromName(c.name), c.prefix) << "name '" << c.name << "'";
}

TEST_F(UsersFixture, NextNumberForPrefixReadsTheNumberAfterTwoCharacters) {
    EXPECT_EQ(app->nextNumberForPrefix("am"), 1) << "empty table";

    const struct {
        std::vector<std::string> ids;
        const char* prefix;
        int next;
    } cases[] = {
        {{"am1", "am7", "an9", "am"}, "am", 8},
        {{"an9"}, "am", 1},
        {{"am"}, "am", 1},    // nothing after the prefix
        {{"amx"}, "am", 1},   // no digit
        {{"am3x"}, "am", 4},  // digits up to the first other character
        {{"am-4"}, "am", 1},  // a negative number never lowers the best below 0
        {{"am-4", "am2"}, "am", 3},
        {{"am99999999999"}, "am", 1},  // does not fit an int: counts for nothing
        {{"am 5"}, "am", 6},           // leading white space is skipped
        {{"am+5"}, "am", 6},
        {{"AM9", "am2"}, "am", 3},  // prefixes compare byte for byte
        {{"a", "am1"}, "am", 2},    // an ID shorter than two characters never matches
    };
    for (const auto& c : cases) {
        app = std::make_unique<testApp>();
        for (size_t i = 0; i < c.ids.size(); ++i) addUser(static_cast<int>(i), c.ids[i]);
        EXPECT_EQ(app->nextNumberForPrefix(c.prefix), c.next) << "first id " << c.ids[0];
    }
}

TEST_F(UsersFixture, FindUserIdByNameTakesTheLastEqualEntry) {
    EXPECT_EQ(app->findUserIdByName("am1"), -1) << "empty table";
    addUser(0, "am1");
    addUser(3, "jo1");
    addUser(5, "am1");
    const struct {
        const char* id;
        int expected;
    } cases[] = {{"am1", 5},   {"jo1", 3},  {"AM1", -1}, {"am", -1},
                 {"am10", -1}, {"zz9", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(app->findUserIdByName(c.id), c.expected) << c.id;
}

TEST_F(UsersFixture, RegisterUserGivesTheNextIdsAndAppends) {
    app->loadUsers("data/users.xml");  // no file: empty table, maxID -1
    ASSERT_EQ(app->numUsers, 0);
    ASSERT_EQ(app->maxID, -1);

    std::string userId;
    EXPECT_EQ(app->registerUser("am", "anna maria", "d1", userId), 0);
    EXPECT_EQ(userId, "am1");
    EXPECT_EQ(app->registerUser("am", "anna maria", "d2", userId), 1);
    EXPECT_EQ(userId, "am2") << "the same name registered twice gets a second ID";
    EXPECT_EQ(app->registerUser("jo", "joana", "d3", userId), 2);
    EXPECT_EQ(userId, "jo1");

    EXPECT_EQ(app->numUsers, 3);
    EXPECT_EQ(app->maxID, 2);
    EXPECT_EQ(app->userIDs, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(app->userNames, (std::vector<std::string>{"am1", "am2", "jo1"}));
    EXPECT_EQ(app->userFullNames, (std::vector<std::string>{"anna maria", "anna maria", "joana"}));
    EXPECT_EQ(app->userDates, (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_FALSE(dir.exists("data/users.xml")) << "registering does not save";
}

TEST_F(UsersFixture, LoadUsersCases) {
    const struct {
        const char* what;
        const char* file;  // nullptr: no file
        int numUsers;
        int maxID;
        std::vector<int> ids;
        std::vector<std::string> names;
    } cases[] = {
        {"no file", nullptr, 0, -1, {}, {}},
        {"not XML", "<users><user>", 0, -1, {}, {}},
        // Damage: the file is kept aside and its whole user elements read back.
        {"no users element", "<people><user><ID>4</ID></user></people>", 1, 4, {4}, {""}},
        // A maxID above every ID counts users that are gone from the file
        // (cut away, or mended by hand): no id at or below it is given again.
        {"records is not read, a maxID above the IDs is kept",
         "<users><records>5</records><maxID>99</maxID>"
         "<user><ID>2</ID><name>am1</name><fullname>anna maria</fullname><date>d</date></user>"
         "<user><ID>7</ID><name>jo1</name><fullname>joana</fullname><date>d</date></user>"
         "<user><ID>4</ID><name>am2</name><fullname>anna maria</fullname><date>d</date></user>"
         "</users>",
         3,
         99,
         {2, 7, 4},
         {"am1", "jo1", "am2"}},
        {"maxID equal to the largest ID",
         "<users><maxID>7</maxID><user><ID>7</ID></user><user><ID>2</ID></user></users>",
         2,
         7,
         {7, 2},
         {"", ""}},
        {"maxID below the largest ID",
         "<users><maxID>3</maxID><user><ID>7</ID><name>a</name></user></users>",
         1,
         7,
         {7},
         {"a"}},
        {"maxID that is no number",
         "<users><maxID>x99</maxID><user><ID>7</ID><name>a</name></user></users>",
         1,
         7,
         {7},
         {"a"}},
        {"maxID that is no number, no users", "<users><maxID>x</maxID></users>", 0, -1, {}, {}},
        {"maxID empty", "<users><maxID></maxID></users>", 0, -1, {}, {}},
        {"maxID read as a damaged file's is",
         "<users><maxID> +40 </maxID><user><ID>7</ID><name>a</name></user></users>",
         1,
         40,
         {7},
         {"a"}},
        {"maxID beyond an int",
         "<users><maxID>99999999999</maxID><user><ID>7</ID><name>a</name></user></users>",
         1,
         INT_MAX,
         {7},
         {"a"}},
        {"missing ID and name",
         "<users><user><name>am1</name></user><user><ID>3</ID></user></users>",
         2,
         3,
         {0, 3},
         {"am1", ""}},
        {"IDs read from the start of the text",
         "<users><user><ID>12x</ID><name>a</name></user><user><ID>x12</ID><name>b</name></user></"
         "users>",
         2,
         12,
         {12, 0},
         {"a", "b"}},
        {"an empty users element",
         "<users><records>0</records><maxID>-1</maxID></users>",
         0,
         -1,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.remove("data/users.xml");
        if (c.file) dir.write("data/users.xml", c.file);
        app = std::make_unique<testApp>();
        app->loadUsers("data/users.xml");
        EXPECT_EQ(app->numUsers, c.numUsers);
        EXPECT_EQ(app->maxID, c.maxID);
        EXPECT_EQ(app->userIDs, c.ids);
        EXPECT_EQ(app->userNames, c.names);
        EXPECT_EQ(app->userFullNames.size(), c.ids.size());
        EXPECT_EQ(app->userDates.size(), c.ids.size());
    }
}

TEST_F(UsersFixture, NextNumericIdFollowsTheLargestRecordedId) {
    const struct {
        const char* maxID;
        int next;
    } cases[] = {{"99", 100}, {"7", 8}, {"3", 8}, {"none", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxID);
        dir.write("data/users.xml", std::string("<users><records>5</records><maxID>") + c.maxID +
                                        "</maxID><user><ID>2</ID><name>am1</name></user>"
                                        "<user><ID>7</ID><name>am7</name></user>"
                                        "<user><ID>4</ID><name>an9</name></user></users>");
        app = std::make_unique<testApp>();
        app->loadUsers("data/users.xml");
        std::string userId;
        EXPECT_EQ(app->registerUser("am", "anna maria", "d", userId), c.next);
        EXPECT_EQ(userId, "am8");
    }
}

// O with diaeresis and e with acute, capital and small, and the
// multiplication sign, in UTF-8.
const std::string kOeCap = "\xC3\x96", kOe = "\xC3\xB6";
const std::string kEacuteCap = "\xC3\x89", kEacute = "\xC3\xA9";
const std::string kTimes = "\xC3\x97";

// A users.xml of the last version, whose log-in screen lowered A to Z only:
// user IDs may hold capitals beyond ASCII, as typed.
TEST_F(UsersFixture, UserIdsOfAnOlderTableAreBlindToLatinCapitals) {
    dir.write(
        "data/users.xml",
        "<users><records>3</records><maxID>2</maxID>"
        "<user><ID>0</ID><name>am1</name><fullname>anna maria</fullname><date>d0</date></user>"
        "<user><ID>1</ID><name>" +
            kOeCap + "b1</name><fullname>" + kOeCap +
            "sten berg</fullname><date>d1</date></user>"
            "<user><ID>2</ID><name>" +
            kEacute + "n1</name><fullname>" + kEacute +
            "lodie n</fullname><date>d2</date></user></users>");
    app->loadUsers("data/users.xml");
    const struct {
        std::string userId;
        int found;
    } lookups[] = {
        {kOe + "b1", 1},     // as the log-in screen now sends it
        {kOeCap + "b1", 1},  // as stored
        {kEacuteCap + "n1", 2},
        {kEacute + "n1", 2},
        {kOeCap + "B1", -1},  // A to Z stay byte for byte in the table
        {"AM1", -1},
        {kOe + "b2", -1},
        {kTimes + "b1", -1},  // the multiplication sign is not a capital
    };
    for (const auto& l : lookups) EXPECT_EQ(app->findUserIdByName(l.userId), l.found) << l.userId;

    EXPECT_EQ(app->nextNumberForPrefix(kOe + "b"), 2);
    EXPECT_EQ(app->nextNumberForPrefix(kOeCap + "b"), 2);
    EXPECT_EQ(app->nextNumberForPrefix(kEacuteCap + "n"), 2);
    EXPECT_EQ(app->nextNumberForPrefix(kOe + "B"), 1);

    // The next "Östen Berg" is told öb2, never a second öb1 beside Öb1, and
    // is found again by either case.
    std::string userId;
    EXPECT_EQ(app->registerUser(kOe + "b", kOe + "sten berg", "d3", userId), 3);
    EXPECT_EQ(userId, kOe + "b2");
    EXPECT_EQ(app->findUserIdByName(kOeCap + "b2"), 3);
    EXPECT_EQ(app->findUserIdByName(kOe + "b1"), 1);
    std::string again;
    EXPECT_EQ(app->findRegistration(kOe + "b", kOe + "sten berg", "d3", again), 3)
        << "a resend of that registration";
    EXPECT_EQ(again, userId);
    EXPECT_EQ(app->findRegistration(kOeCap + "b", kOeCap + "sten berg", "d1", again), 1)
        << "a resend from a kiosk of the last version";
    EXPECT_EQ(again, kOeCap + "b1");
}

// Two participants of the last version whose user IDs differ in the case of
// such a letter alone: the one typed exactly as the screen sends it wins.
TEST_F(UsersFixture, AnExactUserIdComesBeforeAFoldedOne) {
    addUser(1, kOeCap + "b1");
    addUser(4, kOe + "b1");
    addUser(6, kOeCap + "b3");
    EXPECT_EQ(app->findUserIdByName(kOe + "b1"), 4);
    EXPECT_EQ(app->findUserIdByName(kOeCap + "b1"), 1) << "asked for as stored, by a peer";
    EXPECT_EQ(app->findUserIdByName(kOe + "b3"), 6);
    EXPECT_EQ(app->nextNumberForPrefix(kOe + "b"), 4);
}

TEST_F(UsersFixture, SaveUsersWritesTheExactFile) {
    app->loadUsers("data/users.xml");  // no file
    app->saveUsers("data/users.xml");
    EXPECT_EQ(dir.read("data/users.xml"),
              "<users>\n"
              "    <records>0</records>\n"
              "    <maxID>-1</maxID>\n"
              "</users>\n")
        << "a server that registered nobody";

    std::string userId;
    app->registerUser("am", "anna maria", "2014-03-07-09-05-02-046", userId);
    app->registerUser("ac", "a<&>b c", "2014-03-07-09-05-03-001", userId);
    app->saveUsers("data/users.xml");
    EXPECT_EQ(dir.read("data/users.xml"),
              "<users>\n"
              "    <records>2</records>\n"
              "    <maxID>1</maxID>\n"
              "    <user>\n"
              "        <ID>0</ID>\n"
              "        <name>am1</name>\n"
              "        <fullname>anna maria</fullname>\n"
              "        <date>2014-03-07-09-05-02-046</date>\n"
              "    </user>\n"
              "    <user>\n"
              "        <ID>1</ID>\n"
              "        <name>ac1</name>\n"
              "        <fullname>a&lt;&amp;&gt;b c</fullname>\n"
              "        <date>2014-03-07-09-05-03-001</date>\n"
              "    </user>\n"
              "</users>\n");
}

TEST_F(UsersFixture, SavedTableLoadsBackTheSame) {
    std::string userId;
    app->loadUsers("data/users.xml");
    for (const char* name : {"anna maria", "joana", "'>$(x) `y`;", "r2 d2", "n/a"}) {
        app->registerUser(app->prefixFromName(name), name, "2014-03-07-09-05-02-046", userId);
    }
    app->saveUsers("data/users.xml");

    testApp loaded;
    loaded.loadUsers("data/users.xml");
    EXPECT_EQ(loaded.numUsers, app->numUsers);
    EXPECT_EQ(loaded.maxID, app->maxID);
    EXPECT_EQ(loaded.userIDs, app->userIDs);
    EXPECT_EQ(loaded.userNames, app->userNames);
    EXPECT_EQ(loaded.userFullNames, app->userFullNames);
    EXPECT_EQ(loaded.userDates, app->userDates);
}

TEST_F(UsersFixture, NextNumberNearTheIntLimit) {
    addUser(0, "am2147483646");
    EXPECT_EQ(app->nextNumberForPrefix("am"), 2147483647);
    app = std::make_unique<testApp>();
    addUser(0, "am2147483648");  // one past the limit: counts for nothing
    EXPECT_EQ(app->nextNumberForPrefix("am"), 1);
}

// The scan that the index replaces, written out plainly. The running number
// is read with a real formatted stream read, the rule the index imitates.
struct ScanReference {
    std::vector<int> ids;
    std::vector<std::string> names;

    // The last equal entry; without one, the last entry equal with Latin-1
    // capitals folded.
    int find(const std::string& userId) const {
        int found = -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == userId) found = ids[i];
        if (found != -1) return found;
        for (size_t i = 0; i < names.size(); ++i)
            if (foldLatin1Capitals(names[i]) == foldLatin1Capitals(userId)) found = ids[i];
        return found;
    }
    // Two-character prefixes by the first two characters; a prefix of another
    // length by the whole prefix (so that such a prefix never repeats an ID).
    int next(const std::string& prefix) const {
        if (names.empty()) return 1;
        int best = 0;
        for (const std::string& name : names) {
            if (name.size() <= prefix.size() ||
                foldLatin1Capitals(name.substr(0, prefix.size())) != foldLatin1Capitals(prefix))
                continue;
            std::istringstream in(name.substr(prefix.size()));
            int number = 0;
            if (in >> number && number > best) best = number;
        }
        return best == INT_MAX ? -1 : best + 1;
    }
};

TEST_F(UsersFixture, IndexAnswersAsAScanOfTheTable) {
    std::mt19937 random(20261214);
    // Few characters, so that prefixes and user IDs meet often; O with
    // diaeresis in both cases, so that they also meet by folding.
    const std::vector<std::string> chars = {"a", "b", kOeCap, kOe, "1", " ", "+", "-", "x"};
    auto randomText = [&](int maxLength) {
        std::string t;
        for (int n = std::uniform_int_distribution<int>(0, maxLength)(random); n > 0; --n)
            t += chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(random)];
        return t;
    };
    auto randomPrefix = [&] {
        // Mostly two characters, as names give; sometimes another length.
        const int lengths[] = {2, 2, 2, 2, 0, 1, 3};
        std::string p = randomText(0);
        const int length = lengths[std::uniform_int_distribution<int>(0, 6)(random)];
        for (int i = 0; i < length; ++i)
            p += chars[std::uniform_int_distribution<size_t>(0, 4)(random)];
        return p;
    };
    const std::vector<std::string> bigNumbers = {"2147483647",  "2147483648", "99999999999",
                                                 "-2147483648", "0",          "007"};

    for (int round = 0; round < 10; ++round) {
        app = std::make_unique<testApp>();
        app->loadUsers("data/no-such-file.xml");
        ScanReference ref;
        for (int step = 0; step < 200; ++step) {
            const int what = std::uniform_int_distribution<int>(0, 9)(random);
            if (what < 5) {
                std::string userId;
                const std::string prefix = randomPrefix();
                const int id = app->registerUser(prefix, "n", "d", userId);
                const int number = ref.next(prefix);
                if (number == -1) {  // a table entry holds the largest number
                    ASSERT_EQ(id, -1);
                    ASSERT_EQ(userId, "");
                    continue;
                }
                ASSERT_NE(id, -1);
                ASSERT_EQ(userId, prefix + std::to_string(number));
                ASSERT_EQ(ref.find(userId), -1) << "user ID " << userId << " given twice";
                ref.ids.push_back(id);
                ref.names.push_back(userId);
            } else if (what < 9) {
                // Entries of any shape, as a file may hold them.
                std::string userId = randomText(6);
                if (what == 8)
                    userId = randomText(2) + bigNumbers[std::uniform_int_distribution<size_t>(
                                                 0, bigNumbers.size() - 1)(random)];
                const int id = std::uniform_int_distribution<int>(-3, 50)(random);
                addUser(id, userId);
                ref.ids.push_back(id);
                ref.names.push_back(userId);
            } else {
                app->saveUsers("data/users.xml");
                app->loadUsers("data/users.xml");
                ref.names = app->userNames;  // the XML reader condenses white space
            }
            for (int q = 0; q < 5; ++q) {
                const std::string prefix = randomPrefix();
                ASSERT_EQ(app->nextNumberForPrefix(prefix), ref.next(prefix))
                    << "prefix '" << prefix << "' after step " << step;
                const std::string userId = q < 3 && !ref.names.empty()
                                               ? ref.names[std::uniform_int_distribution<size_t>(
                                                     0, ref.names.size() - 1)(random)]
                                               : randomText(5);
                ASSERT_EQ(app->findUserIdByName(userId), ref.find(userId)) << "'" << userId << "'";
            }
        }
    }
}

TEST_F(UsersFixture, PrefixesOfOtherLengthsNeverRepeatAUserId) {
    // Such prefixes come from cleaned names and from malformed requests.
    std::string userId;
    std::vector<std::string> given;
    for (const char* prefix : {"a", "a1", "a", "a1", "", "", "amx", "amx", "a", "a"}) {
        app->registerUser(prefix, "n", "d", userId);
        for (const std::string& earlier : given)
            EXPECT_NE(userId, earlier) << "prefix '" << prefix << "'";
        given.push_back(userId);
    }
    // "a" counts the numbers after "a" in "a1", "a11" and so on.
    EXPECT_EQ(given, (std::vector<std::string>{"a1", "a11", "a12", "a13", "1", "2", "amx1", "amx2",
                                               "a14", "a15"}));
}

TEST_F(UsersFixture, RegisterUserRefusesAtTheTopOfTheRange) {
    const struct {
        const char* what;
        int id;
        const char* userId;
        const char* prefix;
        int expectedId;  // -1: refused
        const char* expectedUserId;
    } cases[] = {
        {"numeric ids used up", INT_MAX, "am1", "jo", -1, ""},
        {"running numbers of the prefix used up", 3, "am2147483647", "am", -1, ""},
        {"another prefix still registers", 3, "am2147483647", "an", 4, "an1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app = std::make_unique<testApp>();
        addUser(c.id, c.userId);
        std::string userId = "unchanged";
        EXPECT_EQ(app->registerUser(c.prefix, "n", "d", userId), c.expectedId);
        EXPECT_EQ(userId, c.expectedUserId);
        const int added = c.expectedId == -1 ? 0 : 1;
        EXPECT_EQ(app->numUsers, 1 + added);
        EXPECT_EQ(app->userNames.size(), 1u + added);
        EXPECT_EQ(app->userFullNames.size(), 1u + added);
        EXPECT_EQ(app->maxID, c.expectedId == -1 ? c.id : c.expectedId);
    }
}

TEST_F(UsersFixture, RegistrationsReachTheLastIdsAndStop) {
    addUser(INT_MAX - 2, "am2147483645");
    std::string userId;
    EXPECT_EQ(app->registerUser("am", "n", "d", userId), INT_MAX - 1);
    EXPECT_EQ(userId, "am2147483646");
    EXPECT_EQ(app->registerUser("am", "n", "d", userId), INT_MAX);
    EXPECT_EQ(userId, "am2147483647");
    EXPECT_EQ(app->registerUser("jo", "n", "d", userId), -1) << "no numeric id left";
    EXPECT_EQ(app->numUsers, 3);
    EXPECT_EQ(app->nextNumberForPrefix("am"), -1) << "no running number left either";
}

TEST_F(UsersFixture, RegisterUserStoresCleanTexts) {
    app->loadUsers("data/users.xml");  // no file: the first numeric id is 0
    std::string userId;
    // A control character in the prefix is left out; the user ID is made
    // from what remains, and the caller is told that user ID.
    EXPECT_EQ(app->registerUser("a\x01", "anna\x02 \xFFmaria\t", "2014\x1b-03", userId), 0);
    EXPECT_EQ(userId, "a1");
    EXPECT_EQ(app->registerUser("\x85", "x", "d", userId), 1);
    EXPECT_EQ(userId,
              "\xEF\xBF\xBD"
              "1")
        << "a stray byte without a Latin-1 letter becomes U+FFFD";
    EXPECT_EQ(app->registerUser("\x85", "x", "d", userId), 2);
    EXPECT_EQ(userId,
              "\xEF\xBF\xBD"
              "2");
    EXPECT_EQ(app->registerUser("\xC3", "x", "d", userId), 3);
    EXPECT_EQ(userId, "\xC3\x83" "1")
        << "a cut sequence's lead is its Latin-1 letter";
    EXPECT_EQ(app->userFullNames[0], "anna \xC3\xBFmaria\t");
    EXPECT_EQ(app->userDates[0], "2014-03");
    EXPECT_EQ(app->findUserIdByName("\xEF\xBF\xBD"
                                    "2"),
              2);
}

}  // namespace
