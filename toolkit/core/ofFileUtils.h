// Files and folders: directory listings, absolute paths, whole-file reads and
// the atomic replacement that every save uses.
#pragma once
#include <string>
#include <vector>

class ofDirectory {
public:
    // Lists the folder (through ofToDataPath) and returns the number of
    // entries. Entries are in byte-wise name order; "." and ".." and names
    // beginning with "." are left out. A missing folder lists nothing.
    int listDir(const std::string& path);
    int size() const;
    // "sounds/a.wav" style: the folder as given to listDir, "/", the name.
    std::string getPath(int i) const;
    std::string getName(int i) const;

private:
    std::string folder_;
    std::vector<std::string> names_;
};

namespace ofFilePath {
// relativeToData true: the path goes through ofToDataPath first. The result
// is absolute against the working directory, with no trailing slash; an
// empty path with relativeToData gives the data folder itself.
std::string getAbsolutePath(const std::string& path, bool relativeToData = true);
}  // namespace ofFilePath

// Whole contents of a text file (through ofToDataPath); empty when missing.
class ofBuffer {
public:
    ofBuffer() = default;
    explicit ofBuffer(std::string text) : text_(std::move(text)) {}
    const std::string& getText() const { return text_; }
    size_t size() const { return text_.size(); }

private:
    std::string text_;
};
ofBuffer ofBufferFromFile(const std::string& path);

// Writes bytes to a temporary file in the target's folder, flushes it to the
// disk and renames it over the target, so the target is either the old file
// or the whole new one. The path is used as given (no ofToDataPath).
bool ofWriteFileAtomically(const std::string& absoluteOrRelativePath, const std::string& bytes);
// The same without a line on the log: on failure errorNumber holds the errno
// of the step that failed. For callers that retry and report failures
// themselves.
bool ofWriteFileAtomically(const std::string& absoluteOrRelativePath, const std::string& bytes,
                           int& errorNumber);

// True when a file name (without its folder) has the form of the temporary
// files that ofWriteFileAtomically writes: "." + the target's name + "." +
// six letters or digits. target, when given, receives the target's name. A
// process killed during a save leaves such a file behind.
bool ofIsAtomicWriteTemporary(const std::string& fileName, std::string* target = nullptr);
