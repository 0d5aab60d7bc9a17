// Which damaged bytes make an XML file unreadable: the reader's verdict is
// xmllint's, on the text with every byte that is not UTF-8 read as its
// Latin-1 letter. TinyXML on its own reads most of these files as good,
// which gave a participant another's numeric id.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofUtils.h"
#include "ofxXmlSettings.h"
#include "testSupport.h"

namespace {

// A user table as the kiosk writes it, with `id` as the text of the one ID.
std::string usersWithId(const std::string& id) {
    return "<users>\n    <records>1</records>\n    <maxID>2</maxID>\n    <user>\n        <ID>" +
           id +
           "</ID>\n        <name>cl1</name>\n        <fullname>cleo</fullname>\n"
           "        <date>2014-03-07-09-05-02-046</date>\n    </user>\n</users>\n";
}

// The user table with `name` as the text of the fullname.
std::string usersWithName(const std::string& name) {
    return "<users>\n    <user>\n        <ID>2</ID>\n        <name>cl1</name>\n"
           "        <fullname>" +
           name + "</fullname>\n    </user>\n</users>\n";
}

using kt::xmllintAccepts;

struct Case {
    const char* what;
    std::string bytes;
    bool wellFormed;
};

const Case kCases[] = {
    // Damage that TinyXML reads past.
    {"byte 0x01 in a text", usersWithId(std::string("\x01", 1)), false},
    {"byte 0x12 in place of a digit", usersWithId("\x12"), false},
    {"byte 0x1F in a text", usersWithId("2\x1F"), false},
    {"NUL byte", usersWithId(std::string("2\0", 2)), false},
    {"bare & before a blank", usersWithName("cleo & co"), false},
    {"bare & before letters", usersWithName("cleo&co"), false},
    {"bare < in a text", usersWithName("a < b"), false},
    {"undefined entity", usersWithName("&foo;"), false},
    {"reference to 0x12, decimal", usersWithId("&#18;"), false},
    {"reference to 0x01, hexadecimal", usersWithId("&#x1;"), false},
    {"control byte in an attribute", "<users a=\"\x12\"><maxID>2</maxID></users>\n", false},
    {"control byte in a comment", "<users><!-- \x12 --><maxID>2</maxID></users>\n", false},
    {"U+FFFF, which XML never holds", usersWithName("\xEF\xBF\xBF"), false},
    // What must stay readable.
    {"raw Latin-1 letters 0xD6 and 0xE9", usersWithName("\xD6zg\xFCr Ren\xE9"), true},
    {"a stray byte 0x85", usersWithName("a\x85z"), true},
    {"a Latin-1 letter in a tag's name", "<users><n\xE9>1</n\xE9></users>", true},
    {"tab, CR and LF", usersWithName("a\tb\r\nc\rd\ne"), true},
    {"&amp;", usersWithName("cleo &amp; co"), true},
    {"&#233;", usersWithName("Ren&#233;"), true},
    {"CDATA with & and <", usersWithName("<![CDATA[a & b < c]]>"), true},
    {"UTF-8 letters and a C1 character", usersWithName("\xC3\x96zg\xC3\xBCr \xC2\x85"), true},
};

}  // namespace

TEST(XmlWellFormed, DamagedBytesAreRefusedAsXmllintRefusesThem) {
    kt::TempWorkDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ofxXmlSettings fromBuffer;
        EXPECT_EQ(fromBuffer.loadFromBuffer(c.bytes), c.wellFormed);
        EXPECT_EQ(fromBuffer.tagExists("users"), c.wellFormed);

        dir.write("data/users.xml", c.bytes);
        ofxXmlSettings fromFile;
        EXPECT_EQ(fromFile.loadFile("users.xml"), c.wellFormed);
        EXPECT_EQ(fromFile.tagExists("users"), c.wellFormed);

        // The table itself is held to xmllint, so it cannot drift from it.
        dir.write("readBack.xml", ofUtf8ReadingStrayBytesAsLatin1(c.bytes));
        EXPECT_EQ(xmllintAccepts(dir.path() + "/readBack.xml"), c.wellFormed);
    }
}

// Where the reader is stricter than xmllint: none of the kiosk's files has a
// DOCTYPE, and one would let an entity mean what the file does not say (an
// undefined one passes under an external DTD, which is never read).
TEST(XmlWellFormed, ADoctypeIsRefusedThoughXmllintTakesIt) {
    const Case cases[] = {
        {"a bare DOCTYPE", "<!DOCTYPE users>\n<users><maxID>2</maxID></users>\n", false},
        {"an undefined entity under an external DTD",
         "<!DOCTYPE users SYSTEM \"users.dtd\">\n<users><maxID>&foo;</maxID></users>\n", false},
        {"a DOCTYPE that declares an entity",
         "<!DOCTYPE users [<!ENTITY x \"y\">]>\n<users><name>&x;</name></users>\n", false},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ofxXmlSettings xml;
        EXPECT_FALSE(xml.loadFromBuffer(c.bytes));
        EXPECT_FALSE(xml.tagExists("users"));
        EXPECT_NE(xml.getLoadError().find("DOCTYPE"), std::string::npos) << xml.getLoadError();
        dir.write("readBack.xml", c.bytes);
        EXPECT_TRUE(xmllintAccepts(dir.path() + "/readBack.xml"));
    }
}

// The judge says nothing: a damaged file is the caller's to report, once,
// in its own words.
TEST(XmlWellFormed, RefusingPrintsNothing) {
    kt::TempWorkDir dir;
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    FILE* sink = std::fopen((dir.path() + "/stderr.txt").c_str(), "w");
    ASSERT_NE(sink, nullptr);
    ::dup2(::fileno(sink), 2);
    int refused = 0;
    for (const Case& c : kCases) {
        ofxXmlSettings xml;
        if (!xml.loadFromBuffer(c.bytes)) ++refused;
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(sink);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(dir.read("stderr.txt"), "");
}
