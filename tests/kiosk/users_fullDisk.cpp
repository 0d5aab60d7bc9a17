// A server kiosk whose data folder is full: a client kiosk's registration
// waits for users.xml to take it, the log says so a few times rather than
// four times a second, and the reply goes out once there is room again. The
// data folder is a small tmpfs (root only; skipped elsewhere), filled up
// with a file the test deletes to make room.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "network_support.h"

using nt::frame;

namespace {

class UsersFullDisk : public ::testing::Test {
protected:
    void TearDown() override {
        if (k.app && ofHeadless::isRunning()) ofHeadless::shutdown();
        k.app = nullptr;
        if (mounted) ::umount2(data.c_str(), MNT_DETACH);
    }
    // Fills the file system that holds `path` until nothing more goes in.
    static void fill(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        static const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    }

    kt::KioskHarness k;
    std::string data;
    bool mounted = false;
};

TEST_F(UsersFullDisk, ReplyLeavesOnceThereIsRoomAndTheLogStaysShort) {
    data = k.dir.path() + "/data";
    k.dir.mkdir("data");
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(errno) << "): needs root";
    mounted = true;
    k.dir.write("data/users.xml", nt::kOneUser);
    k.settings["tcpPort"] = std::to_string(rawnet::freePort());
    k.prepare();
    fill(data + "/filler");

    testing::internal::CaptureStderr();
    testApp* app = k.start();
    ASSERT_TRUE(app->tcpServer.isConnected());
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(app->tcpServer.getPort()));
    ASSERT_TRUE(peer.sendAll(frame("1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>")));

    // Three seconds of frames: twelve failed writes at the writer's pace.
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        k.frame();
        got += peer.read(SIZE_MAX, 0);
        rawnet::pause(2);
    }
    EXPECT_EQ(got, "") << "told a user ID that is not on disk";
    EXPECT_EQ(app->numUsers, 2);
    EXPECT_GE(app->usersFile.failureCount(), 4) << "the writer did not keep trying";

    std::remove((data + "/filler").c_str());
    EXPECT_TRUE(nt::framesUntil(k, [&] {
        got += peer.read(SIZE_MAX, 0);
        return got.size() >= frame("4<&>am2<&>").size();
    }));
    EXPECT_EQ(got, frame("4<&>am2<&>"));
    EXPECT_NE(k.dir.read("data/users.xml").find("<name>am2</name>"), std::string::npos);

    k.frame(5);
    const std::string log = testing::internal::GetCapturedStderr();
    const int lines = kt::linesWith(log, "users.xml");
    EXPECT_GE(lines, 1) << "the failure was not logged:\n" << log;
    EXPECT_LE(lines, 3) << log;
}

}  // namespace
