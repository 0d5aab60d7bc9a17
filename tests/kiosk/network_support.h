// Helpers for the kiosk's network tests: driving a headless kiosk while a
// raw peer waits for bytes, logging in through the log-in screen, and a
// server kiosk in a child process that a test controls through files.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sstream>
#include <thread>

#include "../net/rawPeer.h"
#include "kioskHarness.h"

namespace nt {

// A users.xml of one user, am1 with the numeric id 3: the next registration
// gets 4.
inline const char* const kOneUser =
    "<users>\n"
    "    <records>1</records>\n"
    "    <maxID>3</maxID>\n"
    "    <user>\n"
    "        <ID>3</ID>\n"
    "        <name>am1</name>\n"
    "        <fullname>anna mueller</fullname>\n"
    "        <date>2014-01-01-10-00-00-000</date>\n"
    "    </user>\n"
    "</users>\n";

using rawnet::frame;

// Frames of the kiosk until one whole framed message has come to the peer;
// the bytes as they came, or what came by then. A registration's reply waits
// for a disk write, which a busy disk can hold up for seconds.
inline std::string pumpForReply(kt::KioskHarness& k, rawnet::Socket& peer, int timeoutMs = 60000) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        k.frame();
        got += peer.read(SIZE_MAX, 0);
        if (got.find(std::string("[/TCP]") + '\0') != std::string::npos) break;
        rawnet::pause(1);
    }
    return got;
}

// Sends a request to a kiosk that runs on its own (a real kiosk process) and
// waits for one whole framed reply: the bytes as they came, or what came by
// then. Generously: the reply to a registration waits for a disk write.
inline std::string askRunningKiosk(rawnet::Socket& peer, const std::string& request,
                                   int timeoutMs = 60000) {
    if (!peer.sendAll(frame(request))) return "<not sent>";
    std::string got;
    rawnet::waitUntil(
        [&] {
            got += peer.read(SIZE_MAX, 10);
            return got.find(frame("")) != std::string::npos;
        },
        timeoutMs);
    return got;
}

// Frames until the condition holds (real time passes between frames, for
// the other end of a socket).
template <class Cond>
bool framesUntil(kt::KioskHarness& k, Cond cond, int timeoutMs = 60000) {
    return rawnet::waitUntil(
        [&] {
            k.frame();
            return cond();
        },
        timeoutMs);
}

// Waits (in real time, frames stand still) until the client kiosk's
// connection attempt, which runs in the background, has ended; false when it
// runs on after timeoutMs.
inline bool connectAttemptEnded(testApp* app, int timeoutMs = 20000) {
    return rawnet::waitUntil([&] { return !app->tcpClient.isConnecting(); }, timeoutMs);
}

// A participant on the log-in screen: NEW or EXISTING, the text typed into
// "ID", then START.
inline void logIn(kt::KioskHarness& k, bool newUser, const std::string& text) {
    k.click(k.app->guiLogin, newUser ? "NEW" : "EXISTING");
    k.click(k.app->guiLogin, "ID");
    k.type(text);
    k.click(k.app->guiLogin, "START");
}

// A headless server kiosk listening on a free port, whose users.xml writes
// a test can hold back: a folder where users.xml goes makes every write fail
// until it is removed.
class ServerKioskTest : public ::testing::Test {
protected:
    void startServer(const std::string& usersXml) {
        if (!usersXml.empty()) k.dir.write("data/users.xml", usersXml);
        k.settings["tcpPort"] = std::to_string(rawnet::freePort());
        k.prepare();
        app = k.start();
        ASSERT_TRUE(app->tcpServer.isConnected());
        app->usersFile.retryDelayMs = 10;
    }
    void blockWrites() {
        k.dir.remove("data/users.xml");
        k.dir.write("data/users.xml/in-the-way", "");
    }
    void unblockWrites() { k.dir.remove("data/users.xml"); }

    kt::KioskHarness k;
    testApp* app = nullptr;
};

inline std::string makeTempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "kiosk-net-XXXXXX").string();
    return mkdtemp(templ.data()) ? templ : std::string();
}

// Captures standard output until take(); gives it back by itself when a
// failed assertion leaves the test early, so the next capture can start.
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture() { take(); }
    std::string take() {
        if (taken_) return std::string();
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

// A server kiosk in a child process, forked from the calling thread (a
// process forked from one of several threads may not start threads of its
// own under ThreadSanitizer). Files in a control folder carry the talk: the
// child writes "started" once forked and "server" (its port and working
// folder) once listening; the test writes "go" (when asked to wait),
// "login" (a user ID for a returning participant on the server kiosk's own
// screen; the child answers in "loginResult"), "stop" (orderly end through
// the exit handler) or "kill" (SIGKILL, no exit handler). The child's
// standard output goes to "stdout".
class ServerKioskChild {
public:
    std::map<std::string, std::string> settings;  // over the test defaults
    std::string usersXml;                          // data/users.xml, when not empty
    bool waitForGo = false;
    int fps = 1000;  // the child's frame rate, paced on absolute deadlines

    ServerKioskChild() : ctl_(makeTempDir()) {}
    ~ServerKioskChild() {
        if (pid_ > 0) finish("kill");
        std::error_code ec;
        std::filesystem::remove_all(ctl_, ec);
        // A killed child leaves its working folder behind.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Forks the child; the test may start its own kiosk after this.
    bool start() {
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            const int out = ::open((ctl_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                ::close(out);
            }
            body();
            std::fflush(stdout);
            _exit(0);
        }
        return pid_ > 0;
    }
    // Waits until the server listens; false when it never did.
    bool waitListening(int timeoutMs = 20000) {
        if (!rawnet::waitUntil([&] { return kt::fileExists(ctl_ + "/server"); }, timeoutMs)) return false;
        std::istringstream in(kt::readFile(ctl_ + "/server"));
        in >> port_ >> dir_;
        return port_ > 0;
    }
    int port() const { return port_; }
    // The child's working folder (its data folder is below it).
    const std::string& dir() const { return dir_; }
    std::string usersFile() const { return kt::readFile(dir_ + "/data/users.xml"); }

    void command(const std::string& name, const std::string& content = "") {
        kt::writeFile(ctl_ + "/" + name + ".tmp", content);
        std::filesystem::rename(ctl_ + "/" + name + ".tmp", ctl_ + "/" + name);
    }
    // A returning participant's log-in on the server kiosk itself: the
    // numeric id and file stem it ended with.
    std::string logInOnServer(const std::string& userId) {
        command("login", userId);
        rawnet::waitUntil([&] { return kt::fileExists(ctl_ + "/loginResult"); }, 10000);
        return kt::readFile(ctl_ + "/loginResult");
    }
    // Tells the child to end ("stop" or "kill") and waits for it (killed
    // after timeoutMs).
    kt::ChildResult finish(const std::string& how = "stop", int timeoutMs = 30000) {
        kt::ChildResult r;
        if (pid_ <= 0) return r;
        command(how);
        int status = 0;
        const bool ended = rawnet::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        r.exited = WIFEXITED(status);
        r.status = r.exited ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.out = kt::readFile(ctl_ + "/stdout");
        return r;
    }

private:
    bool has(const std::string& name) const { return kt::fileExists(ctl_ + "/" + name); }

    void body() {
        kt::KioskHarness k;
        // A kiosk refuses port 0, so the server gets a port that is free now.
        k.settings["tcpPort"] = std::to_string(rawnet::freePort());
        for (const auto& kv : settings) k.settings[kv.first] = kv.second;
        if (!usersXml.empty()) k.dir.write("data/users.xml", usersXml);
        k.prepare();
        kt::writeFile(ctl_ + "/started", "");
        while (waitForGo && !has("go")) {
            if (has("kill")) raise(SIGKILL);
            rawnet::pause(1);
        }
        testApp* app = k.start();
        kt::writeFile(ctl_ + "/server.tmp", std::to_string(app->tcpServer.getPort()) + " " + k.dir.path() + "\n");
        std::filesystem::rename(ctl_ + "/server.tmp", ctl_ + "/server");
        bool loginDone = false;
        const auto period = std::chrono::microseconds(1000000 / (fps > 0 ? fps : 1000));
        auto deadline = std::chrono::steady_clock::now();
        for (;;) {
            k.frame();
            if (has("kill")) raise(SIGKILL);
            if (has("stop")) break;
            if (has("login") && !loginDone) {
                logIn(k, false, kt::readFile(ctl_ + "/login"));
                k.frame();
                command("loginResult", std::to_string(app->tapping.userID) + " " + app->tapping.fileStem);
                loginDone = true;
            }
            deadline += period;
            std::this_thread::sleep_until(deadline);
        }
        ofHeadless::shutdown();
        k.app = nullptr;
    }

    std::string ctl_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

}  // namespace nt
