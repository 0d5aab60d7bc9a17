// Directory listings, absolute paths, whole-file reads and atomic file
// replacement.
#include "ofFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ofLog.h"
#include "ofUtils.h"

namespace fs = std::filesystem;

int ofDirectory::listDir(const std::string& path) {
    folder_ = path;
    names_.clear();
    std::error_code ec;
    fs::directory_iterator it(ofToDataPath(path), ec);
    if (ec) return 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        names_.push_back(std::move(name));
    }
    // Byte-wise order, independent of the file system and the locale, so a
    // copied sounds folder gives every song the same index.
    std::sort(names_.begin(), names_.end());
    return size();
}

int ofDirectory::size() const { return static_cast<int>(names_.size()); }

std::string ofDirectory::getName(int i) const {
    if (i < 0 || i >= size()) return std::string();
    return names_[static_cast<size_t>(i)];
}

std::string ofDirectory::getPath(int i) const {
    if (i < 0 || i >= size()) return std::string();
    if (!folder_.empty() && folder_.back() == '/') return folder_ + names_[static_cast<size_t>(i)];
    return folder_ + "/" + names_[static_cast<size_t>(i)];
}

std::string ofFilePath::getAbsolutePath(const std::string& path, bool relativeToData) {
    const std::string p = relativeToData ? ofToDataPath(path) : path;
    std::error_code ec;
    std::string abs = fs::absolute(fs::path(p), ec).lexically_normal().string();
    if (ec) abs = p;
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    return abs;
}

ofBuffer ofBufferFromFile(const std::string& path) {
    std::ifstream in(ofToDataPath(path), std::ios::binary);
    if (!in) return ofBuffer();
    std::ostringstream text;
    text << in.rdbuf();
    return ofBuffer(text.str());
}

namespace {

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ofWriteFileAtomically(const std::string& absoluteOrRelativePath, const std::string& bytes) {
    int err = 0;
    if (ofWriteFileAtomically(absoluteOrRelativePath, bytes, err)) return true;
    ofLogError() << "cannot write " << absoluteOrRelativePath << ": " << std::strerror(err);
    return false;
}

bool ofWriteFileAtomically(const std::string& absoluteOrRelativePath, const std::string& bytes,
                           int& errorNumber) {
    errorNumber = 0;
    const fs::path target(absoluteOrRelativePath);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A hidden name, so that a listing of the folder never shows a temporary
    // file, even one left behind by a crash.
    std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        errorNumber = errno;
        return false;
    }
    // mkstemp makes the file private; keep the mode of the file being replaced
    // or give a new file the usual mode.
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        errorNumber = err;
        return false;
    }
    // The rename is durable only once the folder itself is on the disk.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool ofIsAtomicWriteTemporary(const std::string& fileName, std::string* target) {
    // The template's "XXXXXX", as mkstemp fills it in.
    const size_t random = 6;
    if (fileName.size() < 1 + 1 + 1 + random || fileName[0] != '.') return false;
    const size_t dot = fileName.size() - random - 1;
    if (fileName[dot] != '.') return false;
    for (size_t i = dot + 1; i < fileName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(fileName[i]);
        if (!std::isalnum(c) || c > 0x7f) return false;
    }
    if (target) *target = fileName.substr(1, dot - 1);
    return true;
}
