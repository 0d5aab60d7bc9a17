// The log-in screen driven through its real widgets: typing into the "ID"
// input, START, NEW/EXISTING and SCORES on a headless server kiosk.
#include <regex>

#include "kioskHarness.h"

namespace {

struct LoginScreen : ::testing::Test {
    kt::KioskHarness h;
    testApp* app = nullptr;

    void SetUp() override {
        h.settings["launchScript"] = "1";  // SCORES is shown only then
        h.prepare(3, 1000);
    }
    void start() { app = h.start(); }

    void choose(const std::string& toggle) { h.click(app->guiLogin, toggle); }
    void enter(const std::string& text) {
        h.click(app->guiLogin, "ID");
        h.type(text);
        h.click(app->guiLogin, "START");
    }
    std::string input() {
        auto* in = h.as<ofxUITextInput>(app->guiLogin, "ID");
        return in ? in->getTextString() : "<no input>";
    }
    bool errorShown() {
        ofxUIWidget* w = h.widget(app->guiLogin, "ERRORS");
        return w && w->isVisible();
    }
};

TEST(LoginScreenStart, ChecksTheEntry) {
    const struct {
        bool existing;
        const char* typed;
        const char* loginId;  // nullptr: rejected
        const char* error;
        const char* fullName;  // a new participant's stored name
    } cases[] = {
        // Kept by hand: the formatter would break "\xC3\xB6" "b" (a hex
        // escape ends where its literal does) over several lines.
        // clang-format off
        {false, "  Anna Maria  ", "am", nullptr, "anna maria"},
        {false, "A B", "ab", nullptr, "a b"},
        {false, "A", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, "   ", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, "", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {true, "AB1", "ab1", nullptr, nullptr},
        {true, "  Am12 ", "am12", nullptr, nullptr},
        {true, "ab", nullptr, "ERROR! PLEASE ENTER YOUR ID AGAIN", nullptr},
        {true, "  ab  ", nullptr, "ERROR! PLEASE ENTER YOUR ID AGAIN", nullptr},
        // The keyboard's Latin-1 key for a letter beyond ASCII is one
        // character, though two bytes once in UTF-8. In a name its capital
        // is lower-cased as A to Z are; a typed user ID keeps it, for the
        // user table to match as typed first, then blind to its case.
        {false, "\xD6", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, "\xD6sten Berg", "\xC3\xB6" "b", nullptr, "\xC3\xB6" "sten berg"},
        {true, "\xD6" "b", nullptr, "ERROR! PLEASE ENTER YOUR ID AGAIN", nullptr},
        {true, "\xD6" "b1", "\xC3\x96" "b1", nullptr, nullptr},
        {true, "\xC9N1", "\xC3\x89n1", nullptr, nullptr},
        // The first and last capitals of the range; the multiplication sign
        // among them is no letter and stays.
        {false, "\xC0\xDE\xD7", "\xC3\xA0\xC3\xBE", nullptr, "\xC3\xA0\xC3\xBE\xC3\x97"},
        // The request's separator and the network's end mark never stay in
        // an entry: they would shift the request's fields at the server.
        {false, "Kim<&>Lee Park", "kp", nullptr, "kimlee park"},
        {false, "Kim[/TCP]Lee Park", "kp", nullptr, "kimlee park"},
        {false, "<<&>&>Al", "al", nullptr, "al"},       // one taken out joins another
        {false, "[/T<&>CP]Al", "al", nullptr, "al"},    // and the end mark too
        {false, " <&> Al <&> ", "al", nullptr, "al"},   // trimmed after the removal
        {true, "Am<&>1", "am1", nullptr, nullptr},
        // Lengths count what is left.
        {false, "<&>a", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, "a [/TCP]", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {true, "a<&>b", nullptr, "ERROR! PLEASE ENTER YOUR ID AGAIN", nullptr},
        // The no-break space (key 160, AltGr+Space) is a blank like a space:
        // trimmed from the ends and dividing words, never an invisible
        // letter of a name or a user ID.
        {false, "\xA0\xA0", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, " \xA0 \xA0", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, "\xA0" "A\xA0", nullptr, "ERROR! PLEASE ENTER YOUR NAME AGAIN", nullptr},
        {false, "Ana\xA0Lopez", "al", nullptr, "ana\xC2\xA0lopez"},
        {false, "\xA0 Ana Lopez \xA0", "al", nullptr, "ana lopez"},
        {false, "\xA0\xA0" "Ana\xA0\xA0 Lopez", "al", nullptr, "ana\xC2\xA0\xC2\xA0 lopez"},
        {false, "Jo\xA0", "jo", nullptr, "jo"},
        {true, "\xA0" "AB1\xA0", "ab1", nullptr, nullptr},
        {true, "ab\xA0\xA0", nullptr, "ERROR! PLEASE ENTER YOUR ID AGAIN", nullptr},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.existing ? "EXISTING '" : "NEW '") + c.typed + "'");
        kt::KioskHarness fresh;
        fresh.settings["launchScript"] = "1";
        fresh.prepare(3, 1000);
        testApp* a = fresh.start();
        if (c.existing) fresh.click(a->guiLogin, "EXISTING");
        fresh.click(a->guiLogin, "ID");
        fresh.type(c.typed);
        fresh.click(a->guiLogin, "START");

        auto* in = fresh.as<ofxUITextInput>(a->guiLogin, "ID");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->getTextString(), "") << "every START empties the input";
        ofxUIWidget* errors = fresh.widget(a->guiLogin, "ERRORS");
        ASSERT_NE(errors, nullptr);
        if (!c.loginId) {
            EXPECT_TRUE(errors->isVisible());
            EXPECT_EQ(fresh.label(a->guiLogin, "ERRORS"), c.error);
            EXPECT_EQ(a->loginId, "");
            EXPECT_FALSE(a->loginRequested);
            EXPECT_TRUE(a->guiLogin->isEnabled());
            EXPECT_FALSE(a->guiInstructions->isEnabled());
            continue;
        }
        EXPECT_FALSE(errors->isVisible());
        EXPECT_EQ(a->loginId, c.loginId);
        if (!c.existing) {
            EXPECT_EQ(a->loginFullName, c.fullName);
        }
        EXPECT_TRUE(a->loginRequested);
        EXPECT_FALSE(a->requestToSend) << "only a client kiosk has a request to send";
        if (c.existing) {
            EXPECT_TRUE(a->guiLogin->isEnabled())
                << "a returning participant stays until the log-in completes";
            EXPECT_FALSE(a->guiInstructions->isEnabled());
        } else {
            EXPECT_FALSE(a->guiLogin->isEnabled());
            EXPECT_TRUE(a->guiInstructions->isEnabled());
            EXPECT_FALSE(a->showLoginHelp);
            EXPECT_FALSE(a->showDescription);
            EXPECT_FALSE(a->showHighScores);
        }
    }
}

TEST_F(LoginScreen, NewParticipantGetsNameAndTimeStamp) {
    start();
    enter("  Anna Maria  ");
    EXPECT_EQ(app->loginFullName, "anna maria");
    EXPECT_EQ(app->loginId, "am");
    EXPECT_TRUE(std::regex_match(app->loginDate,
                                 std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}-\d{3})")))
        << app->loginDate;
}

TEST_F(LoginScreen, InputIsEmptyAfterARejection) {
    start();
    choose("EXISTING");
    enter("ab");
    EXPECT_EQ(h.label(app->guiLogin, "ERRORS"), "ERROR! PLEASE ENTER YOUR ID AGAIN");
    app->guiLogin->getWidget("ERRORS")->setVisible(false);

    // START again without typing: the entry is empty by now.
    choose("NEW");
    h.click(app->guiLogin, "START");
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(h.label(app->guiLogin, "ERRORS"), "ERROR! PLEASE ENTER YOUR NAME AGAIN");
    EXPECT_EQ(input(), "");
}

TEST_F(LoginScreen, AcceptedStartLeavesAnEarlierMessage) {
    start();
    enter("A");
    enter("Anna");
    EXPECT_TRUE(app->loginRequested);
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(h.label(app->guiLogin, "ERRORS"), "ERROR! PLEASE ENTER YOUR NAME AGAIN");
}

TEST_F(LoginScreen, NewAndExistingSwitchTheNameLabel) {
    start();
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(h.label(app->guiLogin, "NAME"), "NAME");
    choose("EXISTING");
    EXPECT_FALSE(app->isNewUser);
    EXPECT_EQ(h.label(app->guiLogin, "NAME"), "ID");
    choose("NEW");
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(h.label(app->guiLogin, "NAME"), "NAME");
}

TEST_F(LoginScreen, ScoresFlipsTheTableOnEachPress) {
    h.dir.write("data/scores.xml",
                "<scores><user><id>4</id><name>rd1</name><score>0.75</score><noTapped>3</"
                "noTapped></user></scores>");
    start();
    EXPECT_FALSE(app->showHighScores);

    // A row that came after set-up is in the texts only after the next press.
    app->setScore(9, "zz1", 0.9f, 2);
    app->sortScores();
    h.click(app->guiLogin, "SCORES");  // press and release: one flip
    EXPECT_TRUE(app->showHighScores);
    EXPECT_EQ(app->highscoreIds.getText(), " <> <> <> <> ID <> zz1 <> rd1");
    EXPECT_EQ(app->highscoreScores.getText(), " <> <> <> <> SCORE <> 0.9 <> 0.75");

    h.click(app->guiLogin, "SCORES");
    EXPECT_FALSE(app->showHighScores) << "two presses leave it as it was";
    EXPECT_EQ(app->highscoreNumbers.getText(), " <> <> HIGHSCORES <> <> NO. <> 1 <> 2");
}

TEST(LoginScreenClient, AcceptedStartMakesARequestToSend) {
    kt::KioskHarness h;
    h.settings["isClient"] = "1";
    h.settings["ipServer"] = "127.0.0.1";
    h.settings["tcpPort"] = "1";  // nobody listens: the client stays unconnected
    h.prepare(3, 1000);
    testApp* app = h.start();
    h.click(app->guiLogin, "ID");
    h.type("anna");
    h.click(app->guiLogin, "START");
    EXPECT_TRUE(app->requestToSend);
    EXPECT_TRUE(app->loginRequested);
    EXPECT_EQ(app->loginId, "an");
    h.frame(3);
    EXPECT_TRUE(app->loginRequested) << "no reply: still pending";
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(app->numUsers, 0);
    EXPECT_FALSE(h.dir.exists("data/users.xml")) << "a client never writes the user table";
}

}  // namespace
