// data/users.xml as the server kiosk reads it at start-up, followed by what
// the table must then answer: every user ID it read can be looked up, and a
// registration on top of it gives a user ID that is new to the table.
#include <climits>
#include <cstdlib>
#include <set>

#include "fuzzSupport.h"
#include "testApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkFolder();
    static testApp* app = new testApp;
    fuzz::writeInput("data/users.xml", data, size);
    app->loadUsers("data/users.xml");

    FUZZ_CHECK(app->numUsers >= 0);
    FUZZ_CHECK(static_cast<size_t>(app->numUsers) == app->userIDs.size());
    FUZZ_CHECK(app->userNames.size() == app->userIDs.size());
    FUZZ_CHECK(app->userFullNames.size() == app->userIDs.size());
    FUZZ_CHECK(app->userDates.size() == app->userIDs.size());
    // A user ID that the file holds twice finds the later entry.
    for (int i = 0; i < app->numUsers; ++i) {
        int last = i;
        for (int j = i + 1; j < app->numUsers; ++j)
            if (app->userNames[j] == app->userNames[i]) last = j;
        if (i == last) FUZZ_CHECK(app->findUserIdByName(app->userNames[i]) == app->userIDs[i]);
    }

    // Only while the numbers stay in range: a file may hold any maxID, and a
    // user ID "zq2147483647" leaves no next number for the prefix.
    bool inRange = app->maxID < INT_MAX;
    for (const std::string& name : app->userNames)
        if (name.compare(0, 2, "zq") == 0 && std::strtoll(name.c_str() + 2, nullptr, 10) >= INT_MAX)
            inRange = false;
    if (inRange) {
        std::set<std::string> before(app->userNames.begin(), app->userNames.end());
        std::string newUserId;
        const int id = app->registerUser("zq", "fuzz", "2014-01-01-00-00-00-000", newUserId);
        FUZZ_CHECK(id == app->maxID);
        FUZZ_CHECK(before.count(newUserId) == 0);
        FUZZ_CHECK(app->findUserIdByName(newUserId) == id);
    }
    return 0;
}
