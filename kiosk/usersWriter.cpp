// The users.xml writer's thread and its printing. See usersWriter.h.
#include "usersWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dataFiles.h"
#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofxXmlEscape.h"

namespace {

// Entries that both the counter and every column hold; a table whose columns
// disagree is written as far as they agree.
size_t usableEntries(int numUsers, const std::vector<int>& ids,
                     const std::vector<std::string>& names,
                     const std::vector<std::string>& fullNames,
                     const std::vector<std::string>& dates) {
    const size_t n = numUsers > 0 ? static_cast<size_t>(numUsers) : 0;
    return std::min({n, ids.size(), names.size(), fullNames.size(), dates.size()});
}

void appendElement(std::string& out, const char* open, const std::string& text, const char* close) {
    out += open;
    ofxXmlAppendEscaped(out, text);
    out += close;
}

// True when the file at the path is a regular file with exactly these bytes.
bool fileHolds(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                static_cast<unsigned long long>(info.st_size) == bytes.size();
    char buffer[65536];
    size_t at = 0;
    while (same && at < bytes.size()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || static_cast<size_t>(n) > bytes.size() - at ||
            bytes.compare(at, static_cast<size_t>(n), buffer, static_cast<size_t>(n)) != 0) {
            same = false;
            break;
        }
        at += static_cast<size_t>(n);
    }
    // Grown since the size was taken: not the same either.
    if (same) same = ::read(fd, buffer, 1) == 0;
    ::close(fd);
    return same;
}

}  // namespace

usersWriter::~usersWriter() { stop(); }

void usersWriter::printUser(std::string& out, const entry& e) {
    out += "    <user>\n        <ID>";
    out += std::to_string(e.id);
    out += "</ID>\n";
    appendElement(out, "        <name>", e.name, "</name>\n");
    appendElement(out, "        <fullname>", e.fullName, "</fullname>\n");
    appendElement(out, "        <date>", e.date, "</date>\n");
    out += "    </user>\n";
}

void usersWriter::printFile(std::string& out, int numUsers, int maxID, const std::string& users) {
    out.reserve(out.size() + users.size() + 64);
    out += "<users>\n    <records>";
    out += std::to_string(numUsers);
    out += "</records>\n    <maxID>";
    out += std::to_string(maxID);
    out += "</maxID>\n";
    out += users;
    out += "</users>\n";
}

std::string usersWriter::print(const std::vector<int>& ids, const std::vector<std::string>& names,
                               const std::vector<std::string>& fullNames,
                               const std::vector<std::string>& dates, int numUsers, int maxID) {
    std::string users;
    const size_t n = usableEntries(numUsers, ids, names, fullNames, dates);
    for (size_t i = 0; i < n; ++i)
        printUser(users, entry{ids[i], names[i], fullNames[i], dates[i]});
    std::string file;
    printFile(file, numUsers, maxID, users);
    return file;
}

void usersWriter::start(const std::string& path, const std::vector<int>& ids,
                        const std::vector<std::string>& names,
                        const std::vector<std::string>& fullNames,
                        const std::vector<std::string>& dates, int numUsers, int maxID) {
    stop();
    path_ = ofToDataPath(path, true);
    // The thread is not running: its state is set here. The table as loaded
    // is what the file may hold already, so it is printed now rather than
    // handed over as a change.
    const size_t n = usableEntries(numUsers, ids, names, fullNames, dates);
    printed_.clear();
    for (size_t i = 0; i < n; ++i)
        printUser(printed_, entry{ids[i], names[i], fullNames[i], dates[i]});
    handedOver_ = n;
    disk_ = onDisk::unknown;
    diskNumUsers_ = numUsers;
    diskMaxID_ = maxID;
    moveAsideFirst_ = damagedInPlace_;
    // A damaged file that stays in place has been reported by its reader.
    failing_ = moveAsideFirst_;
    lastFailureLog_ = std::chrono::steady_clock::now();
    failedSinceLog_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fresh_.clear();
        startOver_ = false;
        numUsers_ = numUsers;
        maxID_ = maxID;
        // Generations go on counting across a restart; nothing is owed now.
        written_ = requested_;
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

std::vector<usersWriter::entry> usersWriter::takeNew(const std::vector<int>& ids,
                                                     const std::vector<std::string>& names,
                                                     const std::vector<std::string>& fullNames,
                                                     const std::vector<std::string>& dates,
                                                     int numUsers, bool& again) {
    const size_t n = usableEntries(numUsers, ids, names, fullNames, dates);
    std::vector<entry> added;
    again = n < handedOver_;
    for (size_t i = again ? 0 : handedOver_; i < n; ++i)
        added.push_back(entry{ids[i], names[i], fullNames[i], dates[i]});
    handedOver_ = n;
    return added;
}

void usersWriter::handOver(std::vector<entry> added, bool again) {
    if (again) {
        fresh_.clear();
        startOver_ = true;
    }
    if (fresh_.empty()) {
        fresh_ = std::move(added);
    } else {
        for (entry& e : added) fresh_.push_back(std::move(e));
    }
}

unsigned long long usersWriter::requestSave(const std::vector<int>& ids,
                                            const std::vector<std::string>& names,
                                            const std::vector<std::string>& fullNames,
                                            const std::vector<std::string>& dates, int numUsers,
                                            int maxID) {
    // Copied before taking the lock, so the thread is never held up by it.
    bool again = false;
    std::vector<entry> added = takeNew(ids, names, fullNames, dates, numUsers, again);
    unsigned long long generation;
    {
        // Entries and counters in one step: a write never pairs new entries
        // with old counters.
        std::lock_guard<std::mutex> lock(mutex_);
        handOver(std::move(added), again);
        numUsers_ = numUsers;
        maxID_ = maxID;
        generation = ++requested_;
    }
    wake_.notify_one();
    return generation;
}

unsigned long long usersWriter::requestedGeneration() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}

bool usersWriter::waitWritten(unsigned long long generation, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return writtenCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return written_.load() >= generation; });
}

void usersWriter::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void usersWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    bool failed = false;
    for (;;) {
        // Print what was handed over first, so a write always holds every
        // entry that its counters count.
        if (!fresh_.empty() || startOver_) {
            std::vector<entry> batch;
            batch.swap(fresh_);
            const bool over = startOver_;
            startOver_ = false;
            lock.unlock();
            if (over) printed_.clear();
            for (const entry& e : batch) printUser(printed_, e);
            disk_ = onDisk::different;
            lock.lock();
            continue;
        }
        if (requested_ <= written_.load()) {
            if (stopping_) return;
            wake_.wait(lock);
            continue;
        }
        if (failed && !stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(retryDelayMs.load()),
                           [&] { return stopping_; });
            failed = false;
            continue;
        }

        const unsigned long long generation = requested_;
        const int numUsers = numUsers_;
        const int maxID = maxID_;
        const bool last = stopping_;
        lock.unlock();
        if (beforeWrite) beforeWrite();
        const bool ok = serve(numUsers, maxID);
        lock.lock();
        if (ok) {
            written_ = generation;
            writtenCv_.notify_all();
        } else {
            failed = true;
            if (last) return;
        }
    }
}

bool usersWriter::serve(int numUsers, int maxID) {
    if (moveAsideFirst_) {
        int err = 0;
        const std::string aside = moveDamagedFile(path_, err);
        // ENOENT: gone meanwhile (mended and moved by hand, or by another
        // kiosk process); nothing is left to overwrite.
        if (aside.empty() && err != ENOENT) {
            ++failures_;
            failed("cannot move the unreadable " + path_ + " aside", err);
            return false;
        }
        moveAsideFirst_ = false;
        failing_ = false;
        disk_ = onDisk::different;
        if (!aside.empty()) {
            ofLogNotice() << "the unreadable " << path_ << " is kept as " << aside
                          << "; the user table is written anew";
        }
    }

    if (disk_ == onDisk::same && numUsers == diskNumUsers_ && maxID == diskMaxID_) {
        ++unchanged_;
        return true;
    }
    std::string bytes;
    printFile(bytes, numUsers, maxID, printed_);
    if (disk_ == onDisk::unknown) {
        // Nothing written since start, and no entry added: the file may hold
        // these bytes already (it does after a returning participant's
        // log-in on a table the kiosk wrote).
        if (fileHolds(path_, bytes)) {
            disk_ = onDisk::same;
            diskNumUsers_ = numUsers;
            diskMaxID_ = maxID;
            ++unchanged_;
            return true;
        }
        disk_ = onDisk::different;
    }
    int err = 0;
    if (!ofWriteFileAtomically(path_, bytes, err)) {
        ++failures_;
        failed("cannot write " + path_, err);
        return false;
    }
    ++writes_;
    disk_ = onDisk::same;
    diskNumUsers_ = numUsers;
    diskMaxID_ = maxID;
    succeeded();
    return true;
}

void usersWriter::failed(const std::string& what, int errorNumber) {
    const auto now = std::chrono::steady_clock::now();
    if (!failing_) {
        ofLogError() << what << ": " << std::strerror(errorNumber) << "; tried again every "
                     << retryDelayMs.load() << " ms";
        failing_ = true;
        lastFailureLog_ = now;
        failedSinceLog_ = 0;
        return;
    }
    ++failedSinceLog_;
    if (now - lastFailureLog_ < std::chrono::milliseconds(failureLogIntervalMs.load())) return;
    ofLogError() << "still " << what << ": " << std::strerror(errorNumber) << " ("
                 << failedSinceLog_ << " more failed attempts)";
    lastFailureLog_ = now;
    failedSinceLog_ = 0;
}

void usersWriter::succeeded() {
    if (!failing_) return;
    ofLogNotice() << path_ << " is written again";
    failing_ = false;
}
