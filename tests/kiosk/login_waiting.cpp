// A log-in that waits, on the server kiosk: a new participant waits for
// data/users.xml to hold the new user, sees that the kiosk is waiting and
// never the user ID of whoever stood there before, and gets the log-in screen
// back with a message when the wait goes on too long. Also: a registration
// that a client kiosk sends twice, and the files that a new participant's
// run would replace. A real headless kiosk, raw peers, real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "network_support.h"

using nt::frame;
using nt::kOneUser;

namespace {

const char* const kCannotLogIn = "ERROR! LOG-IN NOT POSSIBLE NOW. PLEASE TRY AGAIN LATER";

class LoginWaiting : public nt::ServerKioskTest {
protected:
    std::string instructionsId() { return k.label(app->guiInstructions, "ID"); }
    std::string errors() { return k.label(app->guiLogin, "ERRORS"); }
    bool errorsVisible() { return k.widget(app->guiLogin, "ERRORS")->isVisible(); }
    // From the instructions screen through the tapping screen's QUIT, with
    // no song tapped, back to the log-in screen.
    void leaveWithoutTapping() {
        k.click(app->guiInstructions, "START");
        k.frame();
        ASSERT_TRUE(app->guiTapping->isEnabled());
        k.click(app->guiTapping, "QUIT");
        k.frame();
        ASSERT_TRUE(app->guiLogin->isEnabled());
    }
    std::vector<std::string> dataFiles(const std::string& startingWith) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(k.dir.path() + "/data")) {
            const std::string name = e.path().filename().string();
            if (name.rfind(startingWith, 0) == 0) found.push_back(name);
        }
        return found;
    }
};

TEST_F(LoginWaiting, NewParticipantSeesWaitingNotThePreviousUserId) {
    startServer(kOneUser);
    nt::logIn(k, true, "Ann Lee");
    ASSERT_TRUE(k.framesUntilLoggedIn());
    ASSERT_EQ(app->tapping.fileStem, "al1");
    ASSERT_NE(instructionsId().find("al1"), std::string::npos);
    leaveWithoutTapping();

    blockWrites();
    nt::logIn(k, true, "Bo Day");
    ASSERT_TRUE(app->guiInstructions->isEnabled());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(instructionsId(), "AUTHENTICATING...") << "frame " << i;
        k.frame();
        rawnet::pause(1);
    }
    EXPECT_TRUE(app->loginRequested) << "users.xml cannot take Bo Day yet";

    unblockWrites();
    ASSERT_TRUE(k.framesUntilLoggedIn());
    EXPECT_EQ(app->tapping.fileStem, "bd1");
    EXPECT_EQ(instructionsId(), app->userIdText());
    EXPECT_NE(instructionsId().find("bd1"), std::string::npos);
}

TEST_F(LoginWaiting, ALogInThatCannotCompleteIsWithdrawnAfterThirtySeconds) {
    startServer(kOneUser);
    blockWrites();
    nt::logIn(k, true, "Bo Day");
    k.frame(3);
    ASSERT_TRUE(app->loginRequested);
    ASSERT_EQ(app->numUsers, 2) << "registered, waiting for the disk";

    k.advance(29000);
    k.frame(2);
    EXPECT_TRUE(app->loginRequested) << "29 s: still waiting";
    EXPECT_TRUE(app->guiInstructions->isEnabled());

    k.advance(1500);
    k.frame();
    EXPECT_FALSE(app->loginRequested);
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_FALSE(app->guiInstructions->isEnabled());
    EXPECT_TRUE(errorsVisible());
    EXPECT_EQ(errors(), kCannotLogIn);
    EXPECT_TRUE(app->isNewUser);

    // The withdrawn registration reaches the disk once it can; nobody is
    // told its user ID, and no run begins.
    unblockWrites();
    ASSERT_TRUE(k.usersSaved());
    k.frame(5);
    EXPECT_NE(k.dir.read("data/users.xml").find("<name>bd1</name>"), std::string::npos);
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(instructionsId().find("bd1"), std::string::npos);
    EXPECT_TRUE(app->guiLogin->isEnabled());

    // The next participant logs in as usual.
    nt::logIn(k, false, "am1");
    k.frame();
    EXPECT_FALSE(app->loginRequested);
    EXPECT_EQ(app->tapping.userID, 3);
}

TEST_F(LoginWaiting, ARegistrationSentTwiceIsStoredOnce) {
    startServer(kOneUser);
    const std::string request = frame("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>");
    blockWrites();
    {
        // Stored, but its connection ends before the reply may leave.
        rawnet::Socket first;
        ASSERT_TRUE(first.connect(app->tcpServer.getPort()));
        ASSERT_TRUE(first.sendAll(request));
        ASSERT_TRUE(nt::framesUntil(k, [&] { return app->numUsers == 2; }));
    }
    rawnet::Socket again;
    ASSERT_TRUE(again.connect(app->tcpServer.getPort()));
    ASSERT_TRUE(again.sendAll(request));
    k.frame(20);
    EXPECT_EQ(again.read(SIZE_MAX, 0), "") << "told before the first copy is on disk";
    unblockWrites();
    EXPECT_EQ(nt::pumpForReply(k, again), frame("4<&>am2<&>"));
    EXPECT_EQ(app->numUsers, 2);

    // Once on disk, a further copy is answered at once, still without a
    // new user; another time stamp is another registration.
    again = rawnet::Socket();
    ASSERT_TRUE(again.connect(app->tcpServer.getPort()));
    ASSERT_TRUE(again.sendAll(request));
    EXPECT_EQ(nt::pumpForReply(k, again), frame("4<&>am2<&>"));
    ASSERT_TRUE(again.sendAll(frame("1<&>am<&>anna maria<&>2014-03-07-09-05-03-001<&>")));
    EXPECT_EQ(nt::pumpForReply(k, again), frame("5<&>am3<&>"));
    EXPECT_EQ(app->numUsers, 3);
    ASSERT_TRUE(k.usersSaved());
    const std::string users = k.dir.read("data/users.xml");
    EXPECT_EQ(users.find("<name>am2</name>"), users.rfind("<name>am2</name>")) << users;
}

TEST_F(LoginWaiting, ANewParticipantsRunKeepsEarlierFilesAside) {
    // users.xml is gone (a new season); the files of the earlier am1 stay.
    const std::string earlierTaps =
        "<tapping userID=\"0\" currentSound=\"0\">\n    <songIndexes>2 0 1 </songIndexes>\n</tapping>\n";
    const std::string earlierResult = "<results>\n    <OverallMean>0.75</OverallMean>\n</results>\n";
    k.dir.write("data/am1.xml", earlierTaps);
    k.dir.write("data/am1out.xml", earlierResult);
    startServer("");
    nt::logIn(k, true, "Alex Moor");
    ASSERT_TRUE(k.framesUntilLoggedIn());
    ASSERT_EQ(app->tapping.fileStem, "am1");
    ASSERT_EQ(app->tapping.userID, 0);

    const std::vector<std::string> keptTaps = dataFiles("am1.xml.earlier-");
    const std::vector<std::string> keptResult = dataFiles("am1out.xml.earlier-");
    ASSERT_EQ(keptTaps.size(), 1u);
    ASSERT_EQ(keptResult.size(), 1u);
    EXPECT_EQ(k.dir.read("data/" + keptTaps[0]), earlierTaps);
    EXPECT_EQ(k.dir.read("data/" + keptResult[0]), earlierResult);
    EXPECT_FALSE(k.dir.exists("data/am1out.xml"));

    // The new run's own file, resumed by its participant next time, stays.
    k.click(app->guiInstructions, "START");
    k.frame();
    k.click(app->guiTapping, "PLAYF");
    k.frame();
    k.advance(300);
    k.frame();
    ofHeadless::keyPressed(' ');
    k.advance(300);
    k.frame();
    k.click(app->guiTapping, "QUIT");
    k.frame();
    ASSERT_TRUE(app->guiThanks->isEnabled());
    k.click(app->guiThanks, "FINISH");
    k.frame();
    ASSERT_TRUE(k.dir.exists("data/am1.xml"));
    const std::string ownTaps = k.dir.read("data/am1.xml");
    ASSERT_NE(ownTaps, earlierTaps);

    nt::logIn(k, false, "am1");
    k.frame();
    ASSERT_EQ(app->tapping.userID, 0);
    EXPECT_EQ(dataFiles("am1.xml.earlier-").size(), 1u) << "a returning participant's own file stays";
    EXPECT_EQ(k.dir.read("data/am1.xml"), ownTaps);
}

TEST_F(LoginWaiting, AReturningParticipantKeepsAsideAFileThatIsNotTheirs) {
    // am1 is numeric id 3; the file under that name belongs to id 9.
    const std::string otherTaps = "<tapping userID=\"9\" currentSound=\"0\">\n</tapping>\n";
    k.dir.write("data/am1.xml", otherTaps);
    startServer(kOneUser);
    nt::logIn(k, false, "am1");
    k.frame();
    ASSERT_EQ(app->tapping.userID, 3);
    EXPECT_EQ(app->tapping.currentSong, 0);
    const std::vector<std::string> kept = dataFiles("am1.xml.earlier-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(k.dir.read("data/" + kept[0]), otherTaps);
}

}  // namespace
