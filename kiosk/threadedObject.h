// The analysis worker: runs its command line once through the system shell
// per start, then stops itself. The kiosk may quit and destroy this object
// while the command still runs; the command is run without the object, so
// the worker never comes back to it once it is gone.
#pragma once
#include <atomic>
#include <climits>
#include <string>

#include "ofThread.h"

class threadedObject : public ofThread {
public:
    ~threadedObject() override { releaseWorker(); }

    std::atomic<int> runCount{0};  // 1 while the command runs
    std::string command;           // written by the main thread before each start
    // How the last command ended, as std::system returned it; kNoStatus when
    // no command has ended since the main thread last took it.
    static constexpr int kNoStatus = INT_MIN;
    std::atomic<int> status{kNoStatus};

protected:
    void threadedFunction() override;
};
