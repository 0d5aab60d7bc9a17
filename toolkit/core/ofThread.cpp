// Worker threads with an atomic running flag. Stopping never blocks: a worker
// that is still busy (the analysis command) is detached and left to finish
// on its own, while waiting joins it or, once detached, waits for its end.
#include "ofThread.h"

#include <condition_variable>
#include <exception>

#include "ofLog.h"

struct ofThread::Worker {
    std::thread thread;
    std::thread::id id;  // set before the worker can look at it (under control_)
    std::mutex m;
    std::condition_variable cv;
    bool done = false;  // guarded by m; true once run() has returned

    bool isDone() {
        std::lock_guard<std::mutex> g(m);
        return done;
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

ofThread::ofThread() = default;

ofThread::~ofThread() {
    std::lock_guard<std::mutex> g(control_);
    if (!worker_ || !worker_->thread.joinable()) return;
    // A live worker is let go rather than waited for: quitting must not hang
    // on a command that is still running.
    if (worker_->id == std::this_thread::get_id() || !worker_->isDone()) {
        worker_->thread.detach();
    } else {
        worker_->thread.join();
    }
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
    try {
        w->thread = std::thread([this, w] {
            try {
                run();
            } catch (const std::exception& e) {
                ofLogError() << "ofThread: the thread ended with an exception: " << e.what();
                threadRunning = false;
            } catch (...) {
                ofLogError() << "ofThread: the thread ended with an exception";
                threadRunning = false;
            }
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
    if (blocking) {
        mutex_.lock();
        return true;
    }
    return mutex_.try_lock();
}

void ofThread::unlock() { mutex_.unlock(); }

void ofThread::run() {
    threadedFunction();
    threadRunning = false;
}
