// A client kiosk's log-in that waits for its server: a new participant sees
// the waiting text and never the previous participant's user ID, the next
// person's entry replaces a log-in that waits, and a log-in that waits too
// long is withdrawn and never sent later. The client is a headless kiosk on
// the test's clock; the server kiosks run in child processes on real sockets.
#include <gtest/gtest.h>

#include <string>

#include "network_support.h"

using nt::frame;

namespace {

const char* const kCannotLogIn = "ERROR! LOG-IN NOT POSSIBLE NOW. PLEASE TRY AGAIN LATER";

class ClientWaiting : public ::testing::Test {
protected:
    void SetUp() override { port = rawnet::freePort(); }
    void startClient() {
        k.settings["isClient"] = "1";
        k.settings["ipServer"] = "127.0.0.1";
        k.settings["tcpPort"] = std::to_string(port);
        k.prepare();
        app = k.start();
    }
    // A server kiosk on the test's port, with am1 (numeric id 3) in its table.
    void startServer(nt::ServerKioskChild& server, bool waitForGo = false) {
        server.settings["tcpPort"] = std::to_string(port);
        server.settings["verbose"] = "1";
        server.usersXml = nt::kOneUser;
        server.waitForGo = waitForGo;
        ASSERT_TRUE(server.start());
        if (!waitForGo) {
            ASSERT_TRUE(server.waitListening());
        }
    }
    // Frames while the clock moves on in steps of `stepMs` (past the
    // reconnect pause when it is large enough), until the condition holds.
    template <class Cond>
    bool framesUntil(Cond cond, int stepMs = 50, int timeoutMs = 60000) {
        return nt::framesUntil(
            k,
            [&] {
                k.advance(stepMs);
                return cond();
            },
            timeoutMs);
    }
    std::string instructionsId() { return k.label(app->guiInstructions, "ID"); }

    int port = 0;
    kt::KioskHarness k;
    testApp* app = nullptr;
};

TEST_F(ClientWaiting, ServerGoneBetweenTwoNewParticipants) {
    {
        nt::ServerKioskChild server;
        startServer(server);
        startClient();
        nt::logIn(k, true, "Ann Lee");
        ASSERT_TRUE(framesUntil([&] { return !app->loginRequested; }));
        ASSERT_EQ(app->tapping.fileStem, "al1");
        ASSERT_NE(instructionsId().find("al1"), std::string::npos);
        k.click(app->guiInstructions, "START");
        k.frame();
        k.click(app->guiTapping, "QUIT");
        k.frame();
        ASSERT_TRUE(app->guiLogin->isEnabled());
        server.finish("stop");
    }

    nt::logIn(k, true, "Bo Day");
    ASSERT_TRUE(app->guiInstructions->isEnabled());
    // Through several reconnect attempts while nobody listens.
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(instructionsId(), "AUTHENTICATING...") << "after " << i * 100 << " ms";
        k.advance(100);
        k.frame();
    }
    EXPECT_TRUE(app->loginRequested);

    nt::ServerKioskChild back;
    startServer(back);
    ASSERT_TRUE(framesUntil([&] {
        EXPECT_EQ(instructionsId().find("al1"), std::string::npos);
        return !app->loginRequested;
    }, 100));
    EXPECT_EQ(app->tapping.fileStem, "bd1");
    EXPECT_EQ(instructionsId(), app->userIdText());
}

TEST_F(ClientWaiting, TheNextPersonsEntryReplacesALogInThatWaits) {
    nt::ServerKioskChild server;
    startServer(server, true);  // not listening yet
    startClient();
    nt::logIn(k, false, "am1");
    for (int i = 0; i < 30; ++i) {
        k.advance(200);
        k.frame();
    }
    ASSERT_TRUE(app->loginRequested);
    ASSERT_EQ(k.label(app->guiLogin, "ERRORS"), "AUTHENTICATING...");

    // Eve: NEW, her name, START.
    nt::logIn(k, true, "Eve Nash");
    EXPECT_TRUE(app->isNewUser);
    EXPECT_EQ(app->loginId, "en");
    EXPECT_TRUE(app->guiInstructions->isEnabled());
    EXPECT_EQ(instructionsId(), "AUTHENTICATING...");

    server.command("go");
    ASSERT_TRUE(server.waitListening());
    ASSERT_TRUE(framesUntil([&] { return !app->loginRequested; }, 100));
    EXPECT_EQ(app->tapping.fileStem, "en1");
    EXPECT_EQ(app->tapping.userID, 4);
    EXPECT_TRUE(app->guiInstructions->isEnabled()) << "Eve's instructions, not am1's tapping screen";
    EXPECT_FALSE(app->guiTapping->isEnabled());
    EXPECT_NE(instructionsId().find("en1"), std::string::npos);

    const std::string out = server.finish("stop").out;
    EXPECT_EQ(out.find("0<&>am1"), std::string::npos) << "the withdrawn request reached the server:\n" << out;
    EXPECT_NE(out.find("1<&>en<&>eve nash<&>"), std::string::npos) << out;
}

TEST_F(ClientWaiting, ALogInWithdrawnAfterThirtySecondsIsNeverSent) {
    startClient();
    nt::logIn(k, false, "am1");
    for (int ms = 0; ms < 29900; ms += 100) {
        k.advance(100);
        k.frame();
    }
    ASSERT_TRUE(app->loginRequested);
    k.advance(200);
    k.frame();
    EXPECT_FALSE(app->loginRequested);
    EXPECT_EQ(k.label(app->guiLogin, "ERRORS"), kCannotLogIn);
    EXPECT_TRUE(app->guiLogin->isEnabled());

    // The server comes back: nothing arrives from this kiosk, through
    // several reconnect pauses.
    rawnet::Socket listener;
    ASSERT_EQ(listener.listen(port), port);
    std::string got;
    rawnet::Socket peer;
    for (int i = 0; i < 40; ++i) {
        k.advance(500);
        k.frame();
        if (!peer.valid()) peer = listener.accept(0);
        if (peer.valid()) got += peer.read(SIZE_MAX, 0);
        rawnet::pause(5);
    }
    EXPECT_EQ(got, "") << "the withdrawn request was sent";

    // The next log-in goes out, alone.
    nt::logIn(k, false, "zz9");
    const std::string request = frame("0<&>zz9<&><&><&>");
    ASSERT_TRUE(framesUntil([&] {
        if (!peer.valid()) peer = listener.accept(0);
        if (peer.valid()) got += peer.read(SIZE_MAX, 0);
        return got.size() >= request.size();
    }, 100));
    EXPECT_EQ(got, request);
}

}  // namespace
