// Files as people really save them (a Windows editor's "Unicode", a script
// that writes ASCII with character references, an older kiosk's raw Latin-1
// bytes, a declared code page): each is read as xmllint reads it. TinyXML on
// its own read a UTF-16 file as damaged and a reference beyond U+00FF as its
// low byte (&#x161;m1 became "am1", another participant's user ID).
#include <gtest/gtest.h>

#include <string>

#include "ofUtils.h"
#include "ofxXmlSettings.h"
#include "testSupport.h"

namespace {

std::string usersWithName(const std::string& name, const std::string& declaration = "") {
    return declaration + "<users>\r\n    <user>\r\n        <ID>0</ID>\r\n        <name>" + name +
           "</name>\r\n    </user>\r\n</users>\r\n";
}

std::string declared(const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
}

const std::string kBomLE = "\xFF\xFE";
const std::string kBomBE = "\xFE\xFF";
const std::string kBom8 = "\xEF\xBB\xBF";

struct Case {
    const char* what;
    std::string bytes;
    bool loads;
    std::string name;  // the name as read, in UTF-8
    // The bytes that xmllint is asked about, when not the file's own: the
    // kiosk reads a raw Latin-1 byte of a UTF-8 file as its letter, where
    // xmllint refuses the file.
    std::string xmllintBytes = std::string();
};

// UTF-16LE in which the name is one high surrogate, without its pair.
std::string withLoneSurrogate() {
    std::string bytes = kBomLE + kt::encodeText(usersWithName("X"), "UTF-16LE");
    return bytes.replace(bytes.find(std::string("X\0", 2)), 2, "\x3D\xD8");
}

std::vector<Case> cases() {
    const std::string text = "\xC5\xA1m1 \xC3\x96sten Ren\xC3\xA9";  // "šm1 Östen René"
    std::string euros;
    for (int i = 0; i < 20000; ++i) euros += "\xE2\x82\xAC";
    return {
        {"UTF-8", usersWithName(text), true, text},
        {"UTF-8 with its byte-order mark", kBom8 + usersWithName(text), true, text},
        {"UTF-16LE with its byte-order mark",
         kBomLE + kt::encodeText(usersWithName(text), "UTF-16LE"), true, text},
        {"UTF-16BE with its byte-order mark",
         kBomBE + kt::encodeText(usersWithName(text), "UTF-16BE"), true, text},
        {"UTF-16LE declared UTF-16",
         kBomLE + kt::encodeText(usersWithName(text, declared("UTF-16")), "UTF-16LE"), true, text},
        // "Ã©" in Latin-1 is the bytes C3 A9, which UTF-8 would read as "é".
        {"declared ISO-8859-1",
         kt::encodeText(usersWithName("\xC3\x96sten \xC3\x83\xC2\xA9", declared("ISO-8859-1")),
                        "ISO-8859-1"),
         true, "\xC3\x96sten \xC3\x83\xC2\xA9"},
        {"a UTF-8 byte-order mark, then declared ISO-8859-1",
         kBom8 + usersWithName("\xD6sten \xC3\xA9", declared("ISO-8859-1")), true,
         "\xC3\x96sten \xC3\x83\xC2\xA9"},
        {"declared windows-1252, letters at 0x80 to 0x9F",
         kt::encodeText(usersWithName("\xE2\x82\xAC \xC5\xA0\xC3\xA1rka", declared("windows-1252")),
                        "windows-1252"),
         true, "\xE2\x82\xAC \xC5\xA0\xC3\xA1rka"},
        // Three bytes of UTF-8 for each byte of the file: decoded in several steps.
        {"declared windows-1252, a long name of euro signs",
         kt::encodeText(usersWithName(euros, declared("windows-1252")), "windows-1252"), true,
         euros},
        {"references below U+0100", usersWithName("&#xD6;sten Ren&#233;"), true,
         "\xC3\x96sten Ren\xC3\xA9"},
        {"references above U+00FF", usersWithName("&#x161;m1 &#x141;x1 &#x13C; &#x1F3B5;"), true,
         "\xC5\xA1m1 \xC5\x81x1 \xC4\xBC \xF0\x9F\x8E\xB5"},
        {"a reference in a file declared ISO-8859-1",
         usersWithName("&#x161;m1 \xD6", declared("ISO-8859-1")), true, "\xC5\xA1m1 \xC3\x96"},
        {"a reference in UTF-16", kBomLE + kt::encodeText(usersWithName("&#x161;m1"), "UTF-16LE"),
         true, "\xC5\xA1m1"},
        {"raw Latin-1 bytes, nothing declared", usersWithName("\xD6sten Ren\xE9"), true,
         "\xC3\x96sten Ren\xC3\xA9", usersWithName("\xC3\x96sten Ren\xC3\xA9")},
        {"raw Latin-1 bytes beside UTF-8", usersWithName("\xC3\x96sten Ren\xE9"), true,
         "\xC3\x96sten Ren\xC3\xA9", usersWithName("\xC3\x96sten Ren\xC3\xA9")},
        {"an encoding libxml2 does not know", usersWithName("am1", declared("x-no-such-code")),
         false, ""},
        {"labelled UTF-16, written in UTF-8", usersWithName("am1", declared("UTF-16")), false, ""},
        {"UTF-16LE with half a letter after the end",
         kBomLE + kt::encodeText(usersWithName("am1"), "UTF-16LE") + "\x20", true, "am1"},
        {"UTF-16LE with half a surrogate pair", withLoneSurrogate(), false, ""},
    };
}

std::string nameIn(ofxXmlSettings& xml) {
    if (!xml.pushTag("users") || !xml.pushTag("user")) return "<no user element>";
    return xml.getValue("name", "");
}

}  // namespace

TEST(XmlEncoding, EachFileIsReadAsXmllintReadsIt) {
    kt::TempWorkDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());

        dir.write("data/users.xml", c.bytes);
        ofxXmlSettings fromFile;
        ASSERT_EQ(fromFile.loadFile("users.xml"), c.loads) << fromFile.getLoadError();
        ofxXmlSettings fromBuffer;
        ASSERT_EQ(fromBuffer.loadFromBuffer(c.bytes), c.loads) << fromBuffer.getLoadError();
        if (c.loads) {
            EXPECT_EQ(nameIn(fromFile), c.name);
            EXPECT_EQ(nameIn(fromBuffer), c.name);
            EXPECT_EQ(fromFile.getLoadError(), "");
        } else {
            EXPECT_NE(fromFile.getLoadError(), "");
        }

        // The table itself is held to xmllint.
        const std::string lint = dir.path() + "/lint.xml";
        kt::writeFile(lint, c.xmllintBytes.empty() ? c.bytes : c.xmllintBytes);
        EXPECT_EQ(kt::xmllintAccepts(lint), c.loads);
        if (c.loads) {
            EXPECT_EQ(kt::xmllintString(lint, "normalize-space(/users/user/name)"), c.name);
        }
    }
}

// What the kiosk writes, in UTF-8, reads back unchanged, however the file it
// came from was encoded.
TEST(XmlEncoding, AFileReadFromUtf16IsSavedInUtf8AsBefore) {
    kt::TempWorkDir dir;
    const std::string utf8 =
        "<users>\n    <user>\n        <name>\xC5\xA1m1 &amp; co</name>\n"
        "    </user>\n</users>\n";
    dir.write("data/users.xml", kBomLE + kt::encodeText(utf8, "UTF-16LE"));
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("users.xml")) << xml.getLoadError();
    EXPECT_EQ(xml.toString(), utf8);
}

// A file that declares another encoding is held in UTF-8 once read, and so
// is its declaration: printed and read again, its letters stay the same.
TEST(XmlEncoding, ADeclaredEncodingIsUtf8OnceRead) {
    const struct {
        const char* encoding;
        std::string bom;
    } cases[] = {{"ISO-8859-1", ""}, {"windows-1252", ""}, {"UTF-16", kBomLE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string utf8 = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                 "\"?>\n<users><name>\xC3\xA9lise \xC3\x8E</name></users>\n";
        const std::string bytes =
            c.bom +
            kt::encodeText(utf8, std::string(c.encoding) == "UTF-16" ? "UTF-16LE" : c.encoding);
        ASSERT_FALSE(bytes.empty());
        ofxXmlSettings first;
        ASSERT_TRUE(first.loadFromBuffer(bytes)) << first.getLoadError();
        ASSERT_TRUE(first.pushTag("users"));
        EXPECT_EQ(first.getValue("name", ""), "\xC3\xA9lise \xC3\x8E");
        first.popTag();
        const std::string printed = first.toString();
        EXPECT_NE(printed.find("encoding=\"UTF-8\""), std::string::npos) << printed;
        ofxXmlSettings again;
        ASSERT_TRUE(again.loadFromBuffer(printed)) << again.getLoadError();
        ASSERT_TRUE(again.pushTag("users"));
        EXPECT_EQ(again.getValue("name", ""), "\xC3\xA9lise \xC3\x8E");
        EXPECT_EQ(again.toString(), printed);
    }
}

// The reason for a file that is not read names libxml2's finding and its line.
TEST(XmlEncoding, ARefusedFileSaysWhyWithItsLine) {
    kt::TempWorkDir dir;
    dir.write("data/settings.xml",
              "<settings>\n<appToLaunchPath>run path xmlin xmlout 2>&1</appToLaunchPath>\n"
              "</settings>\n");
    ofxXmlSettings xml;
    EXPECT_FALSE(xml.loadFile("settings.xml"));
    EXPECT_EQ(xml.getLoadError().rfind("line 2: ", 0), 0u) << xml.getLoadError();
    EXPECT_EQ(xml.getLoadError().find('\n'), std::string::npos);

    dir.remove("data/settings.xml");
    EXPECT_FALSE(xml.loadFile("settings.xml"));
    EXPECT_EQ(xml.getLoadError(), "") << "no file is no damage";
}
