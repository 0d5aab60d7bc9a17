// The analysis command line: the placeholders of the template, the files it
// names, and quoting for /bin/sh, checked on the text and by running it
// through the real shell with a script that records what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "fileNames.h"
#include "testApp.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

struct CommandFixture : ::testing::Test {
    kt::TempWorkDir dir;
    std::unique_ptr<testApp> app = std::make_unique<testApp>();
    std::string W = fs::current_path().string();  // the kiosk's working directory

    void SetUp() override {
        // The expectations below write W as it stands, so it must need no quoting.
        ASSERT_EQ(W.find_first_not_of(
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"),
                  std::string::npos)
            << W;
    }

    // As the kiosk does: poll the running flag until the worker has run the
    // command, then join it. (waitForThread at once would stop it first.)
    void awaitCommand() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app->scriptThread.isThreadRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(app->scriptThread.isThreadRunning()) << "the command did not end";
        app->scriptThread.waitForThread(true);
    }
    // Builds and runs the command for this template, folder and user ID.
    std::string launch(const std::string& templ, const std::string& folder,
                       const std::string& userId) {
        app->appToLaunchPath = templ;
        app->scriptDirectory = folder;
        app->tapping.fileStem = userId;
        app->launchAnalysisScript();
        awaitCommand();
        return app->scriptThread.command;
    }

    // A script that writes each argument it gets, NUL-terminated, to args.
    void writeRecorder(const std::string& path) {
        kt::writeFile(
            path,
            "#!/bin/sh\n"
            ": > \"$(dirname \"$0\")/args\"\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n");
        ::chmod(path.c_str(), 0755);
    }
    static std::vector<std::string> splitNul(const std::string& bytes) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                out.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }
    // Every file below the working folder, relative to it.
    std::vector<std::string> allFiles() const {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(W)) {
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), W).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(CommandFixture, PlaceholdersAreReplacedOnceEach) {
    const std::string D = W + "/data";
    const struct {
        const char* what;
        const char* templ;
        const char* folder;
        const char* userId;
        std::string command;
    } cases[] = {
        {"the usual template", ": path/run xmlin xmlout", "tools", "ab3",
         ": " + D + "/tools/run " + D + "/ab3.xml " + D + "/ab3out.xml"},
        {"\"path\" inside a word", ": /opt/mypath/run xmlin xmlout", "tools", "ab3",
         ": /opt/my" + D + "/tools/run " + D + "/ab3.xml " + D + "/ab3out.xml"},
        {"no xmlout", ": path/run xmlin", "tools", "ab3",
         ": " + D + "/tools/run " + D + "/ab3.xml"},
        {"only the first of each", ": path/run xmlin xmlout xmlin path", "tools", "ab3",
         ": " + D + "/tools/run " + D + "/ab3.xml " + D + "/ab3out.xml xmlin path"},
        {"an absolute folder", ": path/run xmlin xmlout", "/srv/analysis", "ab3",
         ": /srv/analysis/run " + D + "/ab3.xml " + D + "/ab3out.xml"},
        {"a folder already in data/", ": path/run xmlin xmlout", "data/tools", "ab3",
         ": " + D + "/tools/run " + D + "/ab3.xml " + D + "/ab3out.xml"},
        {"an empty folder is the data folder", ": path/run xmlin xmlout", "", "ab3",
         ": " + D + "/run " + D + "/ab3.xml " + D + "/ab3out.xml"},
        {"a folder holding xmlin takes that replacement", ": path/run xmlin xmlout",
         "/srv/xmlin-tools", "ab3",
         ": /srv/" + D + "/ab3.xml-tools/run xmlin " + D + "/ab3out.xml"},
        {"an empty template", "", "tools", "ab3", ""},
        {"a user ID with a space", ": path/run xmlin xmlout", "tools", "a b1",
         ": " + D + "/tools/run '" + D + "/a b1.xml' '" + D + "/a b1out.xml'"},
        {"a user ID with a quote", ": path/run xmlin xmlout", "tools", "it's1",
         ": " + D + "/tools/run '" + D + "/it'\\''s1.xml' '" + D + "/it'\\''s1out.xml'"},
        {"a user ID with a slash names its mapped file", ": path/run xmlin xmlout", "tools", "n/1",
         ": " + D + "/tools/run " + D + "/n%cp1.xml " + D + "/n%cp1out.xml"},
        {"a folder with a space", ": path/run xmlin xmlout", "my tools", "ab3",
         ": '" + D + "/my tools'/run " + D + "/ab3.xml " + D + "/ab3out.xml"},
    };
    for (const auto& c : cases) {
        app = std::make_unique<testApp>();
        EXPECT_EQ(launch(c.templ, c.folder, c.userId), c.command) << c.what;
    }
}

TEST_F(CommandFixture, NoNewCommandWhileOneRuns) {
    const std::string marker = W + "/ran";
    app->appToLaunchPath = "sleep 0.3; echo x >> " + marker;
    app->launchAnalysisScript();
    ASSERT_TRUE(app->scriptThread.isThreadRunning());
    app->appToLaunchPath = "echo y >> " + marker;
    app->launchAnalysisScript();
    EXPECT_EQ(app->scriptThread.command, "sleep 0.3; echo x >> " + marker) << "nothing built";
    awaitCommand();
    EXPECT_EQ(kt::readFile(marker), "x\n");

    app->launchAnalysisScript();  // ended: the next start runs again
    awaitCommand();
    EXPECT_EQ(kt::readFile(marker), "x\ny\n");
}

// Through the real /bin/sh: whatever the user ID holds, the command gets
// exactly the two paths, and nothing in them is run or redirected.
TEST_F(CommandFixture, ShellTakesEveryUserIdLiterally) {
    dir.mkdir("data/tools");
    writeRecorder(W + "/data/tools/record");
    const char* ids[] = {
        "ab3",
        "$(touch pwned)1",
        "`touch pwned`1",
        ";touch pwned;1",
        "a'b1",
        "a\"b1",
        "a b1",
        "*1",
        "~1",
        ">p1",
        "<p1",
        "|1",
        "&1",
        "!1",
        "#1",
        "{a,b}1",
        "$HOME1",
        "a\\1",
        "n/1",
        "\n1",
        "'$(touch pwned)'\"`touch pwned`\"1",
    };
    for (const char* id : ids) {
        SCOPED_TRACE(std::string("user ID ") + id);
        dir.remove("data/tools/args");
        app = std::make_unique<testApp>();
        launch("path/record xmlin xmlout", "tools", id);
        const std::string stem = W + "/data/" + fileNameForUserId(id);
        EXPECT_EQ(splitNul(kt::readFile(W + "/data/tools/args")),
                  (std::vector<std::string>{stem + ".xml", stem + "out.xml"}));
        EXPECT_EQ(allFiles(), (std::vector<std::string>{"data/tools/args", "data/tools/record"}))
            << "the shell made no file of its own";
    }
}

// A later placeholder found inside an earlier insertion must not break the
// quoting around it: the folder's "xmlin" takes the tapping file's path,
// user ID and all, and still nothing of the user ID reaches the shell.
TEST_F(CommandFixture, NestedReplacementStaysQuoted) {
    const std::string id = ";touch pwned;1";
    const std::string folder = W + "/data/my tools/xmlin";  // the space forces quoting
    const std::string script = W + "/data/my tools/" + W + "/data/" + id + ".xml/record";
    fs::create_directories(fs::path(script).parent_path());
    writeRecorder(script);

    launch("path/record xmlin xmlout", folder, id);
    EXPECT_EQ(splitNul(kt::readFile(fs::path(script).parent_path().string() + "/args")),
              (std::vector<std::string>{"xmlin", W + "/data/" + id + "out.xml"}));
    EXPECT_FALSE(fs::exists(W + "/pwned"));
    EXPECT_FALSE(fs::exists(W + "/data/pwned"));
}

}  // namespace
