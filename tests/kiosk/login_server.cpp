// Log-in processing on the server kiosk: registration and lookup from its
// own user table in the frame after START, the message for an unknown user
// ID, and data/users.xml written at every completed log-in. A new
// participant is told the user ID once the file holds it.
#include "kioskHarness.h"

namespace {

const char* const kTwoAnnas =
    "<users><records>2</records><maxID>12</maxID>"
    "<user><ID>3</ID><name>am1</name><fullname>anna maria</fullname><date>d1</date></user>"
    "<user><ID>12</ID><name>am7</name><fullname>anna maria</fullname><date>d2</date></user>"
    "</users>";

struct LoginServer : ::testing::Test {
    kt::KioskHarness h;
    testApp* app = nullptr;

    void startWith(const char* usersXml) {
        if (usersXml) h.dir.write("data/users.xml", usersXml);
        h.prepare(3, 1000);
        app = h.start();
    }
    void enter(bool existing, const std::string& text) {
        if (existing) h.click(app->guiLogin, "EXISTING");
        h.click(app->guiLogin, "ID");
        h.type(text);
        h.click(app->guiLogin, "START");
    }
};

TEST_F(LoginServer, NewParticipantIsRegisteredInTheNextFrame) {
    startWith(kTwoAnnas);
    enter(false, "Anna Maria");
    EXPECT_EQ(app->loginId, "am") << "the prefix until the frame resolves it";
    h.frame();
    EXPECT_EQ(app->numUsers, 3);
    EXPECT_EQ(app->loginId, "am8");
    ASSERT_TRUE(h.framesUntilLoggedIn());

    EXPECT_FALSE(app->loginRequested);
    EXPECT_EQ(app->loginId, "am8");
    EXPECT_EQ(app->tapping.fileStem, "am8");
    EXPECT_EQ(app->tapping.userID, 13);
    EXPECT_EQ(h.label(app->guiInstructions, "ID"), app->userIdText());
    EXPECT_NE(app->userIdText().find("am8"), std::string::npos);

    testApp saved;
    saved.loadUsers("data/users.xml");
    ASSERT_EQ(saved.numUsers, 3);
    EXPECT_EQ(saved.userIDs.back(), 13);
    EXPECT_EQ(saved.userNames.back(), "am8");
    EXPECT_EQ(saved.userFullNames.back(), "anna maria");
    EXPECT_EQ(saved.userDates.back(), app->loginDate);
}

TEST_F(LoginServer, FirstParticipantOfAnEmptyServer) {
    startWith(nullptr);
    EXPECT_EQ(app->maxID, -1);
    enter(false, "joana");
    h.frame();
    ASSERT_TRUE(h.framesUntilLoggedIn());
    EXPECT_EQ(app->tapping.userID, 0);
    EXPECT_EQ(app->tapping.fileStem, "jo1");
    const std::string file = h.dir.read("data/users.xml");
    EXPECT_NE(file.find("<records>1</records>"), std::string::npos) << file;
    EXPECT_NE(file.find("<maxID>0</maxID>"), std::string::npos) << file;
}

// AltGr+Space types a no-break space (key 160): between the words of a name
// it divides them as a space does, and the name keeps it as typed.
TEST_F(LoginServer, NoBreakSpaceDividesTheWordsOfANewName) {
    startWith(nullptr);
    enter(false, "Ana\xA0Lopez");
    h.frame();
    ASSERT_TRUE(h.framesUntilLoggedIn());
    EXPECT_EQ(app->tapping.fileStem, "al1");
    EXPECT_NE(app->userIdText().find("al1"), std::string::npos) << app->userIdText();
    const std::string file = h.dir.read("data/users.xml");
    EXPECT_NE(file.find("<name>al1</name>"), std::string::npos) << file;
    EXPECT_NE(file.find("<fullname>ana\xC2\xA0lopez</fullname>"), std::string::npos) << file;
}

TEST_F(LoginServer, UnknownUserIdIsRefused) {
    startWith(kTwoAnnas);
    enter(true, "zz9");
    h.frame();

    ofxUIWidget* errors = h.widget(app->guiLogin, "ERRORS");
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->isVisible());
    EXPECT_EQ(h.label(app->guiLogin, "ERRORS"),
              "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
    EXPECT_FALSE(app->loginRequested);
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_FALSE(app->guiTapping->isEnabled());
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(app->loginId, "zz9");
    EXPECT_EQ(h.dir.read("data/users.xml"), kTwoAnnas) << "not written";
}

TEST_F(LoginServer, ReturningParticipantIsFoundAndTheTableSaved) {
    startWith(
        "<users><user><ID>0</ID><name>am1</name></user><user><ID>5</ID><name>am1</name></user>"
        "<user><ID>6</ID><name>jo1</name></user></users>");
    enter(true, "AM1");
    h.frame();
    EXPECT_EQ(app->tapping.userID, 5) << "the later of two equal user IDs";
    EXPECT_EQ(app->tapping.fileStem, "am1");
    EXPECT_FALSE(app->loginRequested);
    EXPECT_TRUE(app->guiTapping->isEnabled()) << "no tapping file yet: the first song";
    EXPECT_FALSE(app->guiLogin->isEnabled());
    // Every completed log-in rewrites the whole table in the kiosk's format.
    ASSERT_TRUE(h.usersSaved());
    EXPECT_NE(h.dir.read("data/users.xml").find("    <records>3</records>\n"), std::string::npos);
}

// A refusal of a new participant (which only a misbehaving log-in server
// could send) brings the log-in screen back with its message instead of
// leaving the participant on the instructions with no run.
TEST_F(LoginServer, RefusedNewParticipantReturnsToTheLogInScreen) {
    startWith(nullptr);
    enter(false, "anna");
    ASSERT_TRUE(app->guiInstructions->isEnabled());
    app->completeLogin(-1);
    EXPECT_FALSE(app->loginRequested);
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_FALSE(app->guiInstructions->isEnabled());
    EXPECT_EQ(h.label(app->guiLogin, "ERRORS"),
              "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
    EXPECT_EQ(app->tapping.userID, -1);
    h.frame();
    EXPECT_EQ(app->numUsers, 0) << "nothing was registered";
}

}  // namespace

TEST_F(LoginServer, StartWithAnotherEntryReplacesThePendingLogIn) {
    startWith(kTwoAnnas);
    enter(true, "AM1");
    ASSERT_TRUE(app->loginRequested);
    // Between START and the frame that resolves it. START on the emptied
    // input changes nothing.
    h.click(app->guiLogin, "START");
    EXPECT_EQ(app->loginId, "am1");
    // NEW moves the radio and the label, not the pending log-in's kind.
    h.click(app->guiLogin, "NEW");
    EXPECT_FALSE(app->isNewUser);
    EXPECT_EQ(h.label(app->guiLogin, "NAME"), "NAME");
    EXPECT_TRUE(h.as<ofxUIToggle>(app->guiLogin, "NEW")->getValue());
    // Too little for a name: nothing changes, the input keeps the text.
    h.click(app->guiLogin, "ID");
    h.type("j");
    h.click(app->guiLogin, "START");
    EXPECT_EQ(app->loginId, "am1");
    EXPECT_FALSE(h.widget(app->guiLogin, "ERRORS")->isVisible());
    // A name: am1's log-in is withdrawn, the new participant's begins.
    h.click(app->guiLogin, "ID");
    h.type("oana");
    h.click(app->guiLogin, "START");
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(app->loginId, "jo");
    EXPECT_TRUE(app->guiInstructions->isEnabled());
    EXPECT_EQ(h.label(app->guiInstructions, "ID"), "AUTHENTICATING...");

    ASSERT_TRUE(h.framesUntilLoggedIn());
    EXPECT_EQ(app->tapping.userID, 13);
    EXPECT_EQ(app->tapping.fileStem, "jo1");
    EXPECT_EQ(h.label(app->guiInstructions, "ID"), app->userIdText());
    EXPECT_EQ(app->numUsers, 3);
}
