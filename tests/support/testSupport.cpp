/*
 * Test helpers built on POSIX calls and a few libraries: a temporary working folder that takes
 * over the current directory, generated WAV songs through libsndfile, whole-file reads and writes,
 * a private Xvfb server, a forked child with captured output, iconv re-encoding and xmllint checks
 * through the shell. TempWorkDir changes the process's current directory, so any relative path a
 * test uses resolves inside it until the object is destroyed. PrivateXServer may rewrite DISPLAY
 * for the whole process and puts it back in its destructor.
 */
#include "testSupport.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace kt {

// The old directory is saved first so the destructor can return to it. mkdtemp replaces the XXXXXX
// in place, so it needs a writable, NUL-terminated buffer rather than the string's own storage.
TempWorkDir::TempWorkDir() {
    previous_ = fs::current_path().string();
    std::string templ = (fs::temp_directory_path() / "kiosk-test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    fs::create_directories(fs::path(path_) / "data");
    fs::current_path(path_);
}

// It steps out of the folder before removing it, and uses the error_code overloads so a failure
// here cannot throw from a destructor.
TempWorkDir::~TempWorkDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    if (!std::getenv("KIOSK_KEEP_TEST_DIRS")) fs::remove_all(path_, ec);
}

void TempWorkDir::write(const std::string& rel, const std::string& content) const {
    writeFile(path_ + "/" + rel, content);
}
std::string TempWorkDir::read(const std::string& rel) const { return readFile(path_ + "/" + rel); }
bool TempWorkDir::exists(const std::string& rel) const { return fileExists(path_ + "/" + rel); }
void TempWorkDir::mkdir(const std::string& rel) const { fs::create_directories(path_ + "/" + rel); }
void TempWorkDir::remove(const std::string& rel) const {
    std::error_code ec;
    fs::remove_all(path_ + "/" + rel, ec);
}

// Worked numbers at 44100 Hz: 1000 ms gives 44100 frames, a beat every 22050 samples (500 ms) and
// a click lasting 882 samples (20 ms). Peak amplitude is 0.05 + 0.5 = 0.55, about 18022 after
// scaling, so the cast to short never overflows.
void writeWav(const std::string& path, int lengthMs, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // Widening to long before the multiply keeps long songs from overflowing int: 60000 ms times
    // 44100 already exceeds 2^31.
    const long frames = static_cast<long>(lengthMs) * sampleRate / 1000;
    std::vector<short> samples(static_cast<size_t>(frames));
    const long beat = sampleRate / 2;
    const long click = sampleRate / 50;
    for (long i = 0; i < frames; ++i) {
        double v = 0.05 * std::sin(2 * M_PI * 220.0 * i / sampleRate);
        if (i % beat < click) v += 0.5 * std::sin(2 * M_PI * 880.0 * i / sampleRate);
        samples[static_cast<size_t>(i)] = static_cast<short>(v * 32767);
    }
    sf_write_short(f, samples.data(), frames);
    sf_close(f);
}

void writeSongs(const std::string& folder, int count, int lengthMs) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        writeWav(folder + "/song" + std::to_string(i) + ".wav", lengthMs);
}

// A file that cannot be opened gives an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Missing parent folders are created, and an existing file is truncated before writing.
void writeFile(const std::string& path, const std::string& content) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool fileExists(const std::string& path) { return fs::exists(path); }

namespace {

// Starts Xvfb on the display and returns its pid once it accepts clients, or
// -1 when it did not start there (the display is taken).
pid_t startXvfb(int display, const std::string& screen) {
    // Xvfb reports readiness through the write end of this pipe via -displayfd.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const std::string name = ":" + std::to_string(display);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: without it the server resets whenever its last client
    // leaves, and a program connecting during that reset fails to open the
    // display.
    const char* argv[] = {"Xvfb",         name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",        "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child closes the read end, so only the parent holds it.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc =
        ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    // Xvfb writes the display number once it accepts clients; it ends at
    // once, writing nothing, when another server holds the display.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // Success only if the reported number matches the one asked for, e.g. "4711" for display 4711.
    // Otherwise the child is terminated and reaped so no zombie is left behind.
    if (number == std::to_string(display)) return pid;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

PrivateXServer::PrivateXServer(bool setDisplay, const std::string& screen) {
    // A display number drawn at random from a high range rather than the
    // first free one: servers started side by side (other test runs on the
    // same machine) would otherwise all probe the same low numbers, and a
    // probe can disturb the server that holds the display.
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> displays(1000, 60000);
    int display = -1;
    // Up to eight random displays are tried; pid_ starts at -1, so the loop runs until one start
    // succeeds.
    for (int attempt = 0; attempt < 8 && pid_ <= 0; ++attempt) {
        display = displays(pick);
        pid_ = startXvfb(display, screen);
    }
    // If every attempt failed, display_ stays empty, ready() returns false, and DISPLAY is left
    // unchanged.
    if (pid_ <= 0) return;
    const std::string number = std::to_string(display);
    display_ = ":" + number;
    if (setDisplay) {
        setDisplay_ = true;
        // Records whether DISPLAY was set at all, so the destructor can tell an unset variable
        // apart from one holding a value.
        if (const char* old = std::getenv("DISPLAY")) {
            hadDisplay_ = true;
            oldDisplay_ = old;
        }
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
}

PrivateXServer::~PrivateXServer() {
    if (setDisplay_) {
        if (hadDisplay_)
            ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Fails softly: if the pipe cannot be made, the default result comes back (exited false, status
// -1, empty out).
ChildResult runInChild(const std::function<void()>& body, int timeoutMs) {
    ChildResult result;
    int pipefd[2];
    if (pipe(pipefd) != 0) return result;
    // Flushing first prevents buffered output from being copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[1]);
        // The child ends through exit(0) and never returns into the caller's test code.
        body();
        std::fflush(stdout);
        std::exit(0);
    }
    close(pipefd[1]);
    // Non-blocking reads return at once on an empty pipe, so the loop can also check on the child
    // and the deadline.
    fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool done = false;
    char buf[4096];
    while (!done) {
        ssize_t n;
        // Draining while waiting keeps a child that writes more than the pipe can hold from
        // blocking forever.
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
            result.out.append(buf, static_cast<size_t>(n));
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            done = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            done = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ssize_t n;
    // A last drain picks up output written just before the child exited.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        result.out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string encodeText(const std::string& utf8, const std::string& encoding) {
    iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string in = utf8;
    // Room for four output bytes per input byte plus 16; a 10-byte input gets 56 bytes.
    std::string out(in.size() * 4 + 16, '\0');
    // The input is copied because iconv advances a non-const char pointer through it.
    char* from = &in[0];
    char* to = &out[0];
    size_t fromLeft = in.size(), toLeft = out.size();
    const size_t done = iconv(cd, &from, &fromLeft, &to, &toLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return std::string();
    // toLeft is the unused room, so this trims the buffer to exactly what was converted.
    out.resize(out.size() - toLeft);
    return out;
}

bool xmllintAccepts(const std::string& path) {
    // The path is placed inside single quotes, so paths containing a quote would break the
    // command.
    const std::string command = "xmllint --noout '" + path + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // 127: the shell found no xmllint (scripts/install-deps --test installs it).
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw std::runtime_error("xmllint is missing (Debian package libxml2-utils)");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string xmllintString(const std::string& path, const std::string& xpath) {
    std::string out;
    const std::string command = "xmllint --xpath '" + xpath + "' '" + path + "' 2>/dev/null";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    // xmllint ends what it prints with a line break.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Counts matching lines, not occurrences: a line containing the piece twice still counts once.
int linesWith(const std::string& text, const std::string& piece) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) n += line.find(piece) != std::string::npos;
    return n;
}

bool haveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

std::string xmllintComplaints(const std::string& path) {
    std::string out;
    // The appended "status N" line carries xmllint's exit code in the same output.
    if (FILE* p = popen(("xmllint --noout '" + path + "' 2>&1; echo \"status $?\"").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    // Exactly "status 0\n" means xmllint printed nothing and exited with 0.
    return out == "status 0\n" ? std::string() : out;
}

std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 only checks at the very start, so this is a starts-with test.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // Sorting gives a fixed order; directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kt
