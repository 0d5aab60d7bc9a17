// Names that are shell syntax, or that hold a slash, are only data: the
// participant registers, taps and is analysed; the analysis command gets
// exactly the two paths; the shell runs nothing of the name and no file
// lands outside the data folder.
#include <filesystem>

#include "fileNames.h"
#include "visit_steps.h"

namespace fs = std::filesystem;

namespace {

TEST(VisitShellName, NameIsOnlyData) {
    const struct {
        const char* name;
        const char* userId;
    } cases[] = {
        // Unquoted, ">p1.xml" would redirect the command's output into a file.
        {">$(touch pwned); echo 'x' \"y\" `touch pwned2`", ">p1"},
        {"'; $(touch pwned) `touch pwned2`", "'$1"},
        {"`touch pwned` $home", "`p1"},
        {"n/a", "n/1"},  // the prefix holds a slash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        kt::installTestAnalysis(h, "0.75", "0.1");
        h.prepare(2, 800);
        testApp* app = h.start();
        const std::string W = fs::current_path().string();
        kt::Visit v{h, app, 800};

        v.logInNew(c.name);
        ASSERT_EQ(app->tapping.fileStem, c.userId);
        v.startFromInstructions();
        for (int song = 0; song < 2; ++song) {
            v.tapCurrentSong(3);
            v.next();
        }
        v.waitForResult();
        EXPECT_EQ(app->resultsText.getText(),
                  "Your tapping score is 0.75. <> You have tapped 2 songs. <> Your position in the "
                  "highscore "
                  "table is 1. <> You tapped all the songs.");

        const std::string stem = W + "/data/" + fileNameForUserId(c.userId);
        EXPECT_EQ(kt::analysisCalls(h),
                  (std::vector<std::vector<std::string>>{{stem + ".xml", stem + "out.xml"}}));
        EXPECT_TRUE(fs::is_regular_file(stem + ".xml")) << "the tapping file";

        testApp saved;
        saved.loadUsers("data/users.xml");
        ASSERT_EQ(saved.numUsers, 1);
        EXPECT_EQ(saved.userFullNames[0], c.name);
        EXPECT_EQ(saved.userNames[0], c.userId);
        saved.loadScores("data/scores.xml");
        ASSERT_EQ(saved.scores.size(), 1u);
        EXPECT_EQ(saved.scores[0].name, c.userId);

        for (const auto& e : fs::directory_iterator(W)) {
            EXPECT_EQ(e.path().filename(), "data") << "a file outside the data folder";
        }
        for (const auto& e : fs::recursive_directory_iterator(W)) {
            EXPECT_EQ(e.path().filename().string().find("pwned"), std::string::npos) << e.path();
        }
        for (const auto& e : fs::directory_iterator(W + "/data")) {
            if (e.is_directory()) {
                const std::string n = e.path().filename().string();
                EXPECT_TRUE(n == "sounds" || n == "tools") << "a folder made from the name: " << n;
            }
        }
        v.finish();
    }
}

}  // namespace
