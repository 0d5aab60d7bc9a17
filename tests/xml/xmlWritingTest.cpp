// Writing XML documents: the exact bytes of the kiosk's files (tapping, users,
// scores), escaping, the element operations and the atomic save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ofxXmlSettings.h"
#include "testSupport.h"

namespace {

// The calls of the kiosk's tapping writer for one participant after the first
// song of five.
void writeTappingExample(ofxXmlSettings& xml) {
    // addTag and addAttribute run while still at the root, where `tapping` is found by name and
    // index 0, before pushTag moves the level inside it.
    xml.addTag("tapping");
    xml.addAttribute("tapping", "userID", 13, 0);
    xml.addAttribute("tapping", "currentSound", 0, 0);
    xml.pushTag("tapping");
    xml.setValue("songIndexes", "3 0 4 1 2 ");
    // addTag returns the new element's index among its same-named siblings (0 here, the first
    // song), and the same index picks that song for both attributes and for pushTag.
    const int i = xml.addTag("song");
    xml.addAttribute("song", "songID", 3, i);
    xml.addAttribute("song", "tryNo", 2, i);
    xml.pushTag("song", i);
    xml.setValue("fileName", "sounds/song3.wav");
    xml.setValue("transcription", "1200 1730 2240 ");
    // An empty string still writes the element, as an open and close tag with nothing between
    // them.
    xml.setValue("transcription2", "");
    // Two pops undo the two pushes; the test checks that the push level is back to 0.
    xml.popTag();
    xml.popTag();
}

// Four spaces per nesting level, one element per line, attributes in the order they were added and
// a newline after the closing root tag.
const char* const kTappingExample =
    "<tapping userID=\"13\" currentSound=\"0\">\n"
    "    <songIndexes>3 0 4 1 2 </songIndexes>\n"
    "    <song songID=\"3\" tryNo=\"2\">\n"
    "        <fileName>sounds/song3.wav</fileName>\n"
    "        <transcription>1200 1730 2240 </transcription>\n"
    "        <transcription2></transcription2>\n"
    "    </song>\n"
    "</tapping>\n";

}  // namespace

TEST(XmlWriting, TappingFileIsByteExactAndReadsBack) {
    kt::TempWorkDir dir;
    {
        ofxXmlSettings xml;
        writeTappingExample(xml);
        // A level of 0 shows that the example's pushes and pops balance.
        EXPECT_EQ(xml.getPushLevel(), 0);
        EXPECT_EQ(xml.toString(), kTappingExample);
        // An empty text reads as no text, as it will once the file is read back.
        xml.pushTag("tapping");
        xml.pushTag("song");
        EXPECT_EQ(xml.getValue("transcription2", "none"), "none");
        EXPECT_EQ(xml.getValue("transcription", ""), "1200 1730 2240 ");
        xml.popTag();
        xml.popTag();
        ASSERT_TRUE(xml.saveFile("data/ab3.xml"));
    }
    // The writer has been destroyed by now, so the check sees only what saveFile put on disk.
    EXPECT_EQ(dir.read("data/ab3.xml"), kTappingExample);

    // The kiosk's reader: attributes, the song count and the condensed texts.
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("data/ab3.xml"));
    // -1 works as the default because every value written is 0 or more, so a missing attribute
    // would fail the check.
    EXPECT_EQ(xml.getAttribute("tapping", "userID", -1, 0), 13);
    EXPECT_EQ(xml.getAttribute("tapping", "currentSound", -1, 0), 0);
    ASSERT_TRUE(xml.pushTag("tapping"));
    EXPECT_EQ(xml.getNumTags("song"), 1);
    EXPECT_EQ(xml.getAttribute("song", "songID", -1, 0), 3);
    EXPECT_EQ(xml.getAttribute("song", "tryNo", -1, 0), 2);
    ASSERT_TRUE(xml.pushTag("song", 0));
    EXPECT_EQ(xml.getValue("fileName", ""), "sounds/song3.wav");
    EXPECT_EQ(xml.getValue("transcription", ""), "1200 1730 2240");
    EXPECT_EQ(xml.getValue("transcription2", "none"), "none");
    // popTag returns the level it leaves the reader at: 1 inside tapping, then 0 at the root.
    EXPECT_EQ(xml.popTag(), 1);
    EXPECT_EQ(xml.popTag(), 0);
}

TEST(XmlWriting, SeveralSongsEachGetTheirOwnAttributes) {
    ofxXmlSettings xml;
    xml.addTag("tapping");
    xml.pushTag("tapping");
    for (int i = 0; i < 3; ++i) {
        // Each new song is appended, so its index counts up 0, 1, 2, and addAttribute returns the
        // index of the element it changed.
        ASSERT_EQ(xml.addTag("song"), i);
        EXPECT_EQ(xml.addAttribute("song", "songID", 10 + i, i), i);
        // -i writes tryNo values 0, -1 and -2, so a negative integer must print with its sign.
        xml.addAttribute("song", "tryNo", -i, i);
        xml.pushTag("song", i);
        xml.setValue("transcription", std::to_string(i) + " ");
        xml.popTag();
    }
    xml.popTag();
    EXPECT_EQ(xml.toString(),
              "<tapping>\n"
              "    <song songID=\"10\" tryNo=\"0\">\n"
              "        <transcription>0 </transcription>\n"
              "    </song>\n"
              "    <song songID=\"11\" tryNo=\"-1\">\n"
              "        <transcription>1 </transcription>\n"
              "    </song>\n"
              "    <song songID=\"12\" tryNo=\"-2\">\n"
              "        <transcription>2 </transcription>\n"
              "    </song>\n"
              "</tapping>\n");
}

TEST(XmlWriting, UsersFileNestingAndReadBack) {
    struct User {
        int id;
        const char* name;
        const char* fullname;
        const char* date;
    };
    const User users[] = {{0, "am1", "anna maria", "2024-05-01-10-00-00-123"},
                          {1, "jo1", "joana", "2024-05-01-10-05-30-007"}};
    kt::TempWorkDir dir;
    {
        ofxXmlSettings xml;
        xml.addTag("users");
        xml.pushTag("users");
        // records and maxID are set before the loop, so they print ahead of the user elements.
        xml.setValue("records", 2);
        xml.setValue("maxID", 1);
        for (int i = 0; i < 2; ++i) {
            xml.addTag("user");
            // Index i picks the user just appended, since the i-th addTag made the i-th user.
            xml.pushTag("user", i);
            xml.setValue("ID", users[i].id);
            xml.setValue("name", users[i].name);
            xml.setValue("fullname", users[i].fullname);
            xml.setValue("date", users[i].date);
            xml.popTag();
        }
        xml.popTag();
        ASSERT_TRUE(xml.saveFile("data/users.xml"));
    }
    EXPECT_EQ(dir.read("data/users.xml"),
              "<users>\n"
              "    <records>2</records>\n"
              "    <maxID>1</maxID>\n"
              "    <user>\n"
              "        <ID>0</ID>\n"
              "        <name>am1</name>\n"
              "        <fullname>anna maria</fullname>\n"
              "        <date>2024-05-01-10-00-00-123</date>\n"
              "    </user>\n"
              "    <user>\n"
              "        <ID>1</ID>\n"
              "        <name>jo1</name>\n"
              "        <fullname>joana</fullname>\n"
              "        <date>2024-05-01-10-05-30-007</date>\n"
              "    </user>\n"
              "</users>\n");

    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("data/users.xml"));
    ASSERT_TRUE(xml.pushTag("users"));
    // An assert here keeps the loop from pushing into a user that is not there.
    ASSERT_EQ(xml.getNumTags("user"), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(xml.pushTag("user", i));
        // A default of -1 differs from both IDs 0 and 1, so a missing ID cannot pass.
        EXPECT_EQ(xml.getValue("ID", -1), users[i].id);
        EXPECT_EQ(xml.getValue("name", ""), users[i].name);
        EXPECT_EQ(xml.getValue("fullname", ""), users[i].fullname);
        EXPECT_EQ(xml.getValue("date", ""), users[i].date);
        xml.popTag();
    }
}

TEST(XmlWriting, ScoresFileWritesRealsThroughTheNumberFormat) {
    struct Row {
        int id;
        const char* name;
        float score;
        int noTapped;
        const char* scoreText;
    };
    // The expected score text is written out literally because the number format decides it, not
    // std::to_string: for example, 2000000 prints as "2e+006".
    const Row rows[] = {{4, "ab3", 2000000.0f, 5, "2e+006"},
                        {0, "am1", 0.8571f, 3, "0.8571"},
                        {7, "xy1", -0.555f, 1, "-0.555"}};
    kt::TempWorkDir dir;
    ofxXmlSettings xml;
    xml.addTag("scores");
    xml.pushTag("scores");
    std::string expected = "<scores>\n";
    for (int i = 0; i < 3; ++i) {
        xml.addTag("user");
        xml.pushTag("user", i);
        xml.setValue("id", rows[i].id);
        xml.setValue("name", rows[i].name);
        // The float is widened to double, yet the text is still "0.8571" and not the widened
        // float's longer digits.
        xml.setValue("score", static_cast<double>(rows[i].score));
        xml.setValue("noTapped", rows[i].noTapped);
        xml.popTag();
        expected += "    <user>\n        <id>" + std::to_string(rows[i].id) +
                    "</id>\n        <name>" + rows[i].name + "</name>\n        <score>" +
                    rows[i].scoreText + "</score>\n        <noTapped>" +
                    std::to_string(rows[i].noTapped) + "</noTapped>\n    </user>\n";
    }
    xml.popTag();
    expected += "</scores>\n";
    ASSERT_TRUE(xml.saveFile("scores.xml"));
    EXPECT_EQ(dir.read("data/scores.xml"), expected);

    ofxXmlSettings back;
    ASSERT_TRUE(back.loadFile("data/scores.xml"));
    back.pushTag("scores");
    back.pushTag("user", 1);
    // Narrowing back to float and comparing within a few ULPs allows for the rounding between
    // 0.8571f, its text and the double read back.
    EXPECT_FLOAT_EQ(static_cast<float>(back.getValue("score", 0.0)), 0.8571f);
}

// A parent with no children prints its open and close tags on one line, with no blank line between
// them.
TEST(XmlWriting, EmptyParentPrintsBothTagsOnOneLine) {
    ofxXmlSettings xml;
    xml.addTag("scores");
    EXPECT_EQ(xml.toString(), "<scores></scores>\n");
}

TEST(XmlWriting, SpecialAndControlCharactersAreEscapedAndRoundTrip) {
    struct Case {
        std::string text;
        std::string printed;
        bool readsBack;
    };
    // A control character other than tab, CR and LF is printed as its
    // reference, but XML 1.0 allows that reference nowhere: the file is not
    // well-formed and does not read back. The kiosk cleans every text it
    // stores of such characters before they get here.
    const Case cases[] = {
        {"a<&>b", "a&lt;&amp;&gt;b", true},
        {"say \"hi\" 'x'", "say &quot;hi&quot; &apos;x&apos;", true},
        {"tab\there", "tab&#x09;here", true},
        {std::string("ctl\x01x"), "ctl&#x01;x", false},
        {"&#x41; &amp;", "&amp;#x41; &amp;amp;", true},
        {"caf\xc3\xa9", "caf\xc3\xa9", true},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        ofxXmlSettings xml;
        xml.addTag("user");
        xml.pushTag("user");
        xml.setValue("fullname", c.text);
        xml.popTag();
        ASSERT_TRUE(xml.saveFile("users.xml"));
        EXPECT_EQ(dir.read("data/users.xml"),
                  "<user>\n    <fullname>" + c.printed + "</fullname>\n</user>\n");

        ofxXmlSettings back;
        // For the control-character case the load itself fails, and so `back` holds no user.
        ASSERT_EQ(back.loadFile("users.xml"), c.readsBack);
        back.pushTag("user");
        // After a failed load, pushTag finds nothing, so getValue returns its default "missing".
        EXPECT_EQ(back.getValue("fullname", "missing"), c.readsBack ? c.text : "missing");
    }
}

TEST(XmlWriting, SetValueReplacesTheChosenElementOrAppendsAtTheEnd) {
    ofxXmlSettings xml;
    // addValue always appends and returns the index among elements of the same name: v gets 0,
    // then v gets 1, then w gets 0.
    EXPECT_EQ(xml.addValue("v", "a"), 0);
    EXPECT_EQ(xml.addValue("v", 7), 1);
    EXPECT_EQ(xml.addValue("w", "x"), 0);
    EXPECT_EQ(xml.setValue("v", "b", 1), 1);  // second v replaced in place
    EXPECT_EQ(xml.setValue("v", "c"), 0);     // first v
    // Only two v elements exist, so index 5 adds a third one at the very end, after w, and returns
    // its index 2.
    EXPECT_EQ(xml.setValue("v", -12, 5), 2);  // no sixth v: a new one at the end
    EXPECT_EQ(xml.setValue("n", 1e-5), 0);    // reals through the number format
    EXPECT_EQ(xml.toString(),
              "<v>c</v>\n"
              "<v>b</v>\n"
              "<w>x</w>\n"
              "<v>-12</v>\n"
              "<n>1e-005</n>\n");
    // Elements are counted by name across the whole level, including the v that is not next to the
    // others.
    EXPECT_EQ(xml.getNumTags("v"), 3);
}

TEST(XmlWriting, AttributesKeepTheOrderAddedAndTargetTheChosenElement) {
    ofxXmlSettings xml;
    xml.addTag("song");
    xml.addTag("song");
    EXPECT_EQ(xml.addAttribute("song", "b", 1, 1), 1);
    EXPECT_EQ(xml.addAttribute("song", "a", 2, 1), 1);
    EXPECT_EQ(xml.addAttribute("song", "b", -3, 1), 1);  // updated where it stands
    EXPECT_EQ(xml.addAttribute("song", "a", 9, 2), -1);  // no third song
    // An unknown tag name also gives -1.
    EXPECT_EQ(xml.addAttribute("none", "a", 9, 0), -1);
    // The first song is left untouched, and b stays ahead of a even after its value was updated.
    EXPECT_EQ(xml.toString(), "<song></song>\n<song b=\"-3\" a=\"2\"></song>\n");
}

TEST(XmlWriting, SaveReplacesTheOldFileWhole) {
    kt::TempWorkDir dir;
    // The old content is longer than the new file, so any leftover bytes from it would show up
    // after kTappingExample.
    dir.write("data/ab3.xml", std::string(5000, 'x'));
    ofxXmlSettings xml;
    writeTappingExample(xml);
    ASSERT_TRUE(xml.saveFile("ab3.xml"));
    EXPECT_EQ(dir.read("data/ab3.xml"), kTappingExample);
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/data")) {
        EXPECT_EQ(e.path().filename().string(), "ab3.xml");
        ++entries;
    }
    // The count keeps an empty folder from passing the loop without checking anything.
    EXPECT_EQ(entries, 1);
}

TEST(XmlWriting, SaveIntoAMissingFolderFailsAndCreatesNothing) {
    kt::TempWorkDir dir;
    ofxXmlSettings xml;
    writeTappingExample(xml);
    EXPECT_FALSE(xml.saveFile("missing/ab3.xml"));
    // A failed save does not create the missing subfolder.
    EXPECT_FALSE(dir.exists("data/missing"));

    dir.remove("data");
    // With the data directory itself removed, even the plain path fails, and data is not
    // recreated.
    EXPECT_FALSE(xml.saveFile("data/ab3.xml"));
    EXPECT_FALSE(dir.exists("data"));
}
