// The analysis worker: runs its command line once through the system shell
// per start, then stops itself.
#pragma once
#include <atomic>
#include <string>

#include "ofThread.h"

class threadedObject : public ofThread {
public:
    ~threadedObject() override = default;

    std::atomic<int> runCount{0};  // 1 while the command runs
    std::string command;           // written by the main thread before each start

protected:
    void threadedFunction() override;
};
