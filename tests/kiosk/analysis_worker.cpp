// The analysis worker outliving its object: the kiosk quits and destroys the
// worker object while the command runs; when the command ends afterwards,
// the worker must leave the freed object alone. The object lives in a buffer
// of the test's own, refilled with a pattern right after its destruction, so
// any later write by the worker shows in the buffer.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "testApp.h"
#include "testSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

template <class Pred>
bool waitFor(Pred pred, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

TEST(AnalysisWorker, CommandEndingAfterTheObjectWentLeavesItAlone) {
    kt::TempWorkDir dir;
    const std::string started = dir.path() + "/started";
    const std::string ended = dir.path() + "/ended";
    // A first thread makes any helper thread of the runtime (ThreadSanitizer
    // starts one with the first thread) exist before the count is taken.
    std::thread([] {}).join();
    const int threadsBefore = threadCount();

    const struct {
        const char* what;
        bool stopFirst;  // the exit handler's stop, as when the kiosk quits
    } cases[] = {{"stopped, then destroyed", true}, {"destroyed while running", false}};
    for (const auto& c : cases) {
        std::remove(started.c_str());
        std::remove(ended.c_str());
        alignas(threadedObject) unsigned char storage[sizeof(threadedObject)];
        auto* t = new (storage) threadedObject;
        // The command waits until the object is gone, so it surely ends after.
        const std::string gone = dir.path() + "/gone";
        std::remove(gone.c_str());
        t->command = "touch '" + started + "'; while [ ! -e '" + gone +
                     "' ]; do sleep 0.02; done; touch '" + ended + "'";
        t->startThread(true, false);
        ASSERT_TRUE(waitFor([&] { return kt::fileExists(started); }, std::chrono::seconds(20)))
            << c.what << ": the command did not start";
        ASSERT_EQ(t->runCount, 1) << c.what;
        if (c.stopFirst) {
            t->stopThread(true);
            t->runCount = 0;
        }

        const auto before = Clock::now();
        t->~threadedObject();
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(5))
            << c.what << ": destroying the object waited for the command";
        std::memset(storage, 0xA5, sizeof storage);
        kt::writeFile(gone, "");

        ASSERT_TRUE(waitFor([&] { return kt::fileExists(ended); }, std::chrono::seconds(20)))
            << c.what << ": the command did not end";
        ASSERT_TRUE(
            waitFor([&] { return threadCount() <= threadsBefore; }, std::chrono::seconds(20)))
            << c.what << ": the worker did not end";
        size_t changed = 0;
        for (unsigned char b : storage) changed += b != 0xA5;
        EXPECT_EQ(changed, 0u) << c.what << ": the worker wrote into the destroyed object";
    }
}

}  // namespace
