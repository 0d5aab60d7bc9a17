// Texts cleaned for XML 1.0 before they are stored: the rules byte by byte,
// and data/users.xml read by an independent XML parser after a client kiosk
// registered a name full of bytes that XML cannot hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "network_support.h"
#include "xmlText.h"

using nt::frame;

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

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
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a" + kFFFD + "b"},
        {"each stray byte counts", "\x80\xBF", fffd(2)},
        {"C0 and C1 never lead", "\xC0\xAF\xC1\xBF", fffd(4)},
        {"overlong three-byte form", "\xE0\x80\xAF", fffd(3)},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", fffd(4)},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", fffd(6)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
        {"F5 to FF never lead", "\xF5\xFE\xFF", fffd(3)},
        {"a sequence cut short is one U+FFFD",
         "a\xE6\x97"
         "b",
         "a" + kFFFD + "b"},
        {"cut short at the end", "ab\xF0\x9F\x8E", "ab" + kFFFD},
        {"cut short before a valid character", "\xC3\xC3\xA9", kFFFD + "\xC3\xA9"},
        {"invalid bytes and controls together", "x\x01\xFF\x02y", "x" + kFFFD + "y"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xmlSafeText(c.in), c.out) << c.what;
}

bool haveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// xmllint's verdict: empty when the file is well-formed XML 1.0 in UTF-8.
std::string xmllintComplaints(const std::string& path) {
    std::string out;
    if (FILE* p = popen(("xmllint --noout '" + path + "' 2>&1; echo \"status $?\"").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out == "status 0\n" ? std::string() : out;
}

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
    // with a control character and holds a byte that no UTF-8 text can hold.
    const std::string request = std::string(
        "1<&>\x01\xFF<&>an\x02na\x1B \xC0\xAFma\xED\xA0\x80ria\x7F<&>2014\x0C-03\xF8<&>");
    ASSERT_TRUE(peer.sendAll(frame(request)));
    const std::string userId = kFFFD + "1";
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
    EXPECT_EQ(reloaded.userFullNames[0], "anna " + fffd(2) + "ma" + fffd(3) + "ria\x7F");
    EXPECT_EQ(reloaded.userDates[0], "2014-03" + kFFFD);

    // The user logs in again with the user ID the client was told.
    ASSERT_TRUE(peer.sendAll(frame("0<&>" + userId + "<&><&><&>")));
    EXPECT_EQ(nt::pumpForReply(k, peer), frame("0<&>"));
}

}  // namespace
