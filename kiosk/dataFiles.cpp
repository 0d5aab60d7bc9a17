// Damaged and leftover files of the data folder (see dataFiles.h).
#include "dataFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofUtils.h"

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

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string keepDamagedFile(const std::string& path, const std::string& what) {
    const std::string file = ofToDataPath(path);
    struct stat info;
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();

    const std::string base = file + ".damaged-" + localStamp();
    std::string aside = base;
    bool moved = false;
    int err = 0;
    for (int n = 2; n < 100; ++n) {
        if (renameNoReplace(file, aside)) {
            moved = true;
            break;
        }
        err = errno;
        if (err != EEXIST) break;
        aside = base + "-" + std::to_string(n);
    }
    // Gone meanwhile: another kiosk process on the same folder moved it.
    if (!moved && err == ENOENT) return std::string();
    if (!moved) {
        ofLogError() << file << " cannot be read and cannot be moved aside (" << std::strerror(err)
                     << "): the " << what << " starts empty and its next save replaces the file";
        return std::string();
    }
    ofLogError() << file << " cannot be read as the " << what << ": kept as " << aside << "; the "
                 << what << " starts empty";
    return aside;
}

std::string keepEarlierFile(const std::string& path) {
    const std::string file = ofToDataPath(path);
    struct stat info;
    if (::lstat(file.c_str(), &info) != 0) return std::string();
    const std::string base = file + ".earlier-" + localStamp();
    std::string aside = base;
    for (int n = 2; n < 100; ++n) {
        if (renameNoReplace(file, aside)) {
            ofLogWarning() << file << " was there before this participant's run: kept as " << aside;
            return aside;
        }
        if (errno != EEXIST) break;
        aside = base + "-" + std::to_string(n);
    }
    if (errno != ENOENT)
        ofLogError() << file << " was there before this participant's run and cannot be moved aside ("
                     << std::strerror(errno) << "): the run replaces it";
    return std::string();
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
