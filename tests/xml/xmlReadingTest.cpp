// Reading XML files: how values and attributes are read, which files load,
// and moving between levels.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ofxXmlSettings.h"
#include "testSupport.h"

namespace {

// Writes data/settings.xml with the given body inside <settings> and loads it,
// entering <settings>.
void loadSettings(const kt::TempWorkDir& dir, ofxXmlSettings& xml, const std::string& body) {
    // The file goes under data/ but is loaded by its bare name, as most tests here do. One
    // TempWorkDir serves every case, so each call overwrites the same file.
    dir.write("data/settings.xml", "<settings>" + body + "</settings>\n");
    // An ASSERT inside a void helper returns only from the helper. The calling loop still goes on
    // to its own getValue check, which then fails against the default.
    ASSERT_TRUE(xml.loadFile("settings.xml"));
    ASSERT_TRUE(xml.pushTag("settings"));
}

}  // namespace

// Each case gets a fresh document. A leading number is read and the rest dropped. Text with no
// number gives 0, not the default. The default comes only when the element is missing or its first
// child is not non-blank text.
TEST(XmlReading, IntegerValues) {
    struct Case {
        const char* body;
        int expected;
    };
    // Worked cases: "60fps" gives 60 because reading stops at 'f'. "abc" gives 0, not 1000.
    // "<fps><x>5</x>7</fps>" gives 1000 because the first child is an element. With two fps
    // elements, the first (1) wins.
    const Case cases[] = {
        {"<fps> 60 </fps>", 60},
        {"<fps>\n\t60\n</fps>", 60},
        {"<fps>60fps</fps>", 60},
        {"<fps>abc</fps>", 0},
        {"<fps>true</fps>", 0},
        {"<fps>-1</fps>", -1},
        {"<fps>+7</fps>", 7},
        {"<fps>&#x36;0</fps>", 60},
        {"<fps>1</fps><fps>2</fps>", 1},
        {"<x>5</x><fps>8</fps>", 8},
        // Defaults: missing, no text, or something other than text first.
        {"", 1000},
        {"<fps></fps>", 1000},
        {"<fps/>", 1000},
        {"<fps>  \n\t </fps>", 1000},
        {"<fps><x>5</x>7</fps>", 1000},
        {"<fps><!-- c -->7</fps>", 1000},
        {"<FPS>5</FPS>", 1000},
        {"<x><fps>5</fps></x>", 1000},
    };
    kt::TempWorkDir dir;
    // All cases share one directory, so data/settings.xml is rewritten each pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ofxXmlSettings xml;
        loadSettings(dir, xml, c.body);
        // The default 1000 matches no value a case parses, so any case that returns it shows the
        // element was treated as absent.
        EXPECT_EQ(xml.getValue("fps", 1000), c.expected);
    }
}

// Runs of spaces, tabs and newlines fold to one space and the ends are trimmed. Entity and
// character references are decoded, and element names match case-sensitively.
TEST(XmlReading, TextValues) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // "vorq" is the default. It comes back for empty or blank text, a differently cased name, or a
    // first child that is an element.
    const Case cases[] = {
        {"<cmd>run  path\n   xmlin\t\txmlout</cmd>", "run path xmlin xmlout"},
        {"<cmd>\n  127.0.0.1\n</cmd>", "127.0.0.1"},
        {"<cmd>&amp; &lt;b&gt; &quot;q&quot; &apos;</cmd>", "& <b> \"q\" '"},
        {"<cmd>a &#65;&#x42;</cmd>", "a AB"},
        {"<cmd>first</cmd><cmd>second</cmd>", "first"},
        {"<cmd></cmd>", "vorq"},
        {"<cmd>   </cmd>", "vorq"},
        {"<Cmd>x</Cmd>", "vorq"},
        {"<cmd><b>x</b></cmd>", "vorq"},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ofxXmlSettings xml;
        loadSettings(dir, xml, c.body);
        EXPECT_EQ(xml.getValue("cmd", "vorq"), c.expected);
    }
}

// Real numbers follow the integer rules: exponents are read, trailing junk is dropped, and text
// with no number gives 0.0. Missing or empty elements give the default 5.5.
TEST(XmlReading, RealValues) {
    struct Case {
        const char* body;
        double expected;
    };
    const Case cases[] = {
        {"<OverallMean>0.1234567</OverallMean>", 0.1234567},
        {"<OverallMean>  -2.5e3 </OverallMean>", -2500.0},
        {"<OverallMean>12abc</OverallMean>", 12.0},
        {"<OverallMean>abc</OverallMean>", 0.0},
        {"<OverallMean></OverallMean>", 5.5},
        {"", 5.5},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ofxXmlSettings xml;
        loadSettings(dir, xml, c.body);
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so 0.1234567 parsed from text
        // equals the literal.
        EXPECT_DOUBLE_EQ(xml.getValue("OverallMean", 5.5), c.expected);
    }
}

// The index counts only elements named v, and the <w> between them is skipped. So index 1 is the
// second v, whose value is 2.
TEST(XmlReading, WhichPicksTheNthElementOfThatName) {
    kt::TempWorkDir dir;
    ofxXmlSettings xml;
    loadSettings(dir, xml, "<v>1</v><w>x</w><v>2</v><v></v>");
    EXPECT_EQ(xml.getValue("v", -1, 0), 1);
    EXPECT_EQ(xml.getValue("v", -1, 1), 2);
    // The third v exists but is empty, so it gives the default -1 even though tagExists("v", 2) is
    // true. Indices 3 and -1 name no element.
    EXPECT_EQ(xml.getValue("v", -1, 2), -1);
    EXPECT_EQ(xml.getValue("v", -1, 3), -1);
    EXPECT_EQ(xml.getValue("v", -1, -1), -1);
    EXPECT_TRUE(xml.tagExists("v", 2));
    EXPECT_FALSE(xml.tagExists("v", 3));
    // The empty <v></v> still counts, giving 3.
    EXPECT_EQ(xml.getNumTags("v"), 3);
}

// Attributes parse like element text: an optional sign, a leading space and a reference are
// accepted, and trailing junk is dropped. Unlike element text, a value with no digits ("x", "",
// "-") gives the default -9 rather than 0. Attribute names are case-sensitive.
TEST(XmlReading, IntegerAttributes) {
    struct Case {
        const char* attributes;
        int expected;
    };
    const Case cases[] = {
        {"userID=\"13\"", 13},    {"userID=\"12abc\"", 12},
        {"userID=\" -4\"", -4},   {"userID=\"+5\"", 5},
        {"userID=\"&#x37;\"", 7}, {"userID=\"x\"", -9},
        {"userID=\"\"", -9},      {"userID=\"-\"", -9},
        {"userid=\"13\"", -9},    {"", -9},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        dir.write("data/t.xml", std::string("<tapping ") + c.attributes + "></tapping>");
        ofxXmlSettings xml;
        ASSERT_TRUE(xml.loadFile("t.xml"));
        // At the top level <tapping> is the root element itself, so index 0 finds it without
        // entering any element.
        EXPECT_EQ(xml.getAttribute("tapping", "userID", -9, 0), c.expected);
    }
}

// Lookup is limited to the current level. The index counts every song, including one without the
// attribute.
TEST(XmlReading, AttributeOfTheChosenElement) {
    kt::TempWorkDir dir;
    dir.write("data/t.xml", "<t><song songID=\"3\"/><song/><song songID=\"1\"/></t>");
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("t.xml"));
    // At level 0 only <t> is visible, so no song is found.
    EXPECT_EQ(xml.getAttribute("song", "songID", -1, 0), -1);  // not at this level
    ASSERT_TRUE(xml.pushTag("t"));
    EXPECT_EQ(xml.getAttribute("song", "songID", -1, 0), 3);
    // The second song has no songID, so -1 comes back even though index 1 exists.
    EXPECT_EQ(xml.getAttribute("song", "songID", -1, 1), -1);
    EXPECT_EQ(xml.getAttribute("song", "songID", -1, 2), 1);
    EXPECT_EQ(xml.getAttribute("song", "songID", -1, 3), -1);
}

// Every case first loads and enters a good file, so a failed load must reset both the content and
// the push level.
TEST(XmlReading, FilesThatDoNotLoadLeaveAnEmptyDocument) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"blank", "  \n\t\n"},
        {"unclosed", "<settings><fps>60</fps>"},
        {"mismatched end tag", "<settings><fps>60</fpx></settings>"},
        {"not xml", "fps=60\n"},
        {"bad character reference", "<settings><fps>&#xZZ</fps></settings>"},
        // Not one document: TinyXML alone would take each of these.
        {"declaration only", "<?xml version=\"1.0\"?>\n"},
        {"comment only", "<!-- kiosk 3 -->\n"},
        {"text after the root", "<settings><fps>60</fps></settings>\ntrailing text\n"},
        {"a second root", "<settings><fps>60</fps></settings><settings/>"},
        {"settings second", "<a/><settings><fps>60</fps></settings>"},
        {"declaration after the root", "<settings/><?xml version=\"1.0\"?>"},
        {"markup of no kind", "<1>x</1>"},
        {"a nameless element", "<settings><>60</fps></settings>"},
        {"a nameless end tag", "<settings><fps>60</></settings>"},
        {"NUL byte", std::string("<settings><fps>6\0"
                                 "0</fps></settings>",
                                 35)},
        {"'<' in an attribute", "<settings a=\"<b>\"><fps>60</fps></settings>"},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing first lets the "missing" case have no file left over from the previous pass.
        dir.remove("data/settings.xml");
        if (c.content) dir.write("data/settings.xml", *c.content);
        ofxXmlSettings xml;
        // Loading a good file and entering <settings> sets up state that the failed load below
        // must clear.
        dir.write("data/good.xml", "<settings><fps>60</fps></settings>");
        ASSERT_TRUE(xml.loadFile("good.xml"));
        ASSERT_TRUE(xml.pushTag("settings"));

        // After the refusal, the checks below expect level 0, no settings element, only defaults
        // and an empty printout.
        EXPECT_FALSE(xml.loadFile("settings.xml"));
        EXPECT_EQ(xml.getPushLevel(), 0);
        EXPECT_FALSE(xml.tagExists("settings"));
        EXPECT_EQ(xml.getValue("fps", 1000), 1000);
        EXPECT_EQ(xml.toString(), "");
    }
}

// A directory with the file's name makes loadFile return false.
TEST(XmlReading, AFolderInPlaceOfTheFileDoesNotLoad) {
    kt::TempWorkDir dir;
    dir.mkdir("data/settings.xml");
    ofxXmlSettings xml;
    EXPECT_FALSE(xml.loadFile("settings.xml"));
}

// The root's name does not matter. A BOM, declaration, CR LF line ends and surrounding comments or
// blanks all still give one loadable document.
TEST(XmlReading, WellFormedFilesLoadWhateverTheirRoot) {
    struct Case {
        const char* name;
        const char* content;
        bool hasSettings;
    };
    const Case cases[] = {
        {"other root", "<config><fps>60</fps></config>", false},
        {"declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><fps>60</fps></settings>", true},
        {"byte order mark", "\xEF\xBB\xBF<settings><fps>60</fps></settings>", true},
        {"CR LF lines", "<settings>\r\n  <fps>60</fps>\r\n</settings>\r\n", true},
        {"comment before the root", "<!-- kiosk 3 -->\n<settings><fps>60</fps></settings>", true},
        {"comments and blanks after the root",
         "<settings><fps>60</fps></settings>\n<!-- end -->\n\t \n", true},
        {"markup inside comments and quotes",
         "<!-- <a><b> </x> -->\n<settings q='a>b' r=\"/>\"><fps>60</fps><!-- </settings> "
         "--></settings>",
         true},
    };
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data/settings.xml", c.content);
        ofxXmlSettings xml;
        // This path carries the data/ prefix, and the assertion requires it to load as well as the
        // bare names used elsewhere.
        ASSERT_TRUE(xml.loadFile("data/settings.xml"));
        // In the "other root" case the load succeeds but there is no settings element at the top.
        EXPECT_EQ(xml.tagExists("settings"), c.hasSettings);
        if (c.hasSettings) {
            ASSERT_TRUE(xml.pushTag("settings"));
            EXPECT_EQ(xml.getValue("fps", 1000), 60);
        }
    }
}

TEST(XmlReading, LevelsAndCounts) {
    kt::TempWorkDir dir;
    dir.write("data/users.xml",
              "<users>\n"
              "  <records>2</records>\n"
              "  <user><ID>0</ID><name>am1</name></user>\n"
              "  <user><ID>5</ID><name>am2</name><user><ID>9</ID></user></user>\n"
              "</users>\n");
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFile("users.xml"));
    EXPECT_EQ(xml.getPushLevel(), 0);
    EXPECT_EQ(xml.getNumTags("users"), 1);
    // The user elements sit inside users, and getNumTags counts only direct children of the
    // current level, so level 0 sees none.
    EXPECT_EQ(xml.getNumTags("user"), 0);  // only direct children count
    EXPECT_EQ(xml.getValue("records", -1), -1);

    ASSERT_TRUE(xml.pushTag("users"));
    EXPECT_EQ(xml.getPushLevel(), 1);
    EXPECT_EQ(xml.getNumTags("user"), 2);
    EXPECT_EQ(xml.getValue("records", -1), 2);

    // A failed push moves nothing; the level stays at 1, as checked two lines down.
    EXPECT_FALSE(xml.pushTag("user", 2));  // no third user: nothing moves
    EXPECT_FALSE(xml.pushTag("nobody"));
    EXPECT_EQ(xml.getPushLevel(), 1);

    ASSERT_TRUE(xml.pushTag("user", 1));
    EXPECT_EQ(xml.getPushLevel(), 2);
    EXPECT_EQ(xml.getValue("ID", -1), 5);
    // Inside the second user, its nested user is one direct child.
    EXPECT_EQ(xml.getNumTags("user"), 1);
    ASSERT_TRUE(xml.pushTag("user"));
    EXPECT_EQ(xml.getPushLevel(), 3);
    EXPECT_EQ(xml.getValue("ID", -1), 9);

    // popTag returns the level it lands on.
    EXPECT_EQ(xml.popTag(), 2);
    EXPECT_EQ(xml.getValue("name", ""), "am2");
    EXPECT_EQ(xml.popTag(), 1);
    EXPECT_EQ(xml.popTag(), 0);
    // Popping at level 0 stays at 0 instead of going negative.
    EXPECT_EQ(xml.popTag(), 0);  // the document is the top
    EXPECT_EQ(xml.getPushLevel(), 0);
    // Only one users exists at the top, so index 1 fails.
    EXPECT_FALSE(xml.pushTag("users", 1));
}

// The file and the buffer give identical printouts. The text "x   y" is folded to "x y", the child
// is indented four spaces, and &lt;/&gt; are escaped again.
TEST(XmlReading, BufferAndFileReadAlike) {
    const std::string text = "<a>\n  x   y\n  <b>&lt;1&gt;</b>\n</a>\n";
    kt::TempWorkDir dir;
    dir.write("data/a.xml", text);
    ofxXmlSettings fromFile;
    ofxXmlSettings fromBuffer;
    ASSERT_TRUE(fromFile.loadFile("a.xml"));
    ASSERT_TRUE(fromBuffer.loadFromBuffer(text));
    EXPECT_EQ(fromFile.toString(), fromBuffer.toString());
    EXPECT_EQ(fromBuffer.toString(), "<a>x y\n    <b>&lt;1&gt;</b>\n</a>\n");
    // An unclosed buffer fails and leaves nothing, so toString gives an empty string.
    EXPECT_FALSE(fromBuffer.loadFromBuffer("<a>"));
    EXPECT_EQ(fromBuffer.toString(), "");
}

TEST(XmlReading, NestingDeeperThanTheLimitIsRefusedUnparsed) {
    // 300,000 levels would overflow the stack inside TinyXML's recursive
    // parser; libxml2 refuses what lies deeper than its limit, as xmllint
    // does, before TinyXML sees it.
    const auto nested = [](int depth, const char* tag) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += std::string("<") + tag + ">";
            close += std::string("</") + tag + ">";
        }
        return open + "x" + close + "\n";
    };
    struct Case {
        int depth;
        const char* tag;
        bool loads;
    };
    // Depth 257 loads and 258 is refused, bracketing the limit. 300000 checks that very deep input
    // is refused rather than parsed.
    const Case cases[] = {{257, "a", true}, {258, "a", false}, {300000, "users", false}};
    kt::TempWorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string text = nested(c.depth, c.tag);
        dir.write("data/deep.xml", text);
        ofxXmlSettings fromFile;
        EXPECT_EQ(fromFile.loadFile("deep.xml"), c.loads);
        ofxXmlSettings fromBuffer;
        EXPECT_EQ(fromBuffer.loadFromBuffer(text), c.loads);
        // The outer element exists after loading only when the load succeeded.
        EXPECT_EQ(fromFile.tagExists(c.tag), c.loads);
    }
    // Empty elements close themselves: a long list at one level is shallow.
    std::string flat = "<users>";
    // Each pass adds two self-closing users, giving 2000 siblings only two levels deep.
    for (int i = 0; i < 1000; ++i) flat += "<user/><user a=\"1\" />";
    flat += "</users>";
    ofxXmlSettings xml;
    ASSERT_TRUE(xml.loadFromBuffer(flat));
    ASSERT_TRUE(xml.pushTag("users"));
    EXPECT_EQ(xml.getNumTags("user"), 2000);
}
