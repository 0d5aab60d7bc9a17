// File names made from user IDs: ordinary IDs unchanged, every name one file
// directly in the data folder, and no two user IDs sharing a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <vector>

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
    for (const char* id : {"am1", "jo12", "421", "rd3", "'$1", ">p1", ".a1", "..1", "a b1",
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
        // "%" is mapped too, or "n%cp1" (from a peer's prefix "n%") would
        // share the files of "n/1".
        {"%a1", "%cfa1"},
        {"n%cp1", "n%cfcp1"},
        {"%%1", "%cf%cf1"},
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

// Reads a file name back into the user ID, independently of the mapping's
// code: a "%" and two letters a..p stand for one byte. False when the name is
// not one the mapping can make.
bool userIdFromName(const std::string& name, std::string& id) {
    id.clear();
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            id += name[i];
            continue;
        }
        if (i + 2 >= name.size()) return false;
        const int high = name[i + 1] - 'a';
        const int low = name[i + 2] - 'a';
        if (high < 0 || high > 15 || low < 0 || low > 15) return false;
        id += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// One-to-one over every user ID, not only the kiosk's own form: all IDs up to
// five characters over the characters that are mapped or look like a mapped
// triple, and random IDs of any bytes. Each name reads back into its ID, and
// the exhaustive set gives as many names as IDs.
TEST(FileNames, EveryUserIdHasItsOwnName) {
    const std::string alphabet = std::string("%/\\\n\x7f") + '\0' + "acfp1";
    std::set<std::string> names;
    std::vector<std::string> ids{""};
    size_t total = 1;
    names.insert(fileNameForUserId(""));
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& id : ids) {
            for (char c : alphabet) longer.push_back(id + c);
        }
        for (const std::string& id : longer) {
            const std::string name = fileNameForUserId(id);
            std::string back;
            ASSERT_TRUE(userIdFromName(name, back) && back == id) << name;
            ASSERT_TRUE(staysInOneFolder(name)) << name;
            names.insert(name);
        }
        total += longer.size();
        ids = std::move(longer);
    }
    EXPECT_EQ(names.size(), total);

    std::mt19937 random(20261214);
    for (int n = 0; n < 100000; ++n) {
        std::string id(random() % 9, '\0');
        for (char& c : id) c = static_cast<char>(random() % 256);
        const std::string name = fileNameForUserId(id);
        std::string back;
        ASSERT_TRUE(userIdFromName(name, back) && back == id) << name;
        ASSERT_TRUE(staysInOneFolder(name)) << name;
    }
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
