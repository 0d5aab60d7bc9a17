// A client kiosk and a server kiosk as two processes on loopback: a new
// participant registers through the client and is then recognised on both
// kiosks; only the server keeps a user table, and it holds the participant
// from the moment the reply left.
#include <gtest/gtest.h>

#include <string>

#include "network_support.h"

namespace {

kt::KioskHarness* clientFor(kt::KioskHarness& k, int port) {
    k.settings["isClient"] = "1";
    k.settings["ipServer"] = "127.0.0.1";
    k.settings["tcpPort"] = std::to_string(port);
    k.prepare();
    k.start();
    return &k;
}

}  // namespace

TEST(TwoKiosks, NewParticipantThroughTheClientIsKnownToBoth) {
    nt::ServerKioskChild server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitListening());

    std::string userId;
    {
        kt::KioskHarness k;
        testApp* app = clientFor(k, server.port())->app;
        ASSERT_TRUE(app->serverConnected);
        nt::logIn(k, true, "Anna Maria");
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        userId = app->loginId;
        EXPECT_EQ(userId, "am1");
        EXPECT_EQ(app->tapping.userID, 0);
        EXPECT_EQ(app->tapping.fileStem, "am1");
        EXPECT_TRUE(app->guiInstructions->isEnabled());
        EXPECT_EQ(app->numUsers, 0);

        // The server kiosk wrote the participant before its reply left.
        const std::string users = server.usersFile();
        EXPECT_NE(users.find("<name>am1</name>"), std::string::npos) << users;
        EXPECT_NE(users.find("<fullname>anna maria</fullname>"), std::string::npos) << users;

        ofHeadless::shutdown();  // the client's exit handler runs
        k.app = nullptr;
        EXPECT_FALSE(k.dir.exists("data/users.xml"));
    }
    {
        kt::KioskHarness k;
        testApp* app = clientFor(k, server.port())->app;
        nt::logIn(k, false, "AM1");
        ASSERT_TRUE(nt::framesUntil(k, [&] { return !app->loginRequested; }));
        EXPECT_EQ(app->tapping.userID, 0);
        EXPECT_EQ(app->tapping.fileStem, "am1");
        EXPECT_EQ(app->numUsers, 0);
        ofHeadless::shutdown();
        k.app = nullptr;
        EXPECT_FALSE(k.dir.exists("data/users.xml"));
    }

    EXPECT_EQ(server.logInOnServer(userId), "0 am1");
    const kt::ChildResult r = server.finish();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "a quiet server kiosk printed something";
}
