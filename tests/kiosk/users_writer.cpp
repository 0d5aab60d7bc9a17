// The users.xml writer on its own: its bytes against the table built as an
// ofxXmlSettings document and saved (the way the kiosk always wrote it), its
// coalescing of requests, retries after a failed write and its last write
// when it stops. Real files in a temporary folder, the writer's real thread.
#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../net/rawPeer.h"
#include "ofxXmlSettings.h"
#include "testSupport.h"
#include "usersWriter.h"

namespace {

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
