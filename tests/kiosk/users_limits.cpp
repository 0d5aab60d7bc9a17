// A full user table on the server kiosk: when the numeric ids are used up, a
// new participant at the server kiosk itself and one at a client kiosk are
// both refused, and nobody is given an id or user ID twice.
#include <gtest/gtest.h>

#include "network_support.h"

using nt::frame;

namespace {

// The last numeric id an int can hold is taken.
const char* const kFullTable =
    "<users><records>1</records><maxID>2147483647</maxID>"
    "<user><ID>2147483647</ID><name>am1</name><fullname>anna maria</fullname><date>d</date></user>"
    "</users>";

struct FullTable : ::testing::Test {
    kt::KioskHarness k;
    testApp* app = nullptr;

    void SetUp() override {
        k.dir.write("data/users.xml", kFullTable);
        k.settings["tcpPort"] = std::to_string(rawnet::freePort());
        k.prepare();
        app = k.start();
        ASSERT_EQ(app->maxID, 2147483647);
    }
    void expectTableUnchanged() {
        EXPECT_EQ(app->numUsers, 1);
        EXPECT_EQ(app->userNames, std::vector<std::string>{"am1"});
        EXPECT_EQ(app->maxID, 2147483647);
        testApp onDisk;
        onDisk.loadUsers("data/users.xml");
        EXPECT_EQ(onDisk.numUsers, 1);
    }
};

TEST_F(FullTable, OwnNewParticipantIsRefused) {
    nt::logIn(k, true, "joana");
    k.frame();
    EXPECT_FALSE(app->loginRequested);
    EXPECT_EQ(app->tapping.userID, -1);
    EXPECT_TRUE(app->guiLogin->isEnabled());
    EXPECT_EQ(k.label(app->guiLogin, "ERRORS"),
              "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
    expectTableUnchanged();

    // Returning participants still log in.
    nt::logIn(k, false, "am1");
    k.frame();
    EXPECT_EQ(app->tapping.userID, 2147483647);
}

TEST_F(FullTable, ClientKioskRegistrationIsRefused) {
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(app->tcpServer.getPort()));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->tcpServer.isClientConnected(0); }));
    ASSERT_TRUE(peer.sendAll(frame("1<&>jo<&>joana<&>2014-03-07-09-05-02-046<&>")));
    // The registration reply's two fields: no numeric id, no user ID.
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("-1<&><&>"));
    expectTableUnchanged();

    ASSERT_TRUE(peer.sendAll(frame("0<&>am1<&><&><&>")));
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("2147483647<&>")) << "lookups still served";
}

}  // namespace
