// The window backend on a real X server: a private Xvfb, a small application
// in a child process, keys and a click typed with xdotool. Checks key codes
// (characters as such, special keys + 256), the order of a click, the frame
// pacing and that Escape quits through the exit handler, and dead keys
// composed on Spanish and US-International keyboards. Skipped when Xvfb or
// xdotool (or, for the keyboards, setxkbmap) is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ofAppRunner.h"
#include "ofConstants.h"
#include "ofUtils.h"
#include "testSupport.h"

extern char** environ;

namespace {

bool haveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts a program in a process group of its own, so that it can be ended
// with everything it started.
pid_t spawnInOwnGroup(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, &attr, const_cast<char* const*>(argv.data()),
                      environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Only the key codes, one line each. Once set up, it creates the file
// `ready`, so that no key is typed before the window handles keys fully.
class KeyApp : public ofBaseApp {
public:
    explicit KeyApp(std::string ready) : ready_(std::move(ready)) {}
    void setup() override {
        if (FILE* f = std::fopen(ready_.c_str(), "w")) std::fclose(f);
    }
    void keyPressed(int key) override { std::printf("key %d\n", key); }

private:
    std::string ready_;
};

class WindowApp : public ofBaseApp {
public:
    void setup() override {
        ofSetFrameRate(250);
        std::printf("setup %dx%d\n", ofGetWidth(), ofGetHeight());
    }
    void update() override {
        // The rate after two seconds of running, away from start-up.
        if (ofGetElapsedTimeMillis() >= 2000 && measured_ == 0.f) measured_ = ofGetFrameRate();
    }
    void keyPressed(int key) override { std::printf("key %d\n", key); }
    void mousePressed(int x, int y, int button) override {
        std::printf("press %d %d %d\n", x, y, button);
    }
    void mouseReleased(int x, int y, int button) override {
        std::printf("release %d %d %d\n", x, y, button);
    }
    void mouseReleased() override { std::printf("release\n"); }
    void exit() override { std::printf("exit fps %.0f\n", measured_); }

private:
    float measured_ = 0.f;
};

TEST(Window, KeysClicksPacingAndEscapeOnARealServer) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    kt::PrivateXServer server(true);
    ASSERT_TRUE(server.ready()) << "Xvfb did not start";

    // Types into the window once it is mapped; Escape only after the rate
    // has been measured. A separate process, not a thread: the child below
    // must be forked from a single-threaded process (ThreadSanitizer).
    const char* script =
        "id=$(timeout 90 xdotool search --sync --name '^test_core$' | head -1)\n"
        "xdotool mousemove --window \"$id\" 100 120 click 1\n"
        "xdotool key a Left F1 space Return\n"
        "sleep 2.5\n"
        "xdotool key Escape\n";
    const pid_t typist = spawnInOwnGroup({"/bin/sh", "-c", script});
    ASSERT_GT(typist, 0);
    const auto r = kt::runInChild(
        [] {
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            ofSetupOpenGL(640, 480, OF_WINDOW);
            ofRunApp(new WindowApp);
        },
        150000);
    ::kill(-typist, SIGTERM);
    ::waitpid(typist, nullptr, 0);

    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out;
    EXPECT_EQ(r.status, 0);
    const auto lines = ofSplitString(r.out, "\n");
    ASSERT_GE(lines.size(), 11u) << r.out;
    EXPECT_EQ(lines[0], "setup 640x480");
    const std::vector<std::string> input(lines.begin() + 1, lines.begin() + 9);
    EXPECT_EQ(input,
              (std::vector<std::string>{"press 100 120 0", "release 100 120 0", "release", "key 97",
                                        "key " + std::to_string(OF_KEY_LEFT),
                                        "key " + std::to_string(OF_KEY_F1), "key 32", "key 13"}))
        << r.out;
    const std::string exitLine = lines[9];
    ASSERT_EQ(exitLine.rfind("exit fps ", 0), 0u) << r.out;
    const int fps = ofToInt(exitLine.substr(9));
    // The limit is never run over. How close the loop comes to it depends on
    // the CPU time the machine gives it (on shared cores, little), so below
    // the limit only a loop that keeps turning is asked for; how well the rate
    // is held is for the frame benchmark to measure.
    EXPECT_GE(fps, 30) << r.out;
    EXPECT_LE(fps, 260) << r.out;
}

// The key lines that the window gives for keys typed on the keyboard
// map `layout` (setxkbmap arguments), then Escape; the application runs in
// the C locale, as on a CI machine.
std::vector<std::string> keysTyped(const std::string& layout, const std::string& keys,
                                   std::string& out) {
    kt::PrivateXServer server(true);
    if (!server.ready()) {
        out = "Xvfb did not start";
        return {};
    }
    if (std::system(("setxkbmap " + layout).c_str()) != 0) {
        out = "setxkbmap " + layout + " failed";
        return {};
    }
    const std::string ready = "/tmp/test_core-keys-ready-" + std::to_string(::getpid());
    std::remove(ready.c_str());
    const std::string script =
        "i=0; while [ ! -e " + ready +
        " ] && [ $i -lt 1800 ]; do sleep 0.05; i=$((i+1)); done\n"
        "id=$(timeout 90 xdotool search --sync --name '^test_core$' | head -1)\n"
        "xdotool mousemove --window \"$id\" 100 120\n"
        "sleep 0.5\n"
        "xdotool key --delay 60 " +
        keys +
        "\n"
        "sleep 1\n"
        "xdotool key Escape\n";
    const pid_t typist = spawnInOwnGroup({"/bin/sh", "-c", script.c_str()});
    if (typist <= 0) {
        out = "no typist";
        return {};
    }
    const auto r = kt::runInChild(
        [&ready] {
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_CTYPE");
            ::setenv("LANG", "C", 1);
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            ofSetupOpenGL(640, 480, OF_WINDOW);
            ofRunApp(new KeyApp(ready));
        },
        150000);
    ::kill(-typist, SIGTERM);
    ::waitpid(typist, nullptr, 0);
    std::remove(ready.c_str());
    out = r.out;
    if (!r.exited || r.status != 0) {
        out += "\n(the application did not end through Escape)";
        return {};
    }
    std::vector<std::string> lines;
    for (const std::string& line : ofSplitString(r.out, "\n")) {
        if (!line.empty() && line != "key 27") lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> keyLines(std::initializer_list<int> keys) {
    std::vector<std::string> lines;
    for (int k : keys) lines.push_back("key " + std::to_string(k));
    return lines;
}

// A dead key composes with the next key into the Latin-1 letter (é is 233);
// with a tap key (space, Tab) it gives just that key, at once; a sequence
// that makes a letter beyond Latin-1 gives nothing, as a key for such a
// letter does; a key that no sequence follows the dead key with comes on
// its own; a click gives up a pending dead key. Keys after each sequence
// arrive as ever.
TEST(Window, DeadKeysComposeOnSpanishAndUsInternationalKeyboards) {
    if (!haveProgram("Xvfb") || !haveProgram("xdotool") || !haveProgram("setxkbmap"))
        GTEST_SKIP() << "needs Xvfb, xdotool and setxkbmap";
    const struct {
        const char* layout;
        const char* keys;
        std::vector<std::string> expected;
    } cases[] = {
        {"-layout es",
         "dead_acute e dead_acute E dead_diaeresis u dead_grave a dead_acute space "
         "dead_acute Tab dead_acute c dead_acute q a dead_acute click 1 key e",
         keyLines({233, 201, 252, 224, 32, 9, 113, 97, 101})},
        {"-layout us -variant intl",
         "dead_acute e dead_acute E dead_tilde n dead_diaeresis u dead_acute space "
         "dead_grave Tab dead_acute c dead_acute q a",
         keyLines({233, 201, 241, 252, 32, 9, 113, 97})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string out;
        EXPECT_EQ(keysTyped(c.layout, c.keys, out), c.expected) << out;
    }
}

}  // namespace
