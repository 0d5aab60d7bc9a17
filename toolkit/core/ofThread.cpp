// Worker threads with an atomic running flag. Stopping never blocks: a worker
// that is still busy (the analysis command) is detached and left to finish
// on its own, while waiting joins it or, once detached, waits for its end.
//
// A detached worker may still be inside its object when the object goes (the
// kiosk quits while the analysis command runs). The worker's bookkeeping
// therefore lives in a Worker block that the thread owns too, and the object
// is handed over in one place: a worker inside callWithoutObject does not
// touch it, so the destructor marks it orphaned and goes; any other worker is
// waited for, which takes only as long as its own steps between such calls.
#include "ofThread.h"

#include <condition_variable>
#include <exception>

#include "ofLog.h"

struct ofThread::Worker {
    const ofThread* owner = nullptr;
    std::thread thread;
    std::thread::id id;  // set before the worker can look at it (under control_)
    std::shared_ptr<std::mutex> objectMutex;
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m.
    bool done = false;      // run() has returned
    bool outside = false;   // inside callWithoutObject: the object is not touched
    bool orphaned = false;  // the object is gone; the worker must not touch it
    // The worker thread's own.
    bool holdsObjectMutex = false;

    bool isDone() {
        std::lock_guard<std::mutex> g(m);
        return done;
    }
    bool isOrphaned() {
        std::lock_guard<std::mutex> g(m);
        return orphaned;
    }
    void markDone() {
        {
            std::lock_guard<std::mutex> g(m);
            done = true;
        }
        cv.notify_all();
    }
    void waitDone() {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return done; });
    }
};

ofThread::Worker*& ofThread::currentWorker() {
    // The Worker block of the thread that runs this code, when it is a worker.
    static thread_local Worker* worker = nullptr;
    return worker;
}

ofThread::ofThread() = default;

ofThread::~ofThread() {
    releaseWorker();
    std::lock_guard<std::mutex> g(control_);
    if (!worker_ || !worker_->thread.joinable()) return;
    if (worker_->id == std::this_thread::get_id() || !worker_->isDone()) {
        worker_->thread.detach();
    } else {
        worker_->thread.join();
    }
}

void ofThread::releaseWorker() {
    std::shared_ptr<Worker> w;
    {
        std::lock_guard<std::mutex> g(control_);
        w = worker_;
        threadRunning = false;
    }
    if (!w || w->id == std::this_thread::get_id()) return;
    std::unique_lock<std::mutex> g(w->m);
    w->cv.wait(g, [&w] { return w->done || w->outside; });
    if (!w->done) w->orphaned = true;
}

bool ofThread::callWithoutObject(const std::function<void()>& call) {
    Worker* w = currentWorker();
    if (!w || w->owner != this) {
        call();
        return true;
    }
    {
        std::lock_guard<std::mutex> g(w->m);
        w->outside = true;
    }
    w->cv.notify_all();
    call();
    std::lock_guard<std::mutex> g(w->m);
    if (w->orphaned) return false;
    w->outside = false;
    return true;
}

void ofThread::startThread(bool blocking_, bool verbose_) {
    std::lock_guard<std::mutex> g(control_);
    if (worker_ && !worker_->isDone()) {
        ofLogWarning() << "ofThread: cannot start, the thread is still running";
        return;
    }
    // The previous worker has finished; joining it costs nothing.
    if (worker_ && worker_->thread.joinable()) worker_->thread.join();
    blocking = blocking_;
    verbose = verbose_;
    threadRunning = true;
    auto w = std::make_shared<Worker>();
    w->owner = this;
    w->objectMutex = mutex_;
    try {
        w->thread = std::thread([this, w] {
            currentWorker() = w.get();
            try {
                run();
            } catch (const std::exception& e) {
                ofLogError() << "ofThread: the thread ended with an exception: " << e.what();
                if (!w->isOrphaned()) threadRunning = false;
            } catch (...) {
                ofLogError() << "ofThread: the thread ended with an exception";
                if (!w->isOrphaned()) threadRunning = false;
            }
            if (w->holdsObjectMutex) w->objectMutex->unlock();
            currentWorker() = nullptr;
            w->markDone();
        });
    } catch (const std::exception& e) {
        threadRunning = false;
        ofLogError() << "ofThread: cannot start a thread: " << e.what();
        return;
    }
    w->id = w->thread.get_id();
    worker_ = std::move(w);
    if (verbose) ofLogVerbose() << "ofThread: thread started";
}

void ofThread::stopThread(bool close) {
    std::lock_guard<std::mutex> g(control_);
    threadRunning = false;
    if (!close || !worker_ || !worker_->thread.joinable()) return;
    // The worker stopping itself only clears the flag; whoever waits for it
    // joins it later.
    if (worker_->id == std::this_thread::get_id()) return;
    if (worker_->isDone()) {
        worker_->thread.join();
    } else {
        worker_->thread.detach();
    }
    if (verbose) ofLogVerbose() << "ofThread: thread stopped";
}

void ofThread::waitForThread(bool stop) {
    std::shared_ptr<Worker> w;
    std::thread t;
    {
        std::lock_guard<std::mutex> g(control_);
        if (!worker_) return;
        w = worker_;
        if (stop) threadRunning = false;
        if (w->id == std::this_thread::get_id()) return;  // cannot wait for oneself
        if (w->thread.joinable()) t = std::move(w->thread);
    }
    // Blocking happens outside control_, so the worker can still stop itself.
    if (t.joinable()) {
        t.join();
    } else {
        w->waitDone();
    }
}

bool ofThread::isThreadRunning() const { return threadRunning.load(); }

bool ofThread::lock() {
    bool got = true;
    if (blocking) {
        mutex_->lock();
    } else {
        got = mutex_->try_lock();
    }
    // Remembered so that an orphaned worker can let go of the lock that
    // outlives the object.
    Worker* w = currentWorker();
    if (got && w && w->owner == this) w->holdsObjectMutex = true;
    return got;
}

void ofThread::unlock() {
    Worker* w = currentWorker();
    if (w && w->owner == this) w->holdsObjectMutex = false;
    mutex_->unlock();
}

void ofThread::run() {
    threadedFunction();
    // An orphaned worker came back from callWithoutObject to an object that
    // is gone.
    Worker* w = currentWorker();
    if (w && w->owner == this && w->isOrphaned()) return;
    threadRunning = false;
}
