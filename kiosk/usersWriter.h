// Writes data/users.xml on a thread of its own, so that the frame loop, which
// stamps the taps, never waits for a file whose size grows with the users.
//
// The writer keeps its own copy of the table. The main thread hands over only
// what changed since the last hand-over (the appended entries and the two
// counters), so a request costs the same at ten users and at a million.
// Every request gets a generation number; writtenGeneration() tells, without
// a lock, which one is on disk. Requests that arrive while a write is under
// way are written together by the next one.
//
// The file is written only when its bytes would change: the writer knows
// whether entries or counters changed since its last write, and for the
// first request after start, before it has written anything, it compares the
// file on disk with what it would write. A request that needs no write is on
// disk at once (its generation completes all the same).
//
// A failed write is tried again after retryDelayMs until it succeeds or the
// writer stops. The log hears of it when writes start failing, at most once
// per failureLogIntervalMs while they go on failing, and when a write
// succeeds again.
//
// Entries are printed once, when they arrive, and kept printed; a write only
// adds the two counters around them. The bytes are those of the table built
// as an ofxXmlSettings document and saved (users, records, maxID, one user
// element per entry).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class usersWriter {
public:
    usersWriter() = default;
    ~usersWriter();  // stop()
    usersWriter(const usersWriter&) = delete;
    usersWriter& operator=(const usersWriter&) = delete;

    // Set before start (loadUsers does): the file exists, cannot be read, and
    // could not be moved aside (a read-only folder); that has been reported.
    // Before each write the writer tries again to move it aside (as
    // keepDamagedFile names it) and writes nothing until that has worked:
    // the file may hold users that the table lost.
    void damagedFileInPlace(bool inPlace) { damagedInPlace_ = inPlace; }

    // The file (through ofToDataPath, made absolute now, so a later change of
    // the working folder does not move it) and the table as loaded; copied
    // once. Starts the thread; nothing is written before the first request.
    void start(const std::string& path, const std::vector<int>& ids,
               const std::vector<std::string>& names, const std::vector<std::string>& fullNames,
               const std::vector<std::string>& dates, int numUsers, int maxID);

    // Main thread. Hands over the entries appended since the last hand-over
    // and the counters, and returns the generation that will hold them.
    // Entries are only ever appended; a table shorter than what was handed
    // over is taken again as a whole.
    unsigned long long requestSave(const std::vector<int>& ids,
                                   const std::vector<std::string>& names,
                                   const std::vector<std::string>& fullNames,
                                   const std::vector<std::string>& dates, int numUsers, int maxID);
    // The generation of the newest request.
    unsigned long long requestedGeneration();
    // The newest generation on disk (0 before the first request was served).
    unsigned long long writtenGeneration() const { return written_.load(); }
    // Blocks until that generation is on disk; false after timeoutMs. Not for
    // the frame loop.
    bool waitWritten(unsigned long long generation, int timeoutMs);
    // Serves the newest request once more when it is not on disk yet (one
    // attempt, no retry), then ends the thread. The writer can be started
    // again afterwards.
    void stop();

    // Files written; requests served without a write (the file held their
    // bytes already); failed attempts (writes, and moves of a damaged file).
    int writeCount() const { return writes_.load(); }
    int unchangedCount() const { return unchanged_.load(); }
    int failureCount() const { return failures_.load(); }

    // Pause between a failed attempt and the next one.
    std::atomic<int> retryDelayMs{250};
    // Least time between two log lines about attempts that go on failing.
    std::atomic<int> failureLogIntervalMs{60000};
    // Called on the writer's thread before each attempt to serve a request
    // (tests hold a write back with it). Set before start.
    std::function<void()> beforeWrite;

    // The whole file for that table, printed the same way; on the calling
    // thread, for a one-off save.
    static std::string print(const std::vector<int>& ids, const std::vector<std::string>& names,
                             const std::vector<std::string>& fullNames,
                             const std::vector<std::string>& dates, int numUsers, int maxID);

private:
    struct entry {
        int id;
        std::string name, fullName, date;
    };
    static void printUser(std::string& out, const entry& e);
    static void printFile(std::string& out, int numUsers, int maxID, const std::string& users);
    // Main thread: copies of the entries appended since the last hand-over
    // (of the whole table when it got shorter: again is then true).
    std::vector<entry> takeNew(const std::vector<int>& ids, const std::vector<std::string>& names,
                               const std::vector<std::string>& fullNames,
                               const std::vector<std::string>& dates, int numUsers, bool& again);
    // Under mutex_: puts them where the thread takes them.
    void handOver(std::vector<entry> added, bool again);
    void run();
    // Writer thread: one attempt to bring that table to disk. False when it
    // failed (and was reported as the log rules say).
    bool serve(int numUsers, int maxID);
    // Writer thread: an attempt failed / a write succeeded, for the log.
    void failed(const std::string& what, int errorNumber);
    void succeeded();

    std::string path_;
    std::thread thread_;

    // Main thread only.
    size_t handedOver_ = 0;  // entries handed over so far
    bool damagedInPlace_ = false;

    // Guarded by mutex_: the hand-over waiting for the thread.
    std::mutex mutex_;
    std::condition_variable wake_;       // work for the thread, or stop
    std::condition_variable writtenCv_;  // a request is on disk
    std::vector<entry> fresh_;
    bool startOver_ = false;  // fresh_ is the whole table
    int numUsers_ = 0;
    int maxID_ = 0;
    unsigned long long requested_ = 0;
    bool stopping_ = false;

    std::atomic<unsigned long long> written_{0};
    std::atomic<int> writes_{0};
    std::atomic<int> unchanged_{0};
    std::atomic<int> failures_{0};

    // Writer thread only (set by start before the thread begins).
    std::string printed_;  // the user elements printed so far
    // What the file holds: unknown until the first comparison or write;
    // then whether it holds printed_ with these counters.
    enum class onDisk { unknown, same, different };
    onDisk disk_ = onDisk::unknown;
    int diskNumUsers_ = 0;
    int diskMaxID_ = 0;
    bool moveAsideFirst_ = false;  // the damaged file still stands at path_
    // The log of failed attempts: failing since the line that said so.
    bool failing_ = false;
    std::chrono::steady_clock::time_point lastFailureLog_;
    int failedSinceLog_ = 0;
};
