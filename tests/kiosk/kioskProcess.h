// The real kiosk binary (build/kiosk/kiosk) started in a working folder, in
// a window on a private X server, with its standard output and error going
// to out.txt there; killed when the object goes.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../net/rawPeer.h"

namespace kt {

const std::string kKioskBinary = std::string(KIOSK_BINARY_DIR) + "/kiosk/kiosk";

class KioskProcess {
public:
    KioskProcess(const std::string& dir, const std::string& display) {
        const std::string exe = kKioskBinary;
        const std::string env = "DISPLAY=" + display;
        // A ThreadSanitizer build's child keeps its options (the
        // suppressions of libraries we do not build, for one).
        const char* tsan = std::getenv("TSAN_OPTIONS");
        const std::string tsanEnv = tsan ? std::string("TSAN_OPTIONS=") + tsan : std::string();
        const std::string out = dir + "/out.txt";
        char* const argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        char* const envp[] = {const_cast<char*>(env.c_str()),
                              tsan ? const_cast<char*>(tsanEnv.c_str()) : nullptr, nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            if (chdir(dir.c_str()) == 0) execve(exe.c_str(), argv, envp);
            _exit(127);
        }
    }
    ~KioskProcess() { kill9(); }
    KioskProcess(const KioskProcess&) = delete;
    KioskProcess& operator=(const KioskProcess&) = delete;

    // The port once the kiosk listens on it; 0 when it did not in time or ended.
    int waitListening(int port, int timeoutMs = 120000) {
        bool up = false;
        rawnet::waitUntil(
            [&] {
                rawnet::Socket probe;
                up = probe.connect(port);
                return up || waitpid(pid_, nullptr, WNOHANG) == pid_;
            },
            timeoutMs);
        return up ? port : 0;
    }
    // Waits for the kiosk to end by itself (the exit code typed, for one):
    // its exit status, or -1 when it ended by a signal or still ran after
    // timeoutMs (it is then left running).
    int waitExit(int timeoutMs) {
        if (pid_ <= 0) return -1;
        int status = 0;
        bool ended = false;
        rawnet::waitUntil([&] { return ended = waitpid(pid_, &status, WNOHANG) == pid_; },
                          timeoutMs);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // True when the kiosk was still running (and is killed now).
    bool kill9() {
        if (pid_ <= 0) return false;
        const bool wasRunning = ::kill(pid_, SIGKILL) == 0;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return wasRunning && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace kt
