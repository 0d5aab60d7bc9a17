// Whole visits on a headless server kiosk with short generated songs and a
// test analysis command: registration, tapping every song, the wait for the
// command, the score and the position, FINISH; then returning participants,
// who resume where they left or, with every song done, go straight to the
// thank-you screen without a second run of the command.
#include <filesystem>

#include "resultSentence.h"
#include "visit_steps.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct VisitTest : ::testing::Test {
    kt::KioskHarness h;
    testApp* app = nullptr;
    std::string W;
    static constexpr int kSongMs = 1000;

    void startKiosk() {
        kt::installTestAnalysis(h, "0.75", "0.4");
        h.prepare(3, kSongMs);
        app = h.start();
        W = std::filesystem::current_path().string();
    }
    kt::Visit visit() { return kt::Visit{h, app, kSongMs}; }
    std::vector<std::string> expectedArgs(const std::string& stem) {
        return {W + "/data/" + stem + ".xml", W + "/data/" + stem + "out.xml"};
    }
};

TEST_F(VisitTest, NewParticipantTapsEverySongAndIsScored) {
    startKiosk();
    kt::Visit v = visit();

    v.logInNew("Anna Maria");
    ASSERT_TRUE(app->guiInstructions->isEnabled());
    EXPECT_EQ(h.label(app->guiInstructions, "ID"), "PLEASE REMEMBER YOUR USER ID: am1 ");

    v.startFromInstructions();
    ASSERT_TRUE(app->guiTapping->isEnabled());
    for (int song = 0; song < 3; ++song) {
        SCOPED_TRACE("song " + std::to_string(song));
        v.tapCurrentSong(3);
        EXPECT_TRUE(kt::analysisCalls(h).empty()) << "no analysis before the run ends";
        v.next();
    }

    // The run has ended: the command runs and the participant waits.
    ASSERT_TRUE(app->guiThanks->isEnabled());
    EXPECT_FALSE(app->guiTapping->isEnabled());
    EXPECT_TRUE(app->scriptPending);
    EXPECT_FALSE(v.visible(app->guiThanks, "FINISH"));
    h.click(app->guiThanks, "FINISH");  // hidden: cannot be pressed
    EXPECT_TRUE(app->guiThanks->isEnabled());
    EXPECT_EQ(app->tapping.userID, 0);

    EXPECT_GT(v.waitForResult(), 0) << "the command takes 0.4 s, so some frames must have waited";
    EXPECT_TRUE(v.visible(app->guiThanks, "FINISH"));
    EXPECT_FALSE(v.visible(app->guiThanks, "PLEASE WAIT..."));
    EXPECT_FALSE(v.visible(app->guiTapping, "PLEASE WAIT..."));
    EXPECT_TRUE(app->showResults);
    EXPECT_EQ(app->resultsText.getText(), sentence("0.75", 3, 1, kAll));

    EXPECT_EQ(kt::analysisCalls(h), (std::vector<std::vector<std::string>>{expectedArgs("am1")}));
    EXPECT_EQ(count(h.dir.read("data/am1.xml"), "<song "), 3u);

    testApp saved;
    saved.loadScores("data/scores.xml");
    ASSERT_EQ(saved.scores.size(), 1u);
    EXPECT_EQ(saved.scores[0].id, 0);
    EXPECT_EQ(saved.scores[0].name, "am1");
    EXPECT_FLOAT_EQ(saved.scores[0].score, 0.75f);
    EXPECT_EQ(saved.scores[0].noTapped, 3);

    v.finish();
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_FALSE(app->guiThanks->isEnabled());
    auto* user = h.as<ofxUIRadio>(app->guiLogin, "USER");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->getActive(), nullptr);
    EXPECT_EQ(user->getActive()->getName(), "NEW");
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(h.label(app->guiLogin, "NAME"), "NAME");
    EXPECT_FALSE(app->showResults);
    EXPECT_TRUE(app->showLoginHelp);
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(app->tapping.currentSong, -1);
    EXPECT_TRUE(app->tapping.songs.empty());

    // Back with every song in the file: the thank-you screen at once, the
    // result file read again (it has changed meanwhile), no second command.
    h.dir.write("data/am1out.xml", "<results><OverallMean>0.5</OverallMean></results>");
    v.logInReturning("AM1");
    EXPECT_TRUE(app->guiThanks->isEnabled());
    EXPECT_FALSE(app->guiTapping->isEnabled());
    EXPECT_FALSE(app->guiLogin->isEnabled());
    h.frame();
    EXPECT_FALSE(app->scriptPending);
    EXPECT_TRUE(v.visible(app->guiThanks, "FINISH"));
    EXPECT_EQ(app->resultsText.getText(), sentence("0.5", 3, 1, kAll));
    EXPECT_EQ(kt::analysisCalls(h).size(), 1u) << "the command is not run again";
    saved.scores.clear();
    saved.loadScores("data/scores.xml");
    ASSERT_EQ(saved.scores.size(), 1u);
    EXPECT_FLOAT_EQ(saved.scores[0].score, 0.5f);
}

TEST_F(VisitTest, ReturningParticipantResumesWhereTheyLeft) {
    startKiosk();
    kt::Visit v = visit();

    v.logInNew("joana");
    v.startFromInstructions();
    v.tapCurrentSong(4);
    v.next();
    // Leaves on the second song without tapping it: one song done.
    h.click(app->guiTapping, "QUIT");
    h.frame();
    ASSERT_TRUE(app->guiThanks->isEnabled());
    v.waitForResult();
    EXPECT_EQ(app->resultsText.getText(), sentence("0.75", 1, 1, kImprove));
    const std::string firstVisit = h.dir.read("data/jo1.xml");
    EXPECT_EQ(count(firstVisit, "<song "), 1u);
    v.finish();

    v.logInReturning("JO1");
    ASSERT_TRUE(app->guiTapping->isEnabled()) << "resumes on the tapping screen";
    EXPECT_EQ(app->tapping.currentSong, 1);
    EXPECT_EQ(h.label(app->guiTapping, "SONG ID"), "SONG ID: 2");
    for (int song = 1; song < 3; ++song) {
        v.tapCurrentSong(3);
        v.next();
    }
    v.waitForResult();
    EXPECT_EQ(app->resultsText.getText(), sentence("0.75", 3, 1, kAll));
    EXPECT_EQ(kt::analysisCalls(h),
              (std::vector<std::vector<std::string>>{expectedArgs("jo1"), expectedArgs("jo1")}));

    // The first visit's song is kept as it was.
    const std::string file = h.dir.read("data/jo1.xml");
    EXPECT_EQ(count(file, "<song "), 3u);
    const size_t a = firstVisit.find("<song "), b = firstVisit.find("</song>");
    ASSERT_NE(b, std::string::npos);
    EXPECT_NE(file.find(firstVisit.substr(a, b - a)), std::string::npos);

    testApp saved;
    saved.loadScores("data/scores.xml");
    ASSERT_EQ(saved.scores.size(), 1u) << "the second result replaces the first";
    EXPECT_EQ(saved.scores[0].noTapped, 3);
}

}  // namespace
