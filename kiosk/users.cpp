// The user table of the log-in server: loading and saving data/users.xml,
// looking up user IDs, and making new user IDs from participants' names.
// Only the main thread touches the table; usersFile writes its own copy.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "dataFiles.h"
#include "entryText.h"
#include "testApp.h"
#include "xmlText.h"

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

// Notes the running number that a user ID holds after its first `length`
// bytes, when it holds one that can count (only numbers above 0 ever beat
// the starting best of 0). The prefix is kept with its Latin-1 capitals
// folded: "Öb1" of an older table counts for "öb" too, so that no two user
// IDs ever differ in the case of such a letter alone. Folding keeps the
// length in bytes.
void noteNumber(std::unordered_map<std::string, int>& best, const std::string& userId,
                size_t length) {
    int number = 0;
    if (userId.size() <= length || !readIntLikeStream(userId, length, number) || number <= 0)
        return;
    int& known = best[foldLatin1Capitals(userId.substr(0, length))];
    known = std::max(known, number);
}

// Only a user ID with a letter beyond ASCII can meet another by folding
// (every capital that folds starts with this byte), so only those go into
// the folded index; a table of ASCII user IDs costs nothing more.
bool mayFold(const std::string& userId) { return userId.find('\xC3') != std::string::npos; }

// Full name and time stamp of a registration as the index keeps them; a line
// end never reaches either (the log-in screen trims it away, and the message
// fields of a client kiosk are one line each).
std::string registrationKey(const std::string& fullName, const std::string& date) {
    std::string key;
    key.reserve(fullName.size() + date.size() + 1);
    key += fullName;
    key += '\n';
    key += date;
    return key;
}

// The index follows entries that were appended to the table's members
// directly, not through loadUsers or registerUser, and starts afresh when
// the table has shrunk.
void catchUpIndex(testApp& app) {
    const int entries = std::min({app.numUsers, static_cast<int>(app.userIDs.size()),
                                  static_cast<int>(app.userNames.size())});
    if (entries < app.indexedUsers || entries < 1) {
        app.userIdIndex.clear();
        app.foldedIdIndex.clear();
        app.bestNumberIndex.clear();
        app.registrationIndex.clear();
        app.indexedUsers = 0;
    }
    if (entries > app.indexedUsers) app.indexUser(entries - 1);
}

}  // namespace

void testApp::indexUser(int i) {
    if (i < indexedUsers) {  // the table is being filled anew (loadUsers once more)
        userIdIndex.clear();
        foldedIdIndex.clear();
        bestNumberIndex.clear();
        registrationIndex.clear();
        indexedUsers = 0;
    }
    if (indexedUsers == 0) userIdIndex.reserve(static_cast<size_t>(std::max(numUsers, i + 1)));
    // Every user ID is made with a two-character prefix: that length is
    // always kept, so no registration has to build it from the whole table.
    bestNumberIndex[2];
    for (; indexedUsers <= i; ++indexedUsers) {
        const std::string& name = userNames[indexedUsers];
        userIdIndex[name] = userIDs[indexedUsers];  // in table order: the last entry wins
        if (mayFold(name)) foldedIdIndex[foldLatin1Capitals(name)] = indexedUsers;
        const size_t i2 = static_cast<size_t>(indexedUsers);
        if (i2 < userFullNames.size() && i2 < userDates.size())
            registrationIndex.emplace(registrationKey(userFullNames[i2], userDates[i2]), indexedUsers);
        for (auto& byLength : bestNumberIndex) noteNumber(byLength.second, name, byLength.first);
    }
}

void testApp::loadUsers(const std::string& path) {
    userIDs.clear();
    userNames.clear();
    userFullNames.clear();
    userDates.clear();
    numUsers = 0;
    maxID = -1;
    usersFile.damagedFileInPlace(false);

    // Texts from an older file may hold bytes that are not UTF-8.
    const auto add = [this](int id, const std::string& name, const std::string& fullName,
                            const std::string& date) {
        userIDs.push_back(id);
        userNames.push_back(xmlSafeText(name));
        userFullNames.push_back(xmlSafeText(fullName));
        userDates.push_back(xmlSafeText(date));
        indexUser(static_cast<int>(userIDs.size()) - 1);
        if (id > maxID) maxID = id;
    };
    const auto reserve = [this](int n) {
        numUsers = n;
        userIDs.reserve(n);
        userNames.reserve(n);
        userFullNames.reserve(n);
        userDates.reserve(n);
    };

    // Whichever way the file is read, no numeric id at or below the highest
    // it records is given out again: its own maxID may count users that are
    // gone from it (a file cut short, or mended by hand). The kiosk's own
    // files hold the largest ID there, so for them nothing changes.
    const auto keepFileMaxID = [this](bool recorded, int fileMaxID) {
        if (recorded && fileMaxID > maxID) maxID = fileMaxID;
    };

    ofxXmlSettings xml;
    if (!xml.loadFile(path) || !xml.tagExists("users")) {
        // A file that is there and unreadable still holds users: it is kept
        // aside, never overwritten (their user IDs would be handed out
        // again), and every user still whole in it comes back.
        bool inPlace = false;
        const salvagedUsers found = recoverDamagedUsers(path, inPlace);
        reserve(static_cast<int>(found.users.size()));
        for (const salvagedUsers::user& u : found.users) add(u.id, u.name, u.fullName, u.date);
        keepFileMaxID(found.hasMaxID, found.maxID);
        // Until it is aside, a save would destroy it: the writer moves it first.
        usersFile.damagedFileInPlace(inPlace);
        return;
    }

    xml.pushTag("users");
    // The count comes from the user elements themselves; "records" in the
    // file is only a record of the last save.
    reserve(xml.getNumTags("user"));
    for (int i = 0; i < numUsers; ++i) {
        xml.pushTag("user", i);
        add(xml.getValue("ID", 0), xml.getValue("name", ""), xml.getValue("fullname", ""),
            xml.getValue("date", ""));
        xml.popTag();
    }
    int fileMaxID = 0;
    const bool recorded = recordedMaxID(xml.getValue("maxID", ""), fileMaxID);
    keepFileMaxID(recorded, fileMaxID);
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
    std::string storedId;
    return findUserId(userId, storedId);
}

int testApp::findUserId(const std::string& userId, std::string& storedId) {
    storedId.clear();
    if (numUsers < 1) return -1;
    catchUpIndex(*this);
    // As typed first: a table of an older version may hold two participants
    // whose user IDs differ only in the case of a letter beyond ASCII (Öb1
    // and öb1), and each reaches their own by typing it.
    const auto found = userIdIndex.find(userId);
    if (found != userIdIndex.end()) {
        storedId = userId;
        return found->second;
    }
    // Then blind to the case of letters beyond ASCII, for a participant who
    // typed such a letter in the other case. A to Z are not folded here: the
    // log-in screen has always lowered them, and a peer asking for "AM1"
    // finds nobody, as it always has.
    if (!mayFold(userId)) return -1;
    const auto folded = foldedIdIndex.find(foldLatin1Capitals(userId));
    if (folded == foldedIdIndex.end()) return -1;
    const size_t at = static_cast<size_t>(folded->second);
    storedId = userNames[at];
    return userIDs[at];
}

int testApp::findRegistration(const std::string& prefix, const std::string& fullName,
                              const std::string& date, std::string& userId) {
    userId.clear();
    if (numUsers < 1) return -1;
    catchUpIndex(*this);
    // Compared as registerUser stores them.
    const std::string cleanPrefix = xmlSafeText(prefix);
    const auto range = registrationIndex.equal_range(
        registrationKey(xmlSafeText(fullName), xmlSafeText(date)));
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& name = userNames[static_cast<size_t>(it->second)];
        // Its user ID is the prefix and a running number.
        if (name.size() > cleanPrefix.size() && name.compare(0, cleanPrefix.size(), cleanPrefix) == 0 &&
            std::isdigit(static_cast<unsigned char>(name[cleanPrefix.size()]))) {
            userId = name;
            return userIDs[static_cast<size_t>(it->second)];
        }
    }
    return -1;
}

int testApp::nextNumberForPrefix(const std::string& prefix) {
    if (numUsers < 1) return 1;
    catchUpIndex(*this);
    // A user ID counts when it begins with the prefix and has characters
    // after it. For the two-character prefixes that names give this is the
    // same as comparing the first two characters; a prefix of another length
    // (one cleaned for XML, or a client kiosk's malformed request) is thereby
    // compared in full too, so it never hands out the same user ID twice.
    // Latin-1 capitals compare folded (noteNumber), A to Z byte for byte.
    // Such a length is indexed once, when it is first asked for.
    auto byLength = bestNumberIndex.find(prefix.size());
    if (byLength == bestNumberIndex.end()) {
        byLength =
            bestNumberIndex.emplace(prefix.size(), std::unordered_map<std::string, int>()).first;
        for (int i = 0; i < indexedUsers; ++i)
            noteNumber(byLength->second, userNames[i], prefix.size());
    }
    const auto found = byLength->second.find(foldLatin1Capitals(prefix));
    const int best = found == byLength->second.end() ? 0 : found->second;
    if (best == INT_MAX) return -1;
    return best + 1;
}

std::string testApp::prefixFromName(const std::string& name) {
    // Words are divided by spaces (no-break spaces too) only; a run of them
    // counts as one. The prefix counts characters, not bytes: a letter
    // beyond ASCII is two or more bytes of UTF-8 and still one character of
    // the prefix.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < name.size() && words.size() < 2) {
        while (size_t blank = wordBlankAt(name, i)) i += blank;
        const size_t start = i;
        while (i < name.size() && !wordBlankAt(name, i)) ++i;
        if (i > start) words.push_back(name.substr(start, i - start));
    }
    if (words.empty()) return std::string();
    if (words.size() == 1) return utf8Prefix(words[0], 2);
    return utf8Prefix(words[0], 1) + utf8Prefix(words[1], 1);
}

int testApp::registerUser(const std::string& prefix, const std::string& fullName,
                          const std::string& date, std::string& newUserId) {
    newUserId.clear();
    // Whatever a client kiosk sends is stored; users.xml must stay readable.
    const std::string cleanPrefix = xmlSafeText(prefix);
    if (maxID == INT_MAX) {
        ofLogError() << "user table: every numeric id up to " << INT_MAX
                     << " is given; registration refused";
        return -1;
    }
    const int number = nextNumberForPrefix(cleanPrefix);
    if (number < 0) {
        ofLogError() << "user table: every running number up to " << INT_MAX
                     << " is given for the prefix \"" << cleanPrefix << "\"; registration refused";
        return -1;
    }
    maxID += 1;
    numUsers += 1;
    scratch() << cleanPrefix << number;
    newUserId = scratchStream.str();
    userIDs.push_back(maxID);
    userNames.push_back(newUserId);
    userFullNames.push_back(xmlSafeText(fullName));
    userDates.push_back(xmlSafeText(date));
    indexUser(numUsers - 1);
    return maxID;
}
