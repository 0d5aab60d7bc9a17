// The users.xml writer on its own: its bytes against the table built as an
// ofxXmlSettings document and saved (the way the kiosk always wrote it), its
// coalescing of requests, writes only of changed bytes, retries after a
// failed write and what the log hears of them, a damaged file that has to
// be moved aside first, and its last write when it stops. Real files in a
// temporary folder (read-only or full through a mount over it), the writer's
// real thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../net/rawPeer.h"
#include "mountedFolder.h"
#include "ofxXmlSettings.h"
#include "testSupport.h"
#include "usersWriter.h"

namespace {

using kt::linesWith;

struct Table {
    std::vector<int> ids;
    std::vector<std::string> names, fullNames, dates;
    int numUsers = 0;
    int maxID = -1;

    void add(int id, const std::string& name, const std::string& fullName,
             const std::string& date) {
        ids.push_back(id);
        names.push_back(name);
        fullNames.push_back(fullName);
        dates.push_back(date);
        numUsers = static_cast<int>(ids.size());
        if (id > maxID) maxID = id;
    }
    std::string print() const {
        return usersWriter::print(ids, names, fullNames, dates, numUsers, maxID);
    }
    void start(usersWriter& w, const std::string& path) const {
        w.start(path, ids, names, fullNames, dates, numUsers, maxID);
    }
    unsigned long long request(usersWriter& w) const {
        return w.requestSave(ids, names, fullNames, dates, numUsers, maxID);
    }
};

// The table as a TinyXML document, built and printed element by element.
std::string reference(const Table& t) {
    ofxXmlSettings xml;
    xml.addTag("users");
    xml.pushTag("users");
    xml.setValue("records", t.numUsers);
    xml.setValue("maxID", t.maxID);
    for (int i = 0; i < t.numUsers; ++i) {
        const int which = xml.addTag("user");
        xml.pushTag("user", which);
        xml.setValue("ID", t.ids[i]);
        xml.setValue("name", t.names[i]);
        xml.setValue("fullname", t.fullNames[i]);
        xml.setValue("date", t.dates[i]);
        xml.popTag();
    }
    xml.popTag();
    return xml.toString();
}

// The file as a directory entry: a new inode after every atomic write.
struct FileStamp {
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp& o) const { return inode == o.inode && mtimeNs == o.mtimeNs; }
};
FileStamp stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FileStamp();
    return FileStamp{info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

std::vector<std::string> damagedBeside(const std::string& folder) {
    return kt::namesStartingWith(folder, "users.xml.damaged-");
}

struct Text {
    const char* what;
    std::string text;
};

// Every kind of text a name, a user ID or a time stamp can bring.
const std::vector<Text> kTexts = {
    {"plain", "anna maria"},
    {"empty", ""},
    {"reserved characters", "a<b>c&d\"e'f"},
    {"the exchange's separator", "a<&>b c"},
    {"entities as literal text", "&amp; &lt; &#65; &#x41; &x;"},
    {"a hexadecimal reference", "&#x41;"},
    {"a reference without its end", "ab&#x41"},
    {"a reference's start at the end", "ab&#x"},
    {"markup inside a reference", "&#x<b>;c"},
    {"control characters", std::string("\x01\x02\t\n\r\x0b\x0c\x1f", 8)},
    {"a zero byte", std::string("a\0b", 3)},
    {"delete",
     "a\x7f"
     "b"},
    {"UTF-8", "jos\xc3\xa9 m\xc3\xbcller \xe2\x82\xac"},
    {"invalid UTF-8", "\xff\xfe\x80\xc3 \xed\xa0\x80"},
    {"blanks around and inside", "  two  blanks  "},
    {"CDATA end", "]]>"},
    {"a long name", std::string(5000, 'x') + "<&>"},
};

TEST(UsersWriter, PrintsTheBytesOfTheDocument) {
    const Table empty;
    EXPECT_EQ(empty.print(), reference(empty)) << "no users, maxID -1";
    EXPECT_EQ(empty.print(),
              "<users>\n    <records>0</records>\n    <maxID>-1</maxID>\n</users>\n");

    Table all;
    const int ids[] = {0, INT_MAX, INT_MIN, -1, 7};
    int n = 0;
    for (const Text& t : kTexts) {
        SCOPED_TRACE(t.what);
        const int id = ids[n++ % 5];
        Table one;
        one.add(id, t.text, t.text, t.text);
        EXPECT_EQ(one.print(), reference(one));
        // The text in one field at a time, beside ordinary ones.
        Table spread;
        spread.add(id, t.text, "x", "y");
        spread.add(id, "x", t.text, "y");
        spread.add(id, "x", "y", t.text);
        EXPECT_EQ(spread.print(), reference(spread));
        all.add(id, t.text, t.text, t.text);
    }
    EXPECT_EQ(all.print(), reference(all));

    // The counters as they stand, even when they disagree with the entries.
    Table odd = all;
    odd.maxID = INT_MIN;
    EXPECT_EQ(odd.print(), reference(odd));
}

TEST(UsersWriter, WritesEachHandOverAsTheWholeDocument) {
    kt::TempWorkDir dir;
    Table t;
    t.add(3, "am1", "anna maria", "2014-03-07-09-05-02-046");
    t.add(9, "jo1", "joana", "2014-03-07-09-05-03-001");
    usersWriter w;
    t.start(w, "data/users.xml");
    EXPECT_EQ(w.writtenGeneration(), 0u);
    EXPECT_FALSE(dir.exists("data/users.xml")) << "nothing is written before it is asked for";

    // Added in hand-overs of one, two and several entries.
    size_t next = 0;
    for (size_t batch : {1u, 2u, 5u, 9u}) {
        for (size_t i = 0; i < batch && next < kTexts.size(); ++i, ++next)
            t.add(10 + static_cast<int>(next), kTexts[next].text, kTexts[next].what,
                  kTexts[next].text);
        const unsigned long long generation = t.request(w);
        ASSERT_TRUE(w.waitWritten(generation, 60000)) << "generation " << generation;
        EXPECT_EQ(dir.read("data/users.xml"), reference(t)) << "after " << next << " texts";
    }
    ASSERT_EQ(next, kTexts.size());

    // Only the counters change: the same entries with the new numbers.
    t.maxID = 99;
    ASSERT_TRUE(w.waitWritten(t.request(w), 60000));
    EXPECT_EQ(dir.read("data/users.xml"), reference(t));

    // A shorter table than was handed over is taken again as a whole.
    Table shorter;
    shorter.add(1, "zz1", "z", "d");
    ASSERT_TRUE(w.waitWritten(shorter.request(w), 60000));
    EXPECT_EQ(dir.read("data/users.xml"), reference(shorter));
    shorter.add(2, "zz2", "z", "d");
    ASSERT_TRUE(w.waitWritten(shorter.request(w), 60000));
    EXPECT_EQ(dir.read("data/users.xml"), reference(shorter));
}

TEST(UsersWriter, RequestsDuringAWriteAreWrittenTogether) {
    kt::TempWorkDir dir;
    std::mutex m;
    std::condition_variable cv;
    bool holding = false;
    bool release = false;
    int calls = 0;

    usersWriter w;
    // The first write is held back until the test lets it go.
    w.beforeWrite = [&] {
        std::unique_lock<std::mutex> lock(m);
        if (++calls > 1) return;
        holding = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    Table t;
    t.start(w, "data/users.xml");
    t.add(0, "am1", "anna maria", "d0");
    const unsigned long long first = t.request(w);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return holding; }));
    }
    unsigned long long last = first;
    for (int i = 1; i <= 50; ++i) {
        t.add(i, "am" + std::to_string(i + 1), "anna maria", "d" + std::to_string(i));
        last = t.request(w);
    }
    EXPECT_EQ(last, first + 50) << "one generation per request";
    EXPECT_EQ(w.writtenGeneration(), 0u) << "nothing is on disk while the first write is held";
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();

    ASSERT_TRUE(w.waitWritten(last, 60000));
    EXPECT_EQ(w.writeCount(), 2) << "the held write, then one for the 50 requests behind it";
    EXPECT_EQ(dir.read("data/users.xml"), reference(t));
    EXPECT_EQ(w.writtenGeneration(), last);
}

TEST(UsersWriter, FailedWriteIsTriedAgainUntilItSucceeds) {
    kt::TempWorkDir dir;
    usersWriter w;
    w.retryDelayMs = 10;
    Table t;
    t.add(0, "am1", "anna maria", "d0");
    // No such folder yet: every write fails until it exists.
    t.start(w, "data/later/users.xml");
    t.add(1, "jo1", "joana", "d1");
    const unsigned long long generation = t.request(w);
    ASSERT_TRUE(rawnet::waitUntil([&] { return w.failureCount() >= 3; }, 60000)) << "not retried";
    EXPECT_EQ(w.writtenGeneration(), 0u) << "a failed write counts as written";
    EXPECT_EQ(w.writeCount(), 0);

    dir.mkdir("data/later");
    ASSERT_TRUE(w.waitWritten(generation, 60000));
    EXPECT_EQ(dir.read("data/later/users.xml"), reference(t));
}

// A returning participant's log-in asks for a save of a table that did not
// change: the file stays as it is (same inode, same time), and the request
// is on disk all the same.
TEST(UsersWriter, WritesOnlyWhenTheBytesWouldChange) {
    Table t;
    t.add(3, "am1", "anna maria", "2014-03-07-09-05-02-046");
    t.add(9, "jo1", "joana <&>", "2014-03-07-09-05-03-001");
    const std::string bytes = t.print();
    const struct {
        const char* what;
        const char* onDisk;  // null: no file
        std::string bytes;
        bool writes;
    } firstRequest[] = {
        {"no file", nullptr, "", true},
        {"the same bytes", "", bytes, false},
        {"one byte changed", "", bytes.substr(0, 60) + "x" + bytes.substr(61), true},
        {"one byte more", "", bytes + "\n", true},
        {"cut short", "", bytes.substr(0, bytes.size() - 1), true},
        {"empty", "", "", true},
    };
    for (const auto& c : firstRequest) {
        SCOPED_TRACE(c.what);
        kt::TempWorkDir dir;
        if (c.onDisk) dir.write("data/users.xml", c.bytes);
        const FileStamp before = stampOf(dir.path() + "/data/users.xml");
        usersWriter w;
        t.start(w, "data/users.xml");
        const unsigned long long first = t.request(w);
        ASSERT_TRUE(w.waitWritten(first, 60000)) << "the request was not served";
        EXPECT_EQ(w.writeCount(), c.writes ? 1 : 0);
        EXPECT_EQ(w.unchangedCount(), c.writes ? 0 : 1);
        EXPECT_EQ(dir.read("data/users.xml"), reference(t));
        if (!c.writes) {
            EXPECT_TRUE(stampOf(dir.path() + "/data/users.xml") == before);
        }
    }

    kt::TempWorkDir dir;
    dir.write("data/users.xml", bytes);
    usersWriter w;
    t.start(w, "data/users.xml");
    int writes = 0;
    const struct {
        const char* what;
        std::function<void()> change;
        bool writes;
    } steps[] = {
        {"nothing changed", [] {}, false},
        {"nothing changed once more", [] {}, false},
        {"a new entry", [&] { t.add(10, "pa1", "paul", "d"); }, true},
        {"nothing changed after a write", [] {}, false},
        {"only maxID", [&] { t.maxID = 40; }, true},
        {"only the count", [&] { t.numUsers = 2; }, true},
        {"the count back", [&] { t.numUsers = 3; }, true},
        {"nothing changed at the end", [] {}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const FileStamp before = stampOf(dir.path() + "/data/users.xml");
        step.change();
        ASSERT_TRUE(w.waitWritten(t.request(w), 60000));
        writes += step.writes ? 1 : 0;
        EXPECT_EQ(w.writeCount(), writes);
        EXPECT_EQ(dir.read("data/users.xml"), reference(t));
        EXPECT_EQ(stampOf(dir.path() + "/data/users.xml") == before, !step.writes);
    }
    // The last save at exit, with nothing changed, writes nothing either.
    const FileStamp before = stampOf(dir.path() + "/data/users.xml");
    t.request(w);
    w.stop();
    EXPECT_EQ(w.writeCount(), writes);
    EXPECT_TRUE(stampOf(dir.path() + "/data/users.xml") == before);
}

// Writes that fail for a few seconds and then work (a folder that is
// read-only for a while, a full disk that is cleared): one line when they
// start failing, one when a write succeeds again, nothing in between, at the
// usual retry pace.
TEST(UsersWriter, FailuresAreLoggedWhenTheyStartAndWhenTheyEnd) {
    for (const auto how : {kt::MountedFolder::readOnlySwitch, kt::MountedFolder::fullTmpfs}) {
        kt::TempWorkDir dir;
        dir.mkdir("data/store");
        kt::MountedFolder folder(dir.path() + "/data/store", how);
        if (!folder.ready()) GTEST_SKIP() << folder.why();
        SCOPED_TRACE(folder.name());
        Table t;
        t.add(0, "am1", "anna maria", "d0");
        usersWriter w;
        ASSERT_EQ(w.retryDelayMs.load(), 250);
        t.start(w, "data/store/users.xml");
        ASSERT_TRUE(folder.block());

        testing::internal::CaptureStderr();
        const auto since = std::chrono::steady_clock::now();
        t.add(1, "jo1", "joana", "d1");
        const unsigned long long generation = t.request(w);
        // About three seconds of failures.
        const bool failedLong = rawnet::waitUntil([&] { return w.failureCount() >= 12; }, 120000);
        const bool heldBack = w.writtenGeneration() < generation;
        const bool unblocked = folder.unblock();
        const bool written = w.waitWritten(generation, 60000);
        const auto took = std::chrono::steady_clock::now() - since;
        w.stop();
        const std::string log = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(failedLong) << w.failureCount() << " failures\n" << log;
        EXPECT_TRUE(heldBack);
        ASSERT_TRUE(unblocked);
        ASSERT_TRUE(written) << log;
        EXPECT_EQ(dir.read("data/store/users.xml"), reference(t));
        EXPECT_EQ(w.writeCount(), 1);
        EXPECT_LE(w.failureCount(),
                  std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 250 + 1)
            << "tried more often than every 250 ms";
        EXPECT_EQ(linesWith(log, "users.xml"), 2) << log;
        EXPECT_EQ(linesWith(log, "cannot write " + dir.path() + "/data/store/users.xml: "), 1)
            << log;
        EXPECT_EQ(linesWith(log, "users.xml is written again"), 1) << log;
    }
}

// Failures that go on are recalled now and then, never more often than the
// interval allows.
TEST(UsersWriter, FailuresThatGoOnAreRecalledAtMostOncePerInterval) {
    kt::TempWorkDir dir;
    usersWriter w;
    w.retryDelayMs = 10;
    w.failureLogIntervalMs = 300;
    Table t;
    t.add(0, "am1", "anna maria", "d0");
    t.start(w, "data/later/users.xml");  // no such folder yet: every write fails

    testing::internal::CaptureStderr();
    const auto since = std::chrono::steady_clock::now();
    const unsigned long long generation = t.request(w);
    // Failures for over a second, and some more after that.
    ASSERT_TRUE(rawnet::waitUntil(
        [&] { return std::chrono::steady_clock::now() - since > std::chrono::seconds(1); }, 60000));
    const int failuresThen = w.failureCount();
    const bool more = rawnet::waitUntil([&] { return w.failureCount() >= failuresThen + 2; }, 60000);
    dir.mkdir("data/later");
    const bool written = w.waitWritten(generation, 60000);
    const auto took = std::chrono::steady_clock::now() - since;
    w.stop();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(more);
    ASSERT_TRUE(written);

    const int recalled = linesWith(log, "still cannot write");
    EXPECT_GE(recalled, 1) << log;
    EXPECT_LE(recalled, std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 300)
        << log;
    EXPECT_EQ(linesWith(log, "users.xml is written again"), 1) << log;
    EXPECT_EQ(linesWith(log, "users.xml"), 1 + recalled + 1) << log;
}

// A damaged file that could not be moved aside at start (a read-only folder)
// is never written over: the writer moves it aside before it writes, and
// writes nothing, and tells no generation, until it has.
TEST(UsersWriter, ADamagedFileInPlaceIsMovedAsideBeforeAnyWrite) {
    kt::TempWorkDir dir;
    dir.mkdir("data/store");
    const std::string damaged = "<users>\n    <records>2</records>\n    <maxID>7</maxID>\n    <us";
    dir.write("data/store/users.xml", damaged);
    kt::MountedFolder folder(dir.path() + "/data/store", kt::MountedFolder::readOnlySwitch);
    if (!folder.ready()) GTEST_SKIP() << folder.why();
    ASSERT_TRUE(folder.block());

    Table t;  // as read back from the damaged file: nothing, with its maxID
    t.maxID = 7;
    usersWriter w;
    w.retryDelayMs = 20;
    w.damagedFileInPlace(true);
    t.start(w, "data/store/users.xml");
    testing::internal::CaptureStderr();
    // Even a request with nothing changed must not leave the damaged file
    // standing as if it held the table.
    const unsigned long long unchanged = t.request(w);
    const bool failed = rawnet::waitUntil([&] { return w.failureCount() >= 5; }, 60000);
    const bool heldBack = w.writtenGeneration() < unchanged;
    const std::string stillThere = dir.read("data/store/users.xml");
    t.add(8, "am1", "anna maria", "d");
    const unsigned long long registered = t.request(w);
    ASSERT_TRUE(folder.unblock());
    const bool written = w.waitWritten(registered, 60000);
    w.stop();
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(failed);
    EXPECT_TRUE(heldBack);
    EXPECT_EQ(stillThere, damaged);
    ASSERT_TRUE(written) << log;
    EXPECT_EQ(dir.read("data/store/users.xml"), reference(t));
    const std::vector<std::string> aside = damagedBeside(dir.path() + "/data/store");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(dir.read("data/store/" + aside[0]), damaged);
    // Its failure to move was told at start; now only where it went.
    EXPECT_EQ(linesWith(log, "users.xml"), 1) << log;
    EXPECT_EQ(linesWith(log, "is kept as " + dir.path() + "/data/store/" + aside[0]), 1) << log;
}

TEST(UsersWriter, StopWritesWhatWasAskedForAndNothingElse) {
    {
        SCOPED_TRACE("nothing asked for");
        kt::TempWorkDir dir;
        usersWriter w;
        Table t;
        t.add(0, "am1", "anna maria", "d0");
        t.start(w, "data/users.xml");
        w.stop();
        EXPECT_FALSE(dir.exists("data/users.xml"));
    }
    {
        SCOPED_TRACE("asked for while a write is under way");
        kt::TempWorkDir dir;
        std::mutex m;
        std::condition_variable cv;
        bool holding = false;
        bool release = false;
        usersWriter w;
        w.beforeWrite = [&] {
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        };
        w.retryDelayMs = 60000;  // a retry would outlast the test: the stop must not wait for it
        Table t;
        t.start(w, "data/users.xml");
        t.add(0, "pa1", "participant", "d");
        t.request(w);
        {
            std::unique_lock<std::mutex> lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return holding; }));
        }
        for (int i = 1; i < 200; ++i) {
            t.add(i, "pa" + std::to_string(i + 1), "participant", "d");
            t.request(w);
        }
        {
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        w.stop();
        EXPECT_EQ(dir.read("data/users.xml"), reference(t));
        EXPECT_EQ(w.writeCount(), 2);
    }
    {
        SCOPED_TRACE("a file that cannot be written");
        kt::TempWorkDir dir;
        usersWriter w;
        w.retryDelayMs = 60000;
        Table t;
        t.start(w, "data/missing/users.xml");
        t.add(0, "am1", "anna maria", "d0");
        t.request(w);
        ASSERT_TRUE(rawnet::waitUntil([&] { return w.failureCount() >= 1; }, 60000));
        w.stop();  // one more attempt, then it ends
        EXPECT_EQ(w.failureCount(), 2);
        EXPECT_EQ(w.writtenGeneration(), 0u);
    }
}

}  // namespace
