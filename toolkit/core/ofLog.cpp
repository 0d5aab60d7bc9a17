// The toolkit's log: level-filtered lines on standard error. Each line goes
// out in one write under a lock, so lines from the MIDI, network and main
// threads never interleave.
#include "ofLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<int> currentLevel{OF_LOG_NOTICE};

// Never destroyed: applications log from their exit handler, which runs
// while the C library tears down static objects.
std::mutex& logMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

void ofSetLogLevel(ofLogLevel level) { currentLevel.store(level); }

ofLogLevel ofGetLogLevel() { return static_cast<ofLogLevel>(currentLevel.load()); }

const char* ofGetLogLevelName(ofLogLevel level) {
    switch (level) {
        case OF_LOG_VERBOSE:
            return "OF_LOG_VERBOSE";
        case OF_LOG_NOTICE:
            return "OF_LOG_NOTICE";
        case OF_LOG_WARNING:
            return "OF_LOG_WARNING";
        case OF_LOG_ERROR:
            return "OF_LOG_ERROR";
        case OF_LOG_FATAL_ERROR:
            return "OF_LOG_FATAL_ERROR";
        case OF_LOG_SILENT:
            return "OF_LOG_SILENT";
    }
    return "OF_LOG_UNKNOWN";
}

void ofLog(ofLogLevel level, const std::string& message) {
    // SILENT is a threshold, not a level a message can have.
    if (level == OF_LOG_SILENT || level < ofGetLogLevel()) return;
    std::string line = ofGetLogLevelName(level);
    line += ": ";
    line += message;
    line += '\n';
    std::lock_guard<std::mutex> lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
