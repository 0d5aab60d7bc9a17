// Damaged and leftover files of the data folder, and the users still
// readable in a damaged users.xml (see dataFiles.h).
#include "dataFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofxXmlSettings.h"
#include "ofxXmlWellFormed.h"

namespace {

std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// rename that never replaces an existing file. Where the file system cannot
// promise that (renameat2 unsupported), an existence test comes first.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Renames the file to its name + tag + the local date and time, with "-2",
// "-3" ... when that name is taken; never over an existing file. The new
// path, or "" with errorNumber set.
std::string renameAside(const std::string& file, const std::string& tag, int& errorNumber) {
    const std::string base = file + tag + localStamp();
    std::string aside = base;
    for (int n = 2; n < 100; ++n) {
        if (renameNoReplace(file, aside)) return aside;
        errorNumber = errno;
        if (errorNumber != EEXIST) break;
        aside = base + "-" + std::to_string(n);
    }
    return std::string();
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string moveDamagedFile(const std::string& path, int& errorNumber) {
    errorNumber = 0;
    const std::string file = ofToDataPath(path);
    struct stat info;
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errorNumber = ENOENT;
        return std::string();
    }
    return renameAside(file, ".damaged-", errorNumber);
}

std::string keepDamagedFile(const std::string& path, const std::string& what) {
    int err = 0;
    const std::string aside = moveDamagedFile(path, err);
    // No file, or gone meanwhile: another kiosk process on the same folder
    // moved it.
    if (aside.empty() && err == ENOENT) return std::string();
    const std::string file = ofToDataPath(path);
    if (aside.empty()) {
        ofLogError() << file << " cannot be read and cannot be moved aside (" << std::strerror(err)
                     << "): the " << what << " starts empty and its next save replaces the file";
        return std::string();
    }
    ofLogError() << file << " cannot be read as the " << what << ": kept as " << aside << "; the "
                 << what << " starts empty";
    return aside;
}

std::string moveEarlierFile(const std::string& path, int& errorNumber) {
    errorNumber = 0;
    const std::string file = ofToDataPath(path);
    struct stat info;
    if (::lstat(file.c_str(), &info) != 0) {
        errorNumber = ENOENT;
        return std::string();
    }
    return renameAside(file, ".earlier-", errorNumber);
}

std::string keepEarlierFile(const std::string& path) {
    const std::string file = ofToDataPath(path);
    int err = 0;
    const std::string aside = moveEarlierFile(path, err);
    // No file, or gone meanwhile: nothing to keep.
    if (aside.empty() && err == ENOENT) return std::string();
    if (!aside.empty()) {
        ofLogWarning() << file << " was there before this participant's run: kept as " << aside;
    } else {
        ofLogError() << file << " was there before this participant's run and cannot be moved aside ("
                     << std::strerror(err) << "): the run replaces it";
    }
    return aside;
}

namespace {

// A path for the log, which is read in UTF-8: a byte beyond ASCII as \xNN,
// so that a name in Latin-1 bytes shows what it is.
std::string bytesForLog(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            static const char* const kHex = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

bool adoptLatin1NamedFile(const std::string& path, const std::string& latin1Path) {
    if (latin1Path.empty() || latin1Path == path) return false;
    const std::string file = ofToDataPath(path);
    const std::string older = ofToDataPath(latin1Path);
    struct stat info;
    if (::lstat(older.c_str(), &info) != 0) return false;
    if (renameNoReplace(older, file)) {
        ofLogNotice() << file << ": taken over from " << bytesForLog(older)
                      << ", the same user ID's file named in Latin-1 bytes";
        return true;
    }
    const int err = errno;
    if (err == EEXIST) {
        ofLogWarning() << bytesForLog(older)
                       << ", named in Latin-1 bytes, is left as it is: " << file
                       << " is there already";
    } else if (err != ENOENT) {
        ofLogError() << bytesForLog(older) << ", named in Latin-1 bytes, cannot be renamed to "
                     << file << " (" << std::strerror(err) << ")";
    }
    return false;
}

namespace {

// "<user" at `at` opens an element with content: "<user>" or "<user ...>",
// not "<username>" and not the empty "<user/>". The tag's end is looked for
// only up to the next '<': one before the '>' means this is no start tag the
// salvage can use, and stopping there keeps the bytes that one candidate
// looks at apart from those of the next.
bool opensUser(const std::string& s, size_t at) {
    const size_t after = at + 5;
    if (after >= s.size()) return false;
    if (s[after] == '>') return true;
    if (!std::isspace(static_cast<unsigned char>(s[after]))) return false;
    const size_t close = s.find_first_of("<>", after);
    return close != std::string::npos && s[close] == '>' && s[close - 1] != '/';
}

}  // namespace

bool recordedMaxID(const std::string& text, int& value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = ofToInt(text);
    return true;
}

salvagedUsers salvageUsers(const std::string& bytes) {
    salvagedUsers found;
    ofxXmlSettings xml;

    const std::string openMax = "<maxID>", closeMax = "</maxID>";
    const size_t maxAt = bytes.find(openMax);
    const size_t maxEnd = maxAt == std::string::npos ? maxAt : bytes.find(closeMax, maxAt);
    if (maxEnd != std::string::npos &&
        xml.loadFromBuffer(bytes.substr(maxAt, maxEnd + closeMax.size() - maxAt))) {
        found.hasMaxID = recordedMaxID(xml.getValue("maxID", ""), found.maxID);
    }

    // Each end tag closes the last element opened before it (since the end
    // of the one before): an opening that comes earlier lost its end to the
    // damage. Every byte is looked at a bounded number of times: the search
    // for end tags and the one for openings each pass over it once, a
    // candidate opening looks no further than the next '<' (so no byte is
    // looked at by two of them), and the pieces handed to the reader do not
    // overlap.
    const std::string closeUser = "</user>";
    size_t from = 0;
    for (;;) {
        const size_t end = bytes.find(closeUser, from);
        if (end == std::string::npos) break;
        // The last opening between the two ends; the search stays inside
        // them, so a file of end tags alone still costs one pass.
        size_t start = std::string::npos;
        const std::string_view between(bytes.data() + from, end - from);
        for (size_t at = between.find("<user"); at != std::string_view::npos;
             at = between.find("<user", at + 1)) {
            if (opensUser(bytes, from + at)) start = from + at;
        }
        const size_t next = end + closeUser.size();
        if (start != std::string::npos && xml.loadFromBuffer(bytes.substr(start, next - start)) &&
            xml.pushTag("user")) {
            found.users.push_back(salvagedUsers::user{
                xml.getValue("ID", 0), xml.getValue("name", ""), xml.getValue("fullname", ""),
                xml.getValue("date", "")});
        }
        from = next;
    }
    return found;
}

salvagedUsers recoverDamagedUsers(const std::string& path, bool& stillInPlace) {
    stillInPlace = false;
    int err = 0;
    const std::string aside = moveDamagedFile(path, err);
    if (aside.empty() && err == ENOENT) return salvagedUsers();
    stillInPlace = aside.empty();
    const std::string file = ofToDataPath(path);
    // The pieces are looked for in UTF-8, whatever encoding the file is in.
    salvagedUsers found =
        salvageUsers(ofxXmlDecodedText(ofBufferFromFile(stillInPlace ? file : aside).getText()));
    const size_t n = found.users.size();
    const std::string count = std::to_string(n) + (n == 1 ? " user" : " users");
    if (stillInPlace) {
        ofLogError() << file << " cannot be read as the user table and cannot be moved aside ("
                     << std::strerror(err) << "): " << count << " read back from it; " << file
                     << " is not written until it has been moved aside";
    } else {
        ofLogError() << file << " cannot be read as the user table: kept as " << aside << "; "
                     << count << " read back from it";
    }
    return found;
}

int removeLeftoverSaves(const std::string& folder, int minAgeSeconds) {
    const std::string dirPath = ofToDataPath(folder);
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return 0;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::string target;
        if (!ofIsAtomicWriteTemporary(name, &target)) continue;
        if (!endsWith(target, ".xml") || target == "settings.xml") continue;
        const std::string path = dirPath + (endsWith(dirPath, "/") ? "" : "/") + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A file written in the future (a clock set back) counts as young.
        if (info.st_mtime > now || now - info.st_mtime < minAgeSeconds) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    if (removed > 0) {
        ofLogNotice() << "removed " << removed << " temporary file" << (removed == 1 ? "" : "s")
                      << " of interrupted saves from " << dirPath;
    }
    return removed;
}
