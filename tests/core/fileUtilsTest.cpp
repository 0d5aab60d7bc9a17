// The data folder rule, folder listings, whole-file reads and the atomic
// replacement of files, each in a temporary working folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "ofFileUtils.h"
#include "ofUtils.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

// Every name in the folder, hidden ones too.
std::vector<std::string> allNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives entries in no fixed order, so the names are sorted before the tests
    // compare them with a fixed list. Any temporary file left beside the target then shows up as
    // an extra name.
    std::sort(names.begin(), names.end());
    return names;
}

// A relative name gets "data/" in front unless it already starts with that folder. "datafile.xml"
// shows that the check is on the folder and not on the four letters. Absolute names, including
// drive letters with either slash, stay as they are, and the empty name gives "data/".
TEST(DataPath, RelativeNamesLiveInTheDataFolder) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"settings.xml", "data/settings.xml"},
        {"data/users.xml", "data/users.xml"},
        {"/abs/x", "/abs/x"},
        {"C:/x", "C:/x"},
        {"c:\\x", "c:\\x"},
        {"sounds", "data/sounds"},
        {"GUI/NewMedia Fett.ttf", "data/GUI/NewMedia Fett.ttf"},
        {"datafile.xml", "data/datafile.xml"},
        {"./x", "data/./x"},
        {"", "data/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ofToDataPath(c.path), c.expected) << "'" << c.path << "'";
}

TEST(DataPath, AbsoluteAgainstTheWorkingDirectory) {
    kt::TempWorkDir dir;
    const std::string cwd = fs::current_path().string();
    // The absolute form puts the current working folder in front of the data-folder result, and it
    // leaves "/abs/x" as it is.
    EXPECT_EQ(ofToDataPath("settings.xml", true), cwd + "/data/settings.xml");
    EXPECT_EQ(ofToDataPath("data/users.xml", true), cwd + "/data/users.xml");
    EXPECT_EQ(ofToDataPath("/abs/x", true), "/abs/x");
    // The working directory itself is left alone.
    EXPECT_EQ(fs::current_path().string(), cwd);
}

// These cases show that a trailing slash is dropped, that ".." is resolved, that "data/" is not
// doubled, and that "/" stays "/". With relativeToData false, the name goes straight under the
// working folder.
TEST(AbsolutePath, DataFolderRuleThenAbsoluteWithoutTrailingSlash) {
    kt::TempWorkDir dir;
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* path;
        bool relativeToData;
        std::string expected;
    } cases[] = {
        {"", true, cwd + "/data"},
        {"analysis", true, cwd + "/data/analysis"},
        {"analysis/", true, cwd + "/data/analysis"},
        {"data/analysis", true, cwd + "/data/analysis"},
        {"tools/../analysis", true, cwd + "/data/analysis"},
        {"/opt/analysis/", true, "/opt/analysis"},
        {"/", true, "/"},
        {"analysis", false, cwd + "/analysis"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ofFilePath::getAbsolutePath(c.path, c.relativeToData), c.expected)
            << "'" << c.path << "' " << c.relativeToData;
    }
}

TEST(Directory, ListsVisibleEntriesInByteOrder) {
    kt::TempWorkDir dir;
    // Seven files are written and five are listed: names that begin with a dot are left out.
    for (const char* name :
         {"B.wav", "a.wav", "_x.wav", "10.wav", "9.wav", ".hidden.wav", ".DS_Store"}) {
        dir.write(std::string("data/sounds/") + name, "x");
    }
    ofDirectory d;
    ASSERT_EQ(d.listDir("sounds"), 5);
    ASSERT_EQ(d.size(), 5);
    // Byte order, not number order: '1' (0x31) comes before '9', digits before capitals, '_'
    // (0x5F) between capitals and small letters.
    const std::vector<std::string> expected = {"10.wav", "9.wav", "B.wav", "_x.wav", "a.wav"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.getName(i), expected[static_cast<size_t>(i)]);
        EXPECT_EQ(d.getPath(i), "sounds/" + expected[static_cast<size_t>(i)]);
    }
    // An index past either end gives an empty path rather than failing.
    EXPECT_EQ(d.getPath(5), "");
    EXPECT_EQ(d.getPath(-1), "");

    // The same folder named through the data root keeps the given prefix.
    ASSERT_EQ(d.listDir("data/sounds"), 5);
    EXPECT_EQ(d.getPath(0), "data/sounds/10.wav");
}

TEST(Directory, MissingOrEmptyFolderListsNothing) {
    kt::TempWorkDir dir;
    ofDirectory d;
    dir.write("data/sounds/a.wav", "x");
    ASSERT_EQ(d.listDir("sounds"), 1);
    // A new listing replaces the old one.
    EXPECT_EQ(d.listDir("nosuchfolder"), 0);
    EXPECT_EQ(d.size(), 0);
    dir.mkdir("data/empty");
    EXPECT_EQ(d.listDir("empty"), 0);
}

TEST(BufferFromFile, WholeFileThroughTheDataFolder) {
    kt::TempWorkDir dir;
    // The length is given explicitly so that the bytes after the embedded NUL stay in the text.
    // The read must return them all, with the CR LF unchanged.
    const std::string text = std::string("line one\r\nline two\n\0tail", 25);
    dir.write("data/instructions.txt", text);
    EXPECT_EQ(ofBufferFromFile("instructions.txt").getText(), text);
    EXPECT_EQ(ofBufferFromFile("instructions.txt").size(), text.size());
    EXPECT_EQ(ofBufferFromFile("data/instructions.txt").getText(), text);
    // A missing file reads as empty text.
    EXPECT_EQ(ofBufferFromFile("missing.txt").getText(), "");
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporary) {
    kt::TempWorkDir dir;
    dir.write("data/users.xml", "old contents that are longer than the new ones");
    ::chmod((dir.path() + "/data/users.xml").c_str(), 0640);

    ASSERT_TRUE(ofWriteFileAtomically("data/users.xml", "new"));
    EXPECT_EQ(dir.read("data/users.xml"), "new");
    // Only users.xml remains, so the replacement left no temporary file behind.
    EXPECT_EQ(allNames(dir.path() + "/data"), std::vector<std::string>{"users.xml"});
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/data/users.xml").c_str(), &st), 0);
    // The replaced file's mode must still be the 0640 set before the write, although the new bytes
    // came in through a replacement.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's mode is kept";

    // A new file, by absolute path, with bytes that are not text.
    const std::string bytes("a\0b\r\n", 5);
    const std::string abs = dir.path() + "/data/scores.xml";
    // An absolute path is used as it is, and bytes with a NUL and a CR LF come back exactly.
    ASSERT_TRUE(ofWriteFileAtomically(abs, bytes));
    EXPECT_EQ(kt::readFile(abs), bytes);
    EXPECT_EQ(allNames(dir.path() + "/data"),
              (std::vector<std::string>{"scores.xml", "users.xml"}));

    // A bare name goes into the working directory, not the data folder.
    ASSERT_TRUE(ofWriteFileAtomically("plain.txt", "p"));
    EXPECT_EQ(dir.read("plain.txt"), "p");
}

TEST(WriteFileAtomically, FailureReturnsFalseAndKeepsTheOldFile) {
    kt::TempWorkDir dir;
    dir.write("data/users.xml", "old");

    // When the parent folder is missing, the call fails without creating that folder and leaves
    // the other file as it was.
    EXPECT_FALSE(ofWriteFileAtomically("data/missing/users.xml", "new"));
    EXPECT_FALSE(dir.exists("data/missing"));
    EXPECT_EQ(dir.read("data/users.xml"), "old");

    // The target is a folder: the rename fails after the bytes were written.
    dir.write("data/taken/inside.txt", "i");
    EXPECT_FALSE(ofWriteFileAtomically("data/taken", "new"));
    EXPECT_EQ(dir.read("data/taken/inside.txt"), "i");
    // After the failed rename, only the two earlier entries are in data; no temporary file is
    // left.
    EXPECT_EQ(allNames(dir.path() + "/data"), (std::vector<std::string>{"taken", "users.xml"}));
}

TEST(WriteFileAtomically, FailedWriteMidwayKeepsTheOldFile) {
    kt::TempWorkDir dir;
    dir.write("data/scores.xml", "old scores");
    // A file size limit makes the write itself fail after part of the bytes,
    // as a full disk would. In a child, so the limit does not stay.
    const auto r = kt::runInChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored, so writing past the 16-byte limit returns an error instead of ending
        // the child. The 1000 bytes go far past that limit.
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = 16;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const bool ok = ofWriteFileAtomically("data/scores.xml", std::string(1000, 'x'));
        std::printf("%s\n", ok ? "written" : "failed");
    });
    ASSERT_TRUE(r.exited);
    // The child reports its result only through its printed line.
    EXPECT_EQ(r.out, "failed\n");
    EXPECT_EQ(dir.read("data/scores.xml"), "old scores");
    // The old bytes and the single name show that the partial write never took the file's place.
    EXPECT_EQ(allNames(dir.path() + "/data"), std::vector<std::string>{"scores.xml"});
}

}  // namespace
