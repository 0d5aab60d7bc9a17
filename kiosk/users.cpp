// The user table of the log-in server: loading and saving data/users.xml,
// looking up user IDs, and making new user IDs from participants' names.
// Only the main thread touches the table; usersFile writes its own copy.
#include <cctype>
#include <climits>
#include <cstdint>

#include "testApp.h"

namespace {

// Reads an int the way `stream >> int` does: white space skipped, one
// optional sign, then digits up to the first other character. False when no
// digit came or the value does not fit an int.
bool readIntLikeStream(const std::string& text, size_t from, int& value) {
    size_t i = from;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        // Past INT_MAX + 1 nothing can fit any more; keep counting digits only.
        if (magnitude <= static_cast<int64_t>(INT_MAX) + 1)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (digits == 0) return false;
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

void testApp::loadUsers(const std::string& path) {
    userIDs.clear();
    userNames.clear();
    userFullNames.clear();
    userDates.clear();
    numUsers = 0;
    maxID = -1;

    ofxXmlSettings xml;
    if (!xml.loadFile(path) || !xml.tagExists("users")) return;

    xml.pushTag("users");
    // The count and maxID come from the user elements themselves; "records"
    // and "maxID" in the file are only a record of the last save.
    numUsers = xml.getNumTags("user");
    userIDs.reserve(numUsers);
    userNames.reserve(numUsers);
    userFullNames.reserve(numUsers);
    userDates.reserve(numUsers);
    for (int i = 0; i < numUsers; ++i) {
        xml.pushTag("user", i);
        const int id = xml.getValue("ID", 0);
        userIDs.push_back(id);
        userNames.push_back(xml.getValue("name", ""));
        userFullNames.push_back(xml.getValue("fullname", ""));
        userDates.push_back(xml.getValue("date", ""));
        xml.popTag();
        if (id > maxID) maxID = id;
    }
    xml.popTag();
}

void testApp::saveUsers(const std::string& path) {
    // The writer's printing, so a one-off save and the writer's saves give
    // the same bytes. A failed save leaves the old file; the next one retries.
    ofWriteFileAtomically(ofToDataPath(path), usersWriter::print(userIDs, userNames, userFullNames,
                                                                 userDates, numUsers, maxID));
}

unsigned long long testApp::requestUsersSave() {
    return usersFile.requestSave(userIDs, userNames, userFullNames, userDates, numUsers, maxID);
}

int testApp::findUserIdByName(const std::string& userId) {
    // The last entry wins, so a user ID that was somehow given twice finds
    // the newer participant.
    int found = -1;
    for (int i = 0; i < numUsers; ++i) {
        if (userNames[i] == userId) found = userIDs[i];
    }
    return found;
}

int testApp::nextNumberForPrefix(const std::string& prefix) {
    if (numUsers < 1) return 1;
    int best = 0;
    for (int i = 0; i < numUsers; ++i) {
        const std::string& name = userNames[i];
        if (name.compare(0, 2, prefix) != 0 || name.size() <= 2) continue;
        int number = 0;
        if (readIntLikeStream(name, 2, number) && number > best) best = number;
    }
    return best + 1;
}

std::string testApp::prefixFromName(const std::string& name) {
    // Words are divided by spaces only; a run of spaces counts as one.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < name.size() && words.size() < 2) {
        while (i < name.size() && name[i] == ' ') ++i;
        const size_t start = i;
        while (i < name.size() && name[i] != ' ') ++i;
        if (i > start) words.push_back(name.substr(start, i - start));
    }
    if (words.empty()) return std::string();
    if (words.size() == 1) return words[0].substr(0, 2);
    return std::string(1, words[0][0]) + words[1][0];
}

int testApp::registerUser(const std::string& prefix, const std::string& fullName,
                          const std::string& date, std::string& newUserId) {
    const int number = nextNumberForPrefix(prefix);
    maxID += 1;
    numUsers += 1;
    scratch() << prefix << number;
    newUserId = scratchStream.str();
    userIDs.push_back(maxID);
    userNames.push_back(newUserId);
    userFullNames.push_back(fullName);
    userDates.push_back(date);
    return maxID;
}
