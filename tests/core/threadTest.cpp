// ofThread: the running flag, a second start while the worker lives, stopping
// without waiting, waiting with a join, the worker stopping itself (the
// analysis thread's way) and the object's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

#include "ofLog.h"
#include "ofThread.h"
#include "testSupport.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A worker that blocks until the test releases it and counts its runs.
class GatedWorker : public ofThread {
public:
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};

    void release() { gate_.set_value(); }

protected:
    void threadedFunction() override {
        ++runs;
        gate_.get_future().wait();
        finished = true;
    }

private:
    std::promise<void> gate_;
};

// Runs while its flag is set, like a polling worker.
class LoopingWorker : public ofThread {
public:
    std::atomic<int> passes{0};

protected:
    void threadedFunction() override {
        while (isThreadRunning()) {
            ++passes;
            std::this_thread::sleep_for(1ms);
        }
    }
};

// The kiosk's analysis thread: does its job once under the lock, then stops
// itself and leaves the loop.
class SelfStoppingWorker : public ofThread {
public:
    std::atomic<int> jobs{0};
    std::atomic<int> runCount{0};

protected:
    void threadedFunction() override {
        while (isThreadRunning()) {
            if (runCount != 0) continue;
            if (!lock()) continue;
            runCount = 1;
            std::this_thread::sleep_for(20ms);
            ++jobs;
            unlock();
            stopThread(true);
            runCount = 0;
        }
    }
};

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

TEST(Thread, FlagClearsWhenThreadedFunctionReturns) {
    struct Quick : ofThread {
        std::atomic<int> runs{0};
        void threadedFunction() override { ++runs; }
    } t;
    EXPECT_FALSE(t.isThreadRunning());
    t.startThread(true, false);
    EXPECT_TRUE(eventually([&] { return !t.isThreadRunning(); }));
    EXPECT_EQ(t.runs, 1);
    // A finished worker does not block the next start.
    t.startThread(true, false);
    t.waitForThread(true);
    EXPECT_EQ(t.runs, 2);
}

TEST(Thread, StartWhileAliveWarnsAndStartsNothing) {
    GatedWorker t;
    t.startThread(true, false);
    ASSERT_TRUE(eventually([&] { return t.runs == 1; }));

    testing::internal::CaptureStderr();
    t.startThread(true, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("OF_LOG_WARNING: "), std::string::npos) << err;

    t.release();
    t.waitForThread(true);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.runs, 1);
}

TEST(Thread, StopDoesNotWaitForABusyWorker) {
    GatedWorker t;
    t.startThread(true, false);
    ASSERT_TRUE(eventually([&] { return t.runs == 1; }));
    ASSERT_TRUE(t.isThreadRunning());

    const auto before = Clock::now();
    t.stopThread(true);
    EXPECT_LT(Clock::now() - before, 100ms);
    EXPECT_FALSE(t.isThreadRunning());
    EXPECT_FALSE(t.finished);

    // The detached worker is still alive: a new start is refused...
    testing::internal::CaptureStderr();
    t.startThread(true, false);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("OF_LOG_WARNING"), std::string::npos);
    EXPECT_FALSE(t.isThreadRunning());

    // ...and waiting still waits for it, though it can no longer be joined.
    t.release();
    t.waitForThread(true);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.runs, 1);
}

TEST(Thread, WaitForThreadStopsAndJoins) {
    LoopingWorker t;
    t.startThread(true, false);
    ASSERT_TRUE(eventually([&] { return t.passes > 3; }));
    t.waitForThread(true);
    EXPECT_FALSE(t.isThreadRunning());
    // Joined: the worker no longer runs, so the count stays put.
    const int passes = t.passes;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(t.passes, passes);

    // Without a worker, waiting returns at once.
    LoopingWorker idle;
    idle.waitForThread(true);
    EXPECT_FALSE(idle.isThreadRunning());
}

TEST(Thread, WorkerThatStopsItselfRunsOncePerStartAndCanBeJoined) {
    SelfStoppingWorker t;
    for (int start = 1; start <= 3; ++start) {
        t.startThread(true, false);
        ASSERT_TRUE(eventually([&] { return !t.isThreadRunning(); }));
        t.waitForThread(true);
        EXPECT_EQ(t.jobs, start);
        EXPECT_EQ(t.runCount, 0);
    }
}

TEST(Thread, LockWaitsWhenBlockingAndTriesOtherwise) {
    struct Locker : ofThread {
        std::atomic<int> result{-1};
        std::atomic<bool> tried{false};
        void threadedFunction() override {
            const bool got = lock();
            result = got ? 1 : 0;
            if (got) unlock();
            tried = true;
        }
    };

    Locker tries;
    ASSERT_TRUE(tries.lock());
    tries.startThread(false, false);
    ASSERT_TRUE(eventually([&] { return tries.tried.load(); }));
    EXPECT_EQ(tries.result, 0);
    tries.unlock();
    tries.waitForThread(true);

    Locker waits;
    ASSERT_TRUE(waits.lock());
    waits.startThread(true, false);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(waits.tried) << "the blocking lock did not wait";
    waits.unlock();
    waits.waitForThread(true);
    EXPECT_EQ(waits.result, 1);
}

TEST(Thread, DestructorDoesNotWaitForALiveWorker) {
    // The worker never ends, so this runs in a child that exits around it.
    const auto r = kt::runInChild(
        [] {
            // Never destroyed: the worker must stay blocked until the process ends.
            static auto* never = new std::promise<void>;
            struct Stuck : ofThread {
                std::atomic<bool> started{false};
                void threadedFunction() override {
                    started = true;
                    callWithoutObject([] { never->get_future().wait(); });
                }
            };
            auto* t = new Stuck;
            t->startThread(true, false);
            while (!t->started) std::this_thread::sleep_for(1ms);
            const auto before = Clock::now();
            delete t;
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before)
                    .count();
            std::printf("deleted in %s\n", ms < 100 ? "time" : "too long");
        },
        10000);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "deleted in time\n");
}

// A worker whose long call (the analysis command) ends after its object was
// destroyed must not write into the freed object. The object lives in a
// buffer of the test's own, refilled with a pattern right after the
// destruction, so any write the worker makes afterwards shows in the buffer.
// The worker takes its lock around the call and, once back, unlocks, stops
// itself and clears its counter, as the kiosk's does.
TEST(Thread, WorkerBackFromItsCallLeavesTheDestroyedObjectAlone) {
    struct Shared {
        std::promise<void> callStarted;
        std::promise<void> endCall;
        std::promise<void> threadGone;
    };
    // Fulfils threadGone when the worker thread itself has ended: the last
    // thing that thread does, after every step of ofThread.
    struct OnThreadExit {
        std::promise<void>* gone = nullptr;
        ~OnThreadExit() {
            if (gone) gone->set_value();
        }
    };
    struct Commander : ofThread {
        Shared* shared;
        std::atomic<int> runCount{0};
        explicit Commander(Shared* s) : shared(s) {}
        ~Commander() override { releaseWorker(); }
        void threadedFunction() override {
            static thread_local OnThreadExit onExit;
            onExit.gone = &shared->threadGone;
            Shared* s = shared;
            while (isThreadRunning()) {
                if (!lock()) continue;
                runCount = 1;
                s->callStarted.set_value();
                if (!callWithoutObject([s] { s->endCall.get_future().wait(); })) return;
                unlock();
                stopThread(true);
                runCount = 0;
            }
        }
    };

    const struct {
        const char* what;
        bool stopFirst;  // the exit handler stops the worker before the object goes
    } cases[] = {{"destroyed while running", false}, {"stopped, then destroyed", true}};
    for (const auto& c : cases) {
        Shared shared;
        alignas(Commander) unsigned char storage[sizeof(Commander)];
        auto* t = new (storage) Commander(&shared);
        t->startThread(true, false);
        ASSERT_EQ(shared.callStarted.get_future().wait_for(10s), std::future_status::ready)
            << c.what;
        if (c.stopFirst) t->stopThread(true);

        const auto before = Clock::now();
        t->~Commander();
        EXPECT_LT(Clock::now() - before, 5s) << c.what << ": the destructor waited for the call";
        std::memset(storage, 0xA5, sizeof storage);

        shared.endCall.set_value();
        ASSERT_EQ(shared.threadGone.get_future().wait_for(10s), std::future_status::ready)
            << c.what << ": the worker did not end";
        size_t changed = 0;
        for (unsigned char b : storage) changed += b != 0xA5;
        EXPECT_EQ(changed, 0u) << c.what << ": the worker wrote into the destroyed object";
    }
}

// Destroying an object whose worker is between such calls waits for that
// worker instead of pulling the object away under it.
TEST(Thread, DestructorWaitsForAWorkerStillUsingTheObject) {
    struct Busy : ofThread {
        std::atomic<bool> started{false};
        std::atomic<int>* passesAfterEnd;
        explicit Busy(std::atomic<int>* p) : passesAfterEnd(p) {}
        ~Busy() override { releaseWorker(); }
        void threadedFunction() override {
            started = true;
            // Uses the object until the destructor clears the flag.
            while (isThreadRunning()) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(50ms);
            ++*passesAfterEnd;  // still inside the object: must not be destroyed yet
        }
    };
    std::atomic<int> passes{0};
    {
        Busy b(&passes);
        b.startThread(true, false);
        ASSERT_TRUE(eventually([&] { return b.started.load(); }));
    }
    EXPECT_EQ(passes, 1) << "the object went before its worker had left it";
}

}  // namespace
