// File names made from user IDs: ordinary IDs unchanged, every name one file
// directly in the data folder, and no two user IDs of the kiosk's form
// sharing a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fileNames.h"
#include "testSupport.h"

namespace {

bool staysInOneFolder(const std::string& name) {
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

TEST(FileNames, OrdinaryUserIdsAreUnchanged) {
    for (const char* id : {"am1", "jo12", "421", "rd3", "'$1", "%a1", ">p1", ".a1", "..1", "a b1",
                           "\xc3\xa9"
                           "1"}) {
        EXPECT_EQ(fileNameForUserId(id), id);
    }
}

TEST(FileNames, SeparatorsAndControlCharactersAreMapped) {
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"n/1", "n%cp1"},
        {"/a1", "%cpa1"},
        {"a\\1", "a%fm1"},
        {"//1", "%cp%cp1"},
        {"a\n1", "a%ak1"},
        {"a\t1", "a%aj1"},
        {"a\x7f"
         "1",
         "a%hp1"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNameForUserId(c.id), c.name) << c.id;
}

// Every two-character prefix of any bytes, with running numbers of one and
// more digits: no two user IDs share a name, and every name stays one file.
TEST(FileNames, DistinctUserIdsGiveDistinctNamesInTheDataFolder) {
    std::set<std::string> names;
    size_t ids = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (const char* number : {"1", "12", "3456"}) {
                const std::string id =
                    std::string(1, static_cast<char>(a)) + static_cast<char>(b) + number;
                const std::string name = fileNameForUserId(id);
                ASSERT_TRUE(staysInOneFolder(name)) << "id bytes " << a << " " << b;
                names.insert(name);
                ++ids;
            }
        }
    }
    EXPECT_EQ(names.size(), ids);
}

// The real file system agrees: the tapping file of a user ID with a slash is
// one file directly in the data folder.
TEST(FileNames, MappedNameIsOneFileInTheDataFolder) {
    kt::TempWorkDir dir;
    for (const char* id : {"n/1", "../1", "/..1", "a\\1"}) {
        const std::string rel = "data/" + fileNameForUserId(id) + ".xml";
        kt::writeFile(dir.path() + "/" + rel, "x");
        const auto parent = std::filesystem::canonical(dir.path() + "/" + rel).parent_path();
        EXPECT_EQ(parent, std::filesystem::canonical(dir.path() + "/data")) << id;
    }
}

}  // namespace
