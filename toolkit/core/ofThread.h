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
//
// The destructor does not wait for a live worker: the worker keeps running
// detached; its object must outlive it (the kiosk's does: it lives until the
// process ends).
#pragma once
#include <atomic>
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

    std::atomic<bool> threadRunning{false};
    bool blocking = true;
    bool verbose = false;

private:
    struct Worker;
    std::shared_ptr<Worker> worker_;  // the last worker started; guarded by control_
    std::mutex control_;              // start/stop/wait from the main thread and the worker
    std::mutex mutex_;
};
