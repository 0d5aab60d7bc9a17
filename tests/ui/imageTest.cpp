// Pictures: a real PNG written with FreeImage comes back with its size and
// its pixels top row first; missing and unreadable files leave 0 x 0 and log
// an error.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include "ofImage.h"
#include "testSupport.h"

namespace {

// 3 x 2 pixels: top row red, green, blue; bottom row white, black, grey with
// alpha 128.
void writePng(const std::string& path) {
    FIBITMAP* bitmap = FreeImage_Allocate(3, 2, 32);
    ASSERT_NE(bitmap, nullptr);
    const unsigned char rows[2][3][4] = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 255}, {100, 100, 100, 128}},
    };
    for (int row = 0; row < 2; ++row) {
        // FreeImage's first scan line is the bottom one.
        BYTE* line = FreeImage_GetScanLine(bitmap, 1 - row);
        for (int col = 0; col < 3; ++col) {
            line[col * 4 + FI_RGBA_RED] = rows[row][col][0];
            line[col * 4 + FI_RGBA_GREEN] = rows[row][col][1];
            line[col * 4 + FI_RGBA_BLUE] = rows[row][col][2];
            line[col * 4 + FI_RGBA_ALPHA] = rows[row][col][3];
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);
}

TEST(Image, LoadsAPngAsTopDownRgba) {
    kt::TempWorkDir dir;
    writePng(dir.path() + "/data/screen.png");
    ofImage image;
    ASSERT_TRUE(image.loadImage("screen.png"));
    EXPECT_TRUE(image.isAllocated());
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    const std::vector<unsigned char> expected = {
        255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
        255, 255, 255, 255, 0, 0,   0, 255, 100, 100, 100, 128,
    };
    EXPECT_EQ(image.getPixels(), expected);
    // Without a window, drawing is harmless.
    image.draw(0, 0);
}

TEST(Image, UnreadableFilesLeaveAnEmptyPicture) {
    kt::TempWorkDir dir;
    writePng(dir.path() + "/data/good.png");
    dir.write("data/text.png", "not a picture at all");
    dir.write("data/empty.png", "");
    dir.write("data/cut.png", kt::readFile(dir.path() + "/data/good.png").substr(0, 40));
    for (const char* name : {"missing.png", "text.png", "empty.png", "cut.png"}) {
        ofImage image;
        // A picture loaded before is dropped by a failed load.
        ASSERT_TRUE(image.loadImage("good.png"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(image.loadImage(name)) << name;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(image.isAllocated()) << name;
        EXPECT_EQ(image.getWidth(), 0) << name;
        EXPECT_EQ(image.getHeight(), 0) << name;
        EXPECT_TRUE(image.getPixels().empty()) << name;
        EXPECT_NE(log.find("OF_LOG_ERROR"), std::string::npos) << name << ": " << log;
        EXPECT_NE(log.find(std::string("data/") + name), std::string::npos) << log;
    }
}

}  // namespace
