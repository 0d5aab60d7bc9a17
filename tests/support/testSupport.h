// Shared test helpers: a temporary working folder with its own data folder,
// generated songs, file helpers and running code in a child process.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kt {

// Creates a fresh folder under /tmp with an empty data/ in it and makes it
// the working directory; the destructor goes back and removes the folder
// (kept when KIOSK_KEEP_TEST_DIRS is set).
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    const std::string& path() const { return path_; }
    // Paths relative to the working folder ("data/users.xml").
    void write(const std::string& rel, const std::string& content) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    void mkdir(const std::string& rel) const;
    void remove(const std::string& rel) const;

private:
    std::string path_;
    std::string previous_;
};

// A mono 16-bit WAV file of the given length: a short click every 500 ms
// over a quiet tone, so it can be heard and tapped along to.
void writeWav(const std::string& path, int lengthMs, int sampleRate = 44100);
// count songs named song0.wav, song1.wav, ... in the folder (created).
void writeSongs(const std::string& folder, int count, int lengthMs);

std::string readFile(const std::string& path);
// How many lines of the text contain the piece (a log, for instance).
int linesWith(const std::string& text, const std::string& piece);
// The names of the entries in the folder that start with the prefix
// ("users.xml.damaged-"), sorted.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix);
void writeFile(const std::string& path, const std::string& content);

// UTF-8 text in another encoding (an iconv name: "UTF-16LE", "ISO-8859-1",
// "windows-1252"), as an editor would save it; "" when it cannot be.
std::string encodeText(const std::string& utf8, const std::string& encoding);
// xmllint's verdict on a file: true when `xmllint --noout` takes it.
bool xmllintAccepts(const std::string& path);
// What xmllint reads as the string value of the XPath expression in the file,
// in UTF-8 ("normalize-space(/users/user[1]/name)").
std::string xmllintString(const std::string& path, const std::string& xpath);
// xmllint is on the path (Debian package libxml2-utils).
bool haveXmllint();
// xmllint's verdict on a file: empty when it is well-formed XML 1.0 in
// UTF-8, else what xmllint said and its exit status.
std::string xmllintComplaints(const std::string& path);
bool fileExists(const std::string& path);

struct ChildResult {
    bool exited = false;  // ended through exit/return (not a signal)
    int status = -1;      // exit status when exited
    int signal = 0;       // the signal when killed
    std::string out;      // everything the child wrote to standard output
};
// A private X server (Xvfb) on a free display drawn at random from a high
// range, so tests can run side by side. display() is empty when
// it could not start. With setDisplay, DISPLAY points at it while the object
// lives.
class PrivateXServer {
public:
    explicit PrivateXServer(bool setDisplay = false, const std::string& screen = "1024x768x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    const std::string& display() const { return display_; }
    bool ready() const { return !display_.empty(); }

private:
    int pid_ = -1;
    std::string display_;
    bool setDisplay_ = false;
    bool hadDisplay_ = false;
    std::string oldDisplay_;
};

// Runs body in a forked child with standard output captured; the child ends
// with status 0 when body returns. Waits at most timeoutMs (then kills it).
ChildResult runInChild(const std::function<void()>& body, int timeoutMs = 60000);

}  // namespace kt
