// The toolkit log: line format, the level filter, and whole lines when
// several threads log at once.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "ofLog.h"

namespace {

class LogLevel : public testing::Test {
protected:
    // The level is read when the fixture is built, before the test body runs. TearDown restores it
    // so that a changed level does not carry over to later tests in the same process.
    ofLogLevel saved_ = ofGetLogLevel();
    void TearDown() override { ofSetLogLevel(saved_); }
};

TEST_F(LogLevel, DefaultIsNotice) {
    // Each test binary is a fresh process; nothing above changed the level.
    EXPECT_EQ(ofGetLogLevel(), OF_LOG_NOTICE);
}

TEST_F(LogLevel, MessagesBelowTheLevelAreDropped) {
    const ofLogLevel levels[] = {OF_LOG_VERBOSE, OF_LOG_NOTICE,      OF_LOG_WARNING,
                                 OF_LOG_ERROR,   OF_LOG_FATAL_ERROR, OF_LOG_SILENT};
    for (ofLogLevel threshold : levels) {
        ofSetLogLevel(threshold);
        for (ofLogLevel level : levels) {
            testing::internal::CaptureStderr();
            ofLog(level, "message");
            const std::string out = testing::internal::GetCapturedStderr();
            // This relies on the enum order of the levels. With threshold WARNING, VERBOSE and
            // NOTICE are dropped, WARNING, ERROR and FATAL are shown, and SILENT is never printed
            // as a message, so threshold SILENT shows nothing.
            const bool shown = level >= threshold && level != OF_LOG_SILENT;
            const std::string expected =
                shown ? std::string(ofGetLogLevelName(level)) + ": message\n" : "";
            EXPECT_EQ(out, expected) << "threshold " << ofGetLogLevelName(threshold) << ", level "
                                     << ofGetLogLevelName(level);
        }
    }
}

TEST_F(LogLevel, StreamFormWritesOneLineWhenItEnds) {
    ofSetLogLevel(OF_LOG_VERBOSE);
    testing::internal::CaptureStderr();
    // The pieces are joined with no separator added, and the line is written once, when the
    // temporary ends at the semicolon.
    ofLogWarning() << "port " << 9001 << " busy";
    ofLogVerbose() << "OF app is being terminated!";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "OF_LOG_WARNING: port 9001 busy\nOF_LOG_VERBOSE: OF app is being terminated!\n");
}

TEST_F(LogLevel, LinesFromManyThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) ofLogError() << "thread " << t << " line " << i;
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream out(testing::internal::GetCapturedStderr());
    std::vector<int> next(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(out, line)) {
        int t = -1, i = -1;
        // A line split or mixed with another thread's line fails this parse.
        ASSERT_EQ(std::sscanf(line.c_str(), "OF_LOG_ERROR: thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Each thread's numbers must rise one by one. Together with the total of 4 × 200 = 800
        // below, this shows that no line was lost, doubled or reordered.
        EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << "lines of one thread out of order";
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
