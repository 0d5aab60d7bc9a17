// The client kiosk's side of the log-in exchange: a real kiosk, headless,
// talking to a raw socket that plays the server, so the test writes the
// replies byte for byte; and reconnection against a server kiosk that comes
// up late, on the headless clock.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "network_support.h"
#include "runs_helpers.h"

using nt::frame;

namespace {

class ClientKiosk : public ::testing::Test {
protected:
    void startClient(bool verbose = false) {
        port = listener.listen();
        k.settings["isClient"] = "1";
        k.settings["ipServer"] = "127.0.0.1";
        k.settings["tcpPort"] = std::to_string(port);
        k.settings["verbose"] = verbose ? "1" : "0";
        k.prepare();
        app = k.start();
        // Set-up's attempt runs in the background; a log-in takes its outcome.
        ASSERT_FALSE(app->serverConnected);
        ASSERT_TRUE(nt::connectAttemptEnded(app));
        ASSERT_TRUE(app->tcpClient.isConnected());
        server = listener.accept();
        ASSERT_TRUE(server.valid());
    }
    std::string errorsLabel() { return k.label(app->guiLogin, "ERRORS"); }
    bool errorsVisible() {
        ofxUIWidget* w = app->guiLogin->getWidget("ERRORS");
        return w && w->isVisible();
    }

    rawnet::Socket listener;
    rawnet::Socket server;  // the kiosk's connection, seen from the server's end
    int port = 0;
    kt::KioskHarness k;
    testApp* app = nullptr;
};

struct ReplyCase {
    const char* name;
    bool newUser;
    const char* loginId;
    const char* reply;
    int numericId;
    const char* loginIdAfter;
};

}  // namespace

TEST_F(ClientKiosk, ReadsTheRepliesOfTheServer) {
    startClient();
    const std::vector<ReplyCase> cases = {
        {"returning", false, "am1", "7<&>", 7, "am1"},
        {"new", true, "am", "13<&>am8<&>", 13, "am8"},
        {"unknown user", false, "zz9", "-1<&>", -1, "zz9"},
        {"not a number", false, "am1", "abc<&>", 0, "am1"},
        {"new, last separator missing", true, "am", "13<&>am8", 13, "am8"},
        // A registration's reply without the user ID is a refusal.
        {"new, one field", true, "am", "13<&>", -1, "am"},
        {"new, no separator", true, "am", "13", -1, "am"},
        // The user ID goes into this kiosk's files: cleaned as the server
        // cleans what it stores, a Latin-1 byte read as its letter. Kept by
        // hand: the formatter would break "\xF6" "b1" over several lines.
        // clang-format off
        {"new, control characters in the user ID", true, "ab", "7<&>a\x01" "b1<&>", 7, "ab1"},
        {"new, user ID of control characters only", true, "ab", "7<&>\x01\x1B<&>", -1, "ab"},
        {"new, Latin-1 byte in the user ID", true, "\xC3\xB6" "b", "7<&>\xF6" "b1<&>", 7,
         "\xC3\xB6" "b1"},
        // A lookup answered with the user ID as the server stores it: taken
        // when only the case of a letter beyond ASCII differs.
        {"returning, stored in the other case", false, "\xC3\x96" "b1", "3<&>\xC3\xB6" "b1<&>", 3,
         "\xC3\xB6" "b1"},
        {"returning, another user ID", false, "am1", "3<&>zz9<&>", 3, "am1"},
        {"returning, another user ID in A to Z", false, "\xC3\xB6" "b1", "3<&>\xC3\xB6" "B1<&>", 3,
         "\xC3\xB6" "b1"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->isNewUser = c.newUser;
        app->loginId = c.loginId;
        app->loginFullName = "anna maria";
        app->loginDate = "2014-03-07-09-05-02-046";
        app->requestToSend = true;  // what START does, without a pending log-in step

        int numericId = 12345;
        ASSERT_FALSE(app->exchangeWithServer(numericId));  // sent; no reply yet
        EXPECT_FALSE(app->requestToSend);
        const std::string request =
            frame(std::string(c.newUser ? "1" : "0") + "<&>" + c.loginId + "<&>anna maria<&>2014-03-07-09-05-02-046<&>");
        EXPECT_EQ(server.read(request.size()), request);
        EXPECT_TRUE(errorsVisible());
        EXPECT_EQ(errorsLabel(), "AUTHENTICATING...");

        ASSERT_TRUE(server.sendAll(frame(c.reply)));
        ASSERT_TRUE(rawnet::waitUntil([&] { return app->exchangeWithServer(numericId); }));
        EXPECT_EQ(numericId, c.numericId);
        EXPECT_EQ(app->loginId, c.loginIdAfter);
        EXPECT_FALSE(errorsVisible());
    }
}

TEST_F(ClientKiosk, NewParticipantThroughTheLogInScreen) {
    startClient(true);
    nt::StdoutCapture capture;
    nt::logIn(k, true, "  Anna Maria ");
    k.frame();
    const std::string request = server.read(SIZE_MAX, 500);
    EXPECT_TRUE(std::regex_match(request, std::regex(std::string("1<&>am<&>anna maria<&>"
                                                                 "\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d{3}"
                                                                 "<&>\\[/TCP\\]") +
                                                     '\0')))
        << request;
    k.frame(5);
    EXPECT_TRUE(app->loginRequested);
    EXPECT_EQ(app->loginId, "am");
    EXPECT_TRUE(app->guiInstructions->isEnabled());

    ASSERT_TRUE(server.sendAll(frame("13<&>am8<&>")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    const std::string out = capture.take();
    EXPECT_EQ(app->loginId, "am8");
    EXPECT_EQ(app->tapping.userID, 13);
    EXPECT_EQ(app->tapping.fileStem, "am8");
    EXPECT_EQ(out,
              " connected to server \n"
              " sent message to server \n"
              " received back message 13<&>am8<&>\n");
    EXPECT_FALSE(k.dir.exists("data/users.xml"));
}

// A name holding the request's separator would shift the fields at the
// server (it would store the name "kim" and the time stamp "lee park"), and
// one holding the end mark would end the request early.
TEST_F(ClientKiosk, RequestFieldsNeverHoldTheMarks) {
    startClient();
    nt::logIn(k, true, "Kim<&>Lee [/TCP]Park");
    k.frame(3);
    const std::string request = server.read(SIZE_MAX, 500);
    EXPECT_TRUE(std::regex_match(
        request, std::regex(std::string("1<&>kp<&>kimlee park<&>[-0-9]{23}<&>\\[/TCP\\]") + '\0')))
        << request;
    ASSERT_TRUE(server.sendAll(frame("13<&>kp1<&>")));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(app->loginId, "kp1");

    // Fields that reach the request by another way than the log-in screen
    // (a returning participant's request carries the last registration's
    // name and time stamp) are cleaned as they leave.
    const struct {
        bool newUser;
        const char* id;
        const char* fullName;
        const char* date;
        const char* request;
    } cases[] = {
        {false, "am<&>1", "kim<&>lee park", "2014<<&>&>-03", "0<&>am1<&>kimlee park<&>2014-03<&>"},
        {true, "k[/TCP]p", "kim[/T<&>CP] park", "d[/TCP]", "1<&>kp<&>kim park<&>d<&>"},
        {false, "am1", "anna maria", "2014-03-07-09-05-02-046",
         "0<&>am1<&>anna maria<&>2014-03-07-09-05-02-046<&>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        app->isNewUser = c.newUser;
        app->loginId = c.id;
        app->loginFullName = c.fullName;
        app->loginDate = c.date;
        app->requestToSend = true;
        int numericId = 0;
        ASSERT_FALSE(app->exchangeWithServer(numericId));
        const std::string expected = frame(c.request);
        EXPECT_EQ(server.read(expected.size(), 500), expected);
        ASSERT_TRUE(server.sendAll(frame(c.newUser ? "14<&>kp2<&>" : "3<&>")));
        ASSERT_TRUE(rawnet::waitUntil([&] { return app->exchangeWithServer(numericId); }));
    }
}

TEST_F(ClientKiosk, ReturningParticipantSeesTheWaitingText) {
    startClient(false);
    nt::StdoutCapture capture;
    nt::logIn(k, false, "AM1");
    k.frame(3);
    EXPECT_EQ(server.read(SIZE_MAX, 500), frame("0<&>am1<&><&><&>"));
    EXPECT_TRUE(errorsVisible());
    EXPECT_EQ(errorsLabel(), "AUTHENTICATING...");
    EXPECT_TRUE(app->loginRequested);

    ASSERT_TRUE(server.sendAll(frame("-1<&>")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(errorsLabel(), "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
    EXPECT_TRUE(errorsVisible());

    // A second START goes out over the same connection.
    nt::logIn(k, false, "am1");
    k.frame(3);
    EXPECT_EQ(server.read(SIZE_MAX, 500), frame("0<&>am1<&><&><&>"));
    ASSERT_TRUE(server.sendAll(frame("3<&>")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(app->tapping.userID, 3);
    EXPECT_EQ(app->tapping.fileStem, "am1");
    EXPECT_EQ(capture.take(), "");
}

TEST_F(ClientKiosk, RegistrationReplyWithoutUserIdStartsNoRun) {
    startClient();
    nt::logIn(k, true, "anna maria");
    k.frame(3);
    ASSERT_FALSE(server.read(SIZE_MAX, 500).empty());
    ASSERT_TRUE(server.sendAll(frame("13")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    k.frame(3);
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(app->tapping.currentSong, -1);
    EXPECT_EQ(app->loginId, "am");
    EXPECT_FALSE(k.dir.exists("data/am.xml"));
    EXPECT_FALSE(k.dir.exists("data/13.xml"));
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_TRUE(errorsVisible());
}

TEST_F(ClientKiosk, ConnectionResetBeforeTheRequestReconnects) {
    startClient();
    server.reset();  // the server's end goes away with a reset
    rawnet::pause(50);
    nt::logIn(k, false, "am1");
    k.frame(3);
    EXPECT_FALSE(app->serverConnected);
    EXPECT_TRUE(app->requestToSend);
    EXPECT_EQ(errorsLabel(), "AUTHENTICATING...");

    k.advance(5001);
    k.frame();
    ASSERT_TRUE(nt::connectAttemptEnded(app));
    k.frame();
    EXPECT_TRUE(app->serverConnected);
    rawnet::Socket again = listener.accept();
    ASSERT_TRUE(again.valid());
    k.frame(3);
    EXPECT_EQ(again.read(SIZE_MAX, 500), frame("0<&>am1<&><&><&>"));
    ASSERT_TRUE(again.sendAll(frame("3<&>")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(app->tapping.userID, 3);
}

TEST_F(ClientKiosk, RequestWhoseConnectionEndsUnansweredGoesAgain) {
    // The server end takes the request and goes away without a reply: an
    // orderly end, or a reset.
    startClient(true);
    nt::StdoutCapture capture;
    const std::string request = frame("0<&>am1<&><&><&>");
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "end of stream");
        nt::logIn(k, false, "am1");
        k.frame();
        EXPECT_EQ(server.read(request.size()), request);
        if (reset)
            server.reset();
        else
            server.close();
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->serverConnected; }));
        k.frame(3);
        EXPECT_TRUE(app->loginRequested);
        EXPECT_TRUE(app->requestToSend);
        EXPECT_EQ(errorsLabel(), "AUTHENTICATING...");
        EXPECT_TRUE(errorsVisible());

        // Reconnected once 5000 ms have passed since the last attempt; the
        // same request goes out again and its reply completes the log-in.
        k.advance(5001);
        k.frame();
        ASSERT_TRUE(nt::connectAttemptEnded(app));
        k.frame();
        EXPECT_TRUE(app->serverConnected);
        server = listener.accept();
        ASSERT_TRUE(server.valid());
        k.frame();
        EXPECT_EQ(server.read(request.size()), request);
        ASSERT_TRUE(server.sendAll(frame("-1<&>")));
        EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        EXPECT_EQ(errorsLabel(), "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
    }
    const std::string once =
        " connected to server \n"
        " sent message to server \n"
        " attempting to reconnect to server \n"
        " connected to server \n"
        " sent message to server \n"
        " received back message -1<&>\n";
    EXPECT_EQ(capture.take(), once + once);
}

TEST_F(ClientKiosk, AnotherEntryWithdrawsTheRequestThatLeft) {
    startClient();
    nt::logIn(k, false, "AM1");
    k.frame();
    const std::string request = frame("0<&>am1<&><&><&>");
    EXPECT_EQ(server.read(request.size()), request);

    // START on the emptied input and NEW leave the pending log-in alone.
    k.click(app->guiLogin, "START");
    k.frame();
    k.click(app->guiLogin, "NEW");
    k.frame();
    EXPECT_EQ(server.read(SIZE_MAX, 300), "");
    EXPECT_EQ(app->loginId, "am1");
    EXPECT_FALSE(app->isNewUser);
    EXPECT_EQ(k.label(app->guiLogin, "NAME"), "NAME");
    EXPECT_EQ(errorsLabel(), "AUTHENTICATING...");

    // The next participant's user ID: am1's request is withdrawn with its
    // connection, so its reply can never open am1's run for this person.
    nt::logIn(k, false, "zz9");
    EXPECT_TRUE(server.waitClosed()) << "the withdrawn request's connection stays open";
    rawnet::Socket second;
    ASSERT_TRUE(nt::framesUntil(k, [&] {
        if (!second.valid()) second = listener.accept(0);
        return second.valid();
    }));
    const std::string next = frame("0<&>zz9<&><&><&>");
    std::string got;
    EXPECT_TRUE(nt::framesUntil(k, [&] {
        got += second.read(SIZE_MAX, 0);
        return got.size() >= next.size();
    }));
    EXPECT_EQ(got, next);

    ASSERT_TRUE(second.sendAll(frame("-1<&>")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_EQ(errorsLabel(), "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
    EXPECT_FALSE(app->guiTapping->isEnabled());
}

TEST_F(ClientKiosk, ReplyNobodyAskedForIsDropped) {
    startClient(true);
    nt::StdoutCapture capture;
    nt::logIn(k, false, "zz9");
    k.frame();
    EXPECT_EQ(server.read(SIZE_MAX, 300), frame("0<&>zz9<&><&><&>"));
    // Two replies in one write: the second answers nothing, and must not
    // answer the next participant's request.
    ASSERT_TRUE(server.sendAll(frame("-1<&>") + frame("5<&>")));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    k.frame(3);

    nt::logIn(k, false, "am1");
    k.frame();
    EXPECT_EQ(server.read(SIZE_MAX, 300), frame("0<&>am1<&><&><&>"));
    k.frame(3);
    EXPECT_TRUE(app->loginRequested);
    ASSERT_TRUE(server.sendAll(frame("3<&>")));
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    EXPECT_EQ(app->tapping.userID, 3);
    EXPECT_EQ(app->tapping.fileStem, "am1");
    EXPECT_EQ(capture.take(),
              " connected to server \n"
              " sent message to server \n"
              " received back message -1<&>\n"
              " dropped message from server, no request waiting: 5<&>\n"
              " connected to server \n"
              " sent message to server \n"
              " received back message 3<&>\n");
}

TEST(ClientKioskReconnect, EveryFiveSecondsUntilTheServerIsUp) {
    const int port = rawnet::freePort();
    nt::ServerKioskChild server;
    server.settings["tcpPort"] = std::to_string(port);
    server.usersXml =
        "<users>\n    <records>1</records>\n    <maxID>7</maxID>\n    <user>\n        <ID>7</ID>\n"
        "        <name>am1</name>\n        <fullname>anna maria</fullname>\n"
        "        <date>2014-01-01-10-00-00-000</date>\n    </user>\n</users>\n";
    server.waitForGo = true;
    ASSERT_TRUE(server.start());

    kt::KioskHarness k;
    k.settings["isClient"] = "1";
    k.settings["ipServer"] = "127.0.0.1";
    k.settings["tcpPort"] = std::to_string(port);
    k.settings["verbose"] = "1";
    k.prepare();
    testApp* app = k.start();
    ASSERT_FALSE(app->serverConnected);
    ASSERT_EQ(ofGetElapsedTimeMillis(), 0u);
    ASSERT_TRUE(nt::connectAttemptEnded(app));

    nt::StdoutCapture capture;
    nt::logIn(k, false, "am1");
    // The frame at that time; then, once an attempt it started has ended,
    // one more frame at the same time, which takes the attempt's outcome.
    auto at = [&](uint64_t ms) {
        k.advance(static_cast<int>(ms - ofGetElapsedTimeMillis()));
        k.frame();
        ASSERT_TRUE(nt::connectAttemptEnded(app));
        k.frame();
    };
    auto label = [&] { return k.label(app->guiLogin, "ERRORS"); };

    struct Step {
        uint64_t ms;
        int lastAttemptMs;
        bool startServerAfter;
    };
    // The attempt of set-up counts as made at 0 ms.
    const std::vector<Step> steps = {
        {0, 0, false},     {3000, 0, false},        {5000, 0, false},
        {5001, 5001, true},  // an attempt, while the server is still down
        {8001, 5001, false},  // the server is up now, but 5000 ms have not passed
        {10001, 5001, false}, {10002, 10002, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.ms);
        at(s.ms);
        EXPECT_EQ(app->lastConnectAttemptMs, s.lastAttemptMs);
        EXPECT_EQ(app->serverConnected, s.ms == 10002);
        if (s.ms < 10002) {
            EXPECT_EQ(label(), "AUTHENTICATING...");
            EXPECT_TRUE(app->guiLogin->getWidget("ERRORS")->isVisible());
        }
        if (s.startServerAfter) {
            server.command("go");
            ASSERT_TRUE(server.waitListening());
            ASSERT_EQ(server.port(), port);
        }
    }
    EXPECT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
    const std::string out = capture.take();
    EXPECT_EQ(app->tapping.userID, 7);
    EXPECT_EQ(app->tapping.fileStem, "am1");
    // The reply may already be there when the request has just left: it is
    // then taken in the same frame, without a trace of its own.
    const std::string sent =
        " attempting to reconnect to server \n"
        " attempting to reconnect to server \n"
        " connected to server \n"
        " sent message to server \n";
    EXPECT_TRUE(out == sent + " received back message 7<&>\n" || out == sent) << out;
    const kt::ChildResult r = server.finish();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
}

// While a returning participant's log-in waits for the server, the log-in
// screen stays live and the next person may type into "ID". When the reply
// comes, that text goes: a refusal asks for the entry again, an accepted
// log-in leaves the screen to the run; either way nothing typed by someone
// else stays for whoever comes after.
TEST_F(ClientKiosk, TextTypedWhileALogInWaitsGoesWhenItCompletes) {
    startClient();
    const struct {
        const char* name;
        const char* reply;
        const char* screen;
        const char* message;  // nullptr: "ERRORS" hidden
    } cases[] = {
        {"refused", "-1<&>", "login", "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE"},
        {"accepted", "3<&>", "tapping", nullptr},
    };
    auto* input = k.as<ofxUITextInput>(app->guiLogin, "ID");
    ASSERT_NE(input, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nt::logIn(k, false, "am1");
        k.frame(3);
        ASSERT_EQ(server.read(SIZE_MAX, 500), frame("0<&>am1<&><&><&>"));
        ASSERT_EQ(errorsLabel(), "AUTHENTICATING...");

        k.click(app->guiLogin, "ID");
        k.type("Nora");
        k.frame();
        ASSERT_TRUE(app->loginRequested);
        ASSERT_EQ(input->getTextString(), "Nora");

        ASSERT_TRUE(server.sendAll(frame(c.reply)));
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        k.frame();
        EXPECT_EQ(kt::enabledScreen(app), c.screen);
        EXPECT_EQ(input->getTextString(), "");
        EXPECT_EQ(errorsVisible(), c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(errorsLabel(), c.message);
        }
    }
}
