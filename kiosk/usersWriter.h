// Writes data/users.xml on a thread of its own, so that the frame loop, which
// stamps the taps, never waits for a file whose size grows with the users.
//
// The writer keeps its own copy of the table. The main thread hands over only
// what changed since the last hand-over (the appended entries and the two
// counters), so a request costs the same at ten users and at a million.
// Every request gets a generation number; writtenGeneration() tells, without
// a lock, which one is on disk. Requests that arrive while a write is under
// way are written together by the next one. A failed write is logged and
// tried again after retryDelayMs until it succeeds or the writer stops.
//
// Entries are printed once, when they arrive, and kept printed; a write only
// adds the two counters around them. The bytes are those of the table built
// as an ofxXmlSettings document and saved (users, records, maxID, one user
// element per entry).
#pragma once
#include <atomic>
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
    // The newest generation on disk (0 before the first successful write).
    unsigned long long writtenGeneration() const { return written_.load(); }
    // Blocks until that generation is on disk; false after timeoutMs. Not for
    // the frame loop.
    bool waitWritten(unsigned long long generation, int timeoutMs);
    // Writes the newest table once more when it is not on disk yet (one
    // attempt, no retry), then ends the thread. The writer can be started
    // again afterwards.
    void stop();

    int writeCount() const { return writes_.load(); }
    int failureCount() const { return failures_.load(); }

    // Pause between a failed write and the next attempt.
    std::atomic<int> retryDelayMs{250};
    // Called on the writer's thread before each write (tests hold a write
    // back with it). Set before start.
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

    std::string path_;
    std::thread thread_;

    // Main thread only: entries handed over so far.
    size_t handedOver_ = 0;

    // Guarded by mutex_: the hand-over waiting for the thread.
    std::mutex mutex_;
    std::condition_variable wake_;       // work for the thread, or stop
    std::condition_variable writtenCv_;  // a write succeeded
    std::vector<entry> fresh_;
    bool startOver_ = false;  // fresh_ is the whole table
    int numUsers_ = 0;
    int maxID_ = 0;
    unsigned long long requested_ = 0;
    bool stopping_ = false;

    std::atomic<unsigned long long> written_{0};
    std::atomic<int> writes_{0};
    std::atomic<int> failures_{0};

    // Writer thread only: the user elements printed so far.
    std::string printed_;
};
