// The users.xml writer's thread and its printing. See usersWriter.h.
#include "usersWriter.h"

#include <algorithm>
#include <chrono>

#include "ofFileUtils.h"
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
    handedOver_ = 0;
    bool again = false;
    std::vector<entry> table = takeNew(ids, names, fullNames, dates, numUsers, again);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handOver(std::move(table), true);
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
        std::string bytes;
        printFile(bytes, numUsers, maxID, printed_);
        const bool ok = ofWriteFileAtomically(path_, bytes);  // logs its own failure
        lock.lock();
        if (ok) {
            written_ = generation;
            ++writes_;
            writtenCv_.notify_all();
        } else {
            ++failures_;
            failed = true;
            if (last) return;
        }
    }
}
