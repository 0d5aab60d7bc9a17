// A worker thread object. startThread runs threadedFunction() on a new
// thread; the running flag (isThreadRunning) is atomic and is cleared when
// threadedFunction returns.
//
// - startThread(blocking, verbose): when no worker of this object is alive,
//   sets the running flag and starts a new worker; when the previous worker
//   is still alive, logs a warning and starts nothing. "blocking" decides
//   whether lock() waits for the mutex.
// - stopThread(close): clears the running flag; never blocks. The worker
//   thread is released (detached when it has not ended yet), so a worker that
//   is still running goes on by itself.
// - waitForThread(stop): when a worker is alive: with stop true clears the
//   running flag, then blocks until the worker has ended.
// - lock()/unlock(): the object's own mutex.
// - callWithoutObject(call), on the worker: runs a call that may block for
//   long (an external command) during which the worker promises not to touch
//   the object. Returns true when the object is still there; false when it
//   was destroyed meanwhile, and then the worker must return at once without
//   touching anything of it (a lock it holds is released for it).
//
// The destructor never frees an object a worker is using, and never waits
// for a call made through callWithoutObject: it clears the running flag and
// waits until the worker has ended or is inside such a call, which it then
// leaves to finish on its own. A subclass whose worker uses its own members
// calls releaseWorker() first in its destructor, before those members go.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ofThread {
public:
    ofThread();
    virtual ~ofThread();
    ofThread(const ofThread&) = delete;
    ofThread& operator=(const ofThread&) = delete;

    void startThread(bool blocking = true, bool verbose = true);
    void stopThread(bool close = true);
    void waitForThread(bool stop = true);
    bool isThreadRunning() const;
    bool lock();
    void unlock();

protected:
    virtual void run();  // calls threadedFunction, then clears the running flag
    virtual void threadedFunction() {}
    bool callWithoutObject(const std::function<void()>& call);
    void releaseWorker();

    std::atomic<bool> threadRunning{false};
    bool blocking = true;
    bool verbose = false;

private:
    struct Worker;
    static Worker*& currentWorker();
    std::shared_ptr<Worker> worker_;  // the last worker started; guarded by control_
    std::mutex control_;              // start/stop/wait from the main thread and the worker
    // Shared with the worker, which may still hold it when the object goes.
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};
