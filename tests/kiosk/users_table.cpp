// The user table on its own: user IDs from names, the next running number,
// lookups, and data/users.xml read and written byte for byte. A bare
// application object in a temporary working folder; no set-up needed.
#include <gtest/gtest.h>

#include <memory>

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
        {"anna maria", "am"}, {"anna  maria", "am"},  // a run of spaces divides like one
        {"joana", "jo"},      {"a b c", "ab"},        // further words play no part
        {"r2 d2", "rd"},      {"42", "42"},          {"n/a", "n/"},  // punctuation stays
        {"o'neil x", "ox"},   {"a\tb", "a\t"},                       // only spaces divide words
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
        {"no users element", "<people><user><ID>4</ID></user></people>", 0, -1, {}, {}},
        {"records and maxID are not read",
         "<users><records>5</records><maxID>99</maxID>"
         "<user><ID>2</ID><name>am1</name><fullname>anna maria</fullname><date>d</date></user>"
         "<user><ID>7</ID><name>jo1</name><fullname>joana</fullname><date>d</date></user>"
         "<user><ID>4</ID><name>am2</name><fullname>anna maria</fullname><date>d</date></user>"
         "</users>",
         3,
         7,
         {2, 7, 4},
         {"am1", "jo1", "am2"}},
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

TEST_F(UsersFixture, NextNumericIdFollowsTheLargestIdInTheFile) {
    dir.write("data/users.xml",
              "<users><records>5</records><maxID>99</maxID>"
              "<user><ID>2</ID><name>am1</name></user><user><ID>7</ID><name>am7</name></user>"
              "<user><ID>4</ID><name>an9</name></user></users>");
    app->loadUsers("data/users.xml");
    std::string userId;
    EXPECT_EQ(app->registerUser("am", "anna maria", "d", userId), 8);
    EXPECT_EQ(userId, "am8");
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

}  // namespace
