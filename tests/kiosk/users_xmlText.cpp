// Texts cleaned for XML 1.0 before they are stored: the rules byte by byte,
// the counting of characters, user IDs of letters beyond ASCII, and
// data/users.xml read by an independent XML parser after a client kiosk
// registered a name full of bytes that XML cannot hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "network_support.h"
#include "xmlText.h"

using nt::frame;

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

// Every printable ASCII character.
const std::string kAscii = [] {
    std::string s;
    for (char c = 0x20; c < 0x7F; ++c) s += c;
    return s;
}();

std::string fffd(int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += kFFFD;
    return s;
}

TEST(XmlSafeText, Cases) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text stays", "anna maria 2014-03-07", "anna maria 2014-03-07"},
        {"every printable ASCII byte stays", kAscii, kAscii},
        {"reserved characters are the printer's job", "a<&>b \"c\" 'd'", "a<&>b \"c\" 'd'"},
        {"tab, line feed, carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"other C0 controls are left out", std::string("a\x01\x08\x0B\x0C\x1B\x1F", 7) + "b", "ab"},
        {"a zero byte is left out", std::string("a\0b", 3), "ab"},
        {"DEL and C1 controls stay",
         "a\x7F\xC2\x80\xC2\x9F"
         "b",
         "a\x7F\xC2\x80\xC2\x9F"
         "b"},
        {"two-, three- and four-byte characters stay", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5",
         "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5"},
        {"the last characters of each plane stay", "\xEF\xBF\xBD\xF4\x8F\xBF\xBD\xEE\x80\x80",
         "\xEF\xBF\xBD\xF4\x8F\xBF\xBD\xEE\x80\x80"},
        {"U+FFFE and U+FFFF are left out",
         "a\xEF\xBF\xBE\xEF\xBF\xBF"
         "b",
         "ab"},
        // A byte that is not part of valid UTF-8 is its Latin-1 letter.
        {"a Latin-1 letter", "\xD6sten berg", "\xC3\x96sten berg"},
        {"a Latin-1 letter at the end", "ren\xE9", "ren\xC3\xA9"},
        {"the first and last Latin-1 letters", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"Latin-1 and UTF-8 side by side", "\xE9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"a stray continuation byte without a letter",
         "a\x80"
         "b",
         "a" + kFFFD + "b"},
        {"C1 bytes on their own", "\x85\x9F", fffd(2)},
        {"C0 and C1 leads are letters, their followers too", "\xC0\xAF\xC1\xBF",
         "\xC3\x80\xC2\xAF\xC3\x81\xC2\xBF"},
        {"overlong three-byte form", "\xE0\x80\xAF", "\xC3\xA0" + kFFFD + "\xC2\xAF"},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", "\xC3\xB0" + kFFFD + "\xC2\xBF\xC2\xBF"},
        {"surrogates", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0" + kFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4" + fffd(3)},
        {"F5 to FF are letters", "\xF5\xFE\xFF", "\xC3\xB5\xC3\xBE\xC3\xBF"},
        {"a three-byte sequence cut short",
         "a\xE6\x97"
         "b",
         "a\xC3\xA6" + kFFFD + "b"},
        {"cut short at the end", "ab\xF0\x9F\x8E", "ab\xC3\xB0" + fffd(2)},
        {"cut short before a valid character", "\xC3\xC3\xA9", "\xC3\x83\xC3\xA9"},
        {"invalid bytes and controls together", "x\x01\xFF\x02\x81y", "x\xC3\xBF" + kFFFD + "y"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xmlSafeText(c.in), c.out) << c.what;
        EXPECT_EQ(xmlSafeText(c.out), c.out) << c.what << ": cleaned text is clean";
    }
}

// Every character counts once, a byte that is not part of valid UTF-8 too,
// so a name counts as many characters as the font draws letters for it.
TEST(Utf8Text, LengthAndPrefix) {
    const struct {
        const char* what;
        std::string text;
        size_t length;
        std::string first2;
    } cases[] = {
        {"ASCII", "anna", 4, "an"},
        {"empty", "", 0, ""},
        {"two-byte letters", "\xC3\x96sten", 5, "\xC3\x96s"},
        {"only two-byte letters", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9"},
        {"three- and four-byte characters", "\xE6\x97\xA5\xF0\x9F\x8E\xB5x", 3,
         "\xE6\x97\xA5\xF0\x9F\x8E\xB5"},
        {"a Latin-1 byte is one", "\xD6sten", 5, "\xD6s"},
        {"a Latin-1 byte before UTF-8", "\xE9\xC3\xA9", 2, "\xE9\xC3\xA9"},
        {"a cut sequence is one per byte", "\xE6\x97", 2, "\xE6\x97"},
        {"a cut sequence at the end", "ab\xE6\x97", 4, "ab"},
        {"a lead with a bad follower", "\xC3(", 2, "\xC3("},
        {"overlong form", "\xC0\xAF", 2, "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80", 3, "\xED\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Length(c.text), c.length) << c.what;
        EXPECT_EQ(utf8Prefix(c.text, 2), c.first2) << c.what;
        EXPECT_EQ(utf8Prefix(c.text, 0), "") << c.what;
        EXPECT_EQ(utf8Prefix(c.text, c.length), c.text) << c.what;
        EXPECT_EQ(utf8Prefix(c.text, c.length + 5), c.text) << c.what;
        // Cleaning keeps the characters: each is one character after it.
        EXPECT_EQ(utf8Length(xmlSafeText(c.text)), c.length) << c.what;
    }
}

// "\xC3\x96sten Berg" as START leaves it (only A to Z are lowered): the
// prefix is two letters in three bytes, and the user IDs made from it number,
// save, load and look up like any other.
TEST(UsersNonAscii, TwoLetterPrefixBeyondAsciiNumbersAndIsFound) {
    kt::TempWorkDir dir;
    testApp app;
    app.loadUsers("data/users.xml");  // no file
    const std::string date = "2014-03-07-09-05-02-046";
    const std::string ob =
        "\xC3\x96"
        "b";
    const std::string name = "\xC3\x96sten berg";
    ASSERT_EQ(app.prefixFromName(name), ob);

    std::string userId;
    EXPECT_EQ(app.registerUser(ob, name, date, userId), 0);
    EXPECT_EQ(userId, ob + "1");
    // Prefixes that share Ö's first byte, or Ö itself, count on their own.
    EXPECT_EQ(app.registerUser(app.prefixFromName("\xC3\x96sten"), "x", date, userId), 1);
    EXPECT_EQ(userId, "\xC3\x96s1");
    EXPECT_EQ(app.registerUser(app.prefixFromName("\xC3\xA9lodie bo"), "x", date, userId), 2);
    EXPECT_EQ(userId,
              "\xC3\xA9"
              "b1");
    EXPECT_EQ(app.registerUser(ob, name, date, userId), 3);
    EXPECT_EQ(userId, ob + "2");
    // A kiosk of an older version sends the keyboard's Latin-1 byte: the same
    // letter, so the same numbering.
    EXPECT_EQ(app.registerUser("\xD6"
                               "b",
                               "\xD6sten berg", date, userId),
              4);
    EXPECT_EQ(userId, ob + "3");
    EXPECT_EQ(app.userFullNames[4], name);

    EXPECT_EQ(app.findUserIdByName(ob + "1"), 0);
    EXPECT_EQ(app.findUserIdByName(ob + "2"), 3);
    EXPECT_EQ(app.findUserIdByName("\xC3\x96"
                                   "1"),
              -1);

    app.saveUsers("data/users.xml");
    const std::string file = dir.read("data/users.xml");
    EXPECT_NE(file.find("        <name>\xC3\x96"
                        "b1</name>\n"
                        "        <fullname>\xC3\x96sten berg</fullname>\n"),
              std::string::npos)
        << file;
    testApp loaded;
    loaded.loadUsers("data/users.xml");
    EXPECT_EQ(loaded.userNames, app.userNames);
    EXPECT_EQ(loaded.findUserIdByName(ob + "3"), 4);
    EXPECT_EQ(loaded.nextNumberForPrefix(ob), 4);
}

using kt::haveXmllint;
using kt::xmllintComplaints;

TEST(UsersFileXml, ClientKioskRegistrationWithBadBytesLeavesWellFormedXml) {
    if (!haveXmllint()) GTEST_SKIP() << "xmllint is missing (Debian package libxml2-utils)";
    kt::KioskHarness k;
    k.settings["tcpPort"] = std::to_string(rawnet::freePort());
    k.prepare();
    testApp* app = k.start();
    rawnet::Socket peer;
    ASSERT_TRUE(peer.connect(app->tcpServer.getPort()));
    ASSERT_TRUE(nt::framesUntil(k, [&] { return app->tcpServer.isClientConnected(0); }));

    // Control characters and invalid UTF-8 in every field: the prefix starts
    // with a control character and holds a byte that no UTF-8 text can hold,
    // a Latin-1 letter as a kiosk of an older version sends it.
    const std::string request = std::string(
        "1<&>\x01\xFF<&>an\x02na\x1B \xC0\xAFma\xED\xA0\x80ria\x7F<&>2014\x0C-03\xF8<&>");
    ASSERT_TRUE(peer.sendAll(frame(request)));
    const std::string userId =
        "\xC3\xBF"
        "1";
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("0<&>" + userId + "<&>")) << "the cleaned user ID";

    // The file is written before a registration's reply leaves; should the
    // write come later, it is waited for.
    const std::string path = k.dir.path() + "/data/users.xml";
    ASSERT_TRUE(nt::framesUntil(k, [&] {
        return k.dir.exists("data/users.xml") &&
               k.dir.read("data/users.xml").find("<user>") != std::string::npos;
    })) << "the registration never reached data/users.xml";
    EXPECT_EQ(xmllintComplaints(path), "");

    testApp reloaded;
    reloaded.loadUsers("data/users.xml");
    ASSERT_EQ(reloaded.numUsers, 1);
    EXPECT_EQ(reloaded.userFullNames[0],
              "anna \xC3\x80\xC2\xAFma\xC3\xAD\xC2\xA0" + kFFFD + "ria\x7F");
    EXPECT_EQ(reloaded.userDates[0], "2014-03\xC3\xB8");

    // The user logs in again with the user ID the client was told.
    ASSERT_TRUE(peer.sendAll(frame("0<&>" + userId + "<&><&><&>")));
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("0<&>"));
}

}  // namespace
