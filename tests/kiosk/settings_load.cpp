// Reading "settings.xml": defaults, the two fallback sets, how values are
// read, and the demo settings file that ships in data/.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testApp.h"
#include "testSupport.h"

namespace {

// All 21 settings as plain values, so one comparison shows every field that
// differs.
struct Settings {
    // These initializers are the values the cases expect from a file whose <settings> root holds
    // none of the keys, as in "settings without children". A key the file sets replaces only its
    // own member.
    std::string passToExit = "vorq";
    bool verbose = true;
    bool fullscreen = true;
    int fps = 1000;
    int midiPort = 0;
    int midiChannel = 10;
    int midiNote = 36;
    int midiNote2 = 38;
    int noPlays = 2;
    int minTaps = 1;
    bool randomFiles = true;
    bool tapWithTab = true;
    bool tapWithSpace = true;
    bool canQuit = true;
    int itemDimGUI = 24;
    bool launchScript = true;
    // Both paths start empty, and every case expects them empty unless its file sets them.
    std::string scriptDirectory;
    std::string appToLaunchPath;
    bool isClient = true;
    int tcpPort = 9001;
    std::string ipServer = "127.0.0.1";
};

// Copies each member that loadSettings fills into a Settings so that diff can compare them. A
// field added to the struct must also be copied here; otherwise it keeps its initializer and hides
// whatever the app read.
Settings of(const testApp& a) {
    Settings s;
    s.passToExit = a.passToExit;
    s.verbose = a.verbose;
    s.fullscreen = a.fullscreen;
    s.fps = a.fps;
    s.midiPort = a.midiPort;
    s.midiChannel = a.midiChannel;
    s.midiNote = a.midiNote;
    s.midiNote2 = a.midiNote2;
    s.noPlays = a.noPlays;
    s.minTaps = a.minTaps;
    s.randomFiles = a.randomFiles;
    s.tapWithTab = a.tapWithTab;
    s.tapWithSpace = a.tapWithSpace;
    s.canQuit = a.canQuit;
    s.itemDimGUI = a.itemDimGUI;
    s.launchScript = a.launchScript;
    s.scriptDirectory = a.scriptDirectory;
    s.appToLaunchPath = a.appToLaunchPath;
    s.isClient = a.isClient;
    s.tcpPort = a.tcpPort;
    s.ipServer = a.ipServer;
    return s;
}

// "" when equal, else one line per differing field.
std::string diff(const Settings& want, const Settings& got) {
    // Each field is compared with ==, and its name is printed by stringizing. For example, wanting
    // fps 60 and getting 30 adds the line "  fps: want [60] got [30]". Bools print as 1 or 0 on
    // the default stream.
    std::ostringstream out;
#define KIOSK_CMP(f) \
    if (!(want.f == got.f)) out << "  " #f ": want [" << want.f << "] got [" << got.f << "]\n";
    // Every KIOSK_CMP expands to its own if statement, so all differing fields are reported in
    // struct order rather than only the first. The #undef keeps the macro out of the rest of the
    // file.
    KIOSK_CMP(passToExit) KIOSK_CMP(verbose) KIOSK_CMP(fullscreen) KIOSK_CMP(fps)
    KIOSK_CMP(midiPort) KIOSK_CMP(midiChannel) KIOSK_CMP(midiNote) KIOSK_CMP(midiNote2)
    KIOSK_CMP(noPlays) KIOSK_CMP(minTaps) KIOSK_CMP(randomFiles) KIOSK_CMP(tapWithTab)
    KIOSK_CMP(tapWithSpace) KIOSK_CMP(canQuit) KIOSK_CMP(itemDimGUI) KIOSK_CMP(launchScript)
    KIOSK_CMP(scriptDirectory) KIOSK_CMP(appToLaunchPath) KIOSK_CMP(isClient) KIOSK_CMP(tcpPort)
    KIOSK_CMP(ipServer)
#undef KIOSK_CMP
    return out.str();
}

// This is the set the app ends up with when the file parses but its root is not <settings>. The
// "root with another name" case shows this: the <fps>60 and <verbose>1 there are ignored, and only
// verbose, launchScript and isClient move off their defaults.
Settings quietServer() {
    Settings s;
    s.verbose = false;
    s.launchScript = false;
    s.isClient = false;
    return s;
}

// This is the second fallback set, for a file that is missing, cannot be opened or does not parse
// as one document. It is quietServer with midiNote at 46 and midiNote2 at 38.
Settings noFileSet() {
    Settings s = quietServer();
    s.midiNote = 46;
    s.midiNote2 = 38;
    return s;
}

// Starts from the initializers and applies the case's change, so each case names only the members
// it expects to differ from a <settings> file without keys.
Settings withDefaults(const std::function<void(Settings&)>& change) {
    Settings s;
    change(s);
    return s;
}

// For depth 300 this builds 300 "<a>" tags followed by 300 "</a>" tags, 2100 characters in all.
// The case using it expects the reader to reject that depth and fall back to noFileSet.
std::string nestedElements(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

// Puts a line break on each side of the body so that cases also cover values surrounded by white
// space outside their elements.
std::string inSettings(const std::string& body) { return "<settings>\n" + body + "\n</settings>\n"; }

// How data/settings.xml is laid out for a case; a folder in its place
// cannot be opened as a file.
enum class FileKind { Missing, Directory, Content };

// name feeds SCOPED_TRACE. content is written only when kind is Content.
struct Case {
    const char* name;
    FileKind kind;
    std::string content;
    Settings want;
};

// Cases share one working folder, but loadFrom removes the previous file first, so their order
// does not matter.
std::vector<Case> cases() {
    return {
        {"no file", FileKind::Missing, "", noFileSet()},
        {"a folder in place of the file", FileKind::Directory, "", noFileSet()},
        {"empty file", FileKind::Content, "", noFileSet()},
        {"not well-formed", FileKind::Content, "<settings><fps>60</settings>", noFileSet()},
        {"a bare & in a client's command", FileKind::Content,
         inSettings(
             "<isClient>1</isClient><appToLaunchPath>run xmlin xmlout 2>&1</appToLaunchPath>"),
         noFileSet()},
        {"a DOCTYPE", FileKind::Content, "<!DOCTYPE settings>\n" + inSettings("<fps>60</fps>"),
         noFileSet()},
        {"UTF-16LE with its byte-order mark", FileKind::Content,
         "\xFF\xFE" + kt::encodeText(inSettings("<fps>60</fps><passToExit>&#x161;top</passToExit>"),
                                     "UTF-16LE"),
         withDefaults([](Settings& s) {
             // The file is UTF-16LE with a byte-order mark, yet the expected passToExit is held as
             // UTF-8 bytes. The reader must therefore convert the file's text to UTF-8 and also
             // decode the character reference.
             s.fps = 60;
             s.passToExit = "\xC5\xA1top";
         })},
        // Not one well-formed document: read as no loadable file.
        {"text after the settings", FileKind::Content, inSettings("<fps>60</fps>") + "fps=30\n",
         noFileSet()},
        {"a second root after the settings", FileKind::Content,
         inSettings("<fps>60</fps>") + "<settings><fps>30</fps></settings>\n", noFileSet()},
        {"a declaration only", FileKind::Content, "<?xml version=\"1.0\"?>\n", noFileSet()},
        {"a comment only", FileKind::Content, "<!-- <settings><fps>60</fps></settings> -->\n",
         noFileSet()},
        {"nested deeper than any kiosk file", FileKind::Content,
         inSettings(nestedElements(300) + "<fps>60</fps>"), noFileSet()},
        {"comments after the settings are fine", FileKind::Content,
         inSettings("<fps>60</fps>") + "<!-- end -->\n",
         withDefaults([](Settings& s) { s.fps = 60; })},
        {"root with another name", FileKind::Content,
         "<config><fps>60</fps><verbose>1</verbose></config>", quietServer()},
        {"settings without children", FileKind::Content, "<settings></settings>", Settings()},
        {"self-closed settings", FileKind::Content,
         "<?xml version=\"1.0\"?>\n<!-- demo -->\n<settings/>", Settings()},
        {"fps abc reads 0", FileKind::Content, inSettings("<fps>abc</fps>"),
         withDefaults([](Settings& s) { s.fps = 0; })},
        {"fps empty takes the default", FileKind::Content, inSettings("<fps></fps>"), Settings()},
        {"fps blanks only take the default", FileKind::Content, inSettings("<fps>  \n\t </fps>"),
         Settings()},
        {"fps 60 among blanks and line breaks", FileKind::Content,
         inSettings("<fps>\n   60  \n</fps>"), withDefaults([](Settings& s) { s.fps = 60; })},
        {"fps 60fps", FileKind::Content, inSettings("<fps>60fps</fps>"),
         withDefaults([](Settings& s) { s.fps = 60; })},
        {"fps with a comment first takes the default", FileKind::Content,
         inSettings("<fps><!-- sixty -->60</fps>"), Settings()},
        {"two fps elements: the first counts", FileKind::Content,
         inSettings("<fps>30</fps><fps>60</fps>"), withDefaults([](Settings& s) { s.fps = 30; })},
        {"FPS in capitals is another key", FileKind::Content,
         inSettings("<FPS>60</FPS><Verbose>0</Verbose>"), Settings()},
        {"flags true and yes are off", FileKind::Content,
         inSettings("<verbose>true</verbose><fullscreen>yes</fullscreen>"),
         withDefaults([](Settings& s) {
             // Flags are read as numbers, so words such as "true" and "yes" read as 0, which is
             // off. The next case shows that any nonzero number, even -1, is on.
             s.verbose = false;
             s.fullscreen = false;
         })},
        {"flags 2 and -1 are on, 0 is off", FileKind::Content,
         inSettings("<verbose>2</verbose><fullscreen>-1</fullscreen><isClient>0</isClient>"),
         withDefaults([](Settings& s) { s.isClient = false; })},
        {"empty exit code keeps vorq", FileKind::Content, inSettings("<passToExit></passToExit>"),
         Settings()},
        {"blank exit code keeps vorq", FileKind::Content,
         inSettings("<passToExit>   </passToExit>"), Settings()},
        {"command white space condensed", FileKind::Content,
         inSettings("<appToLaunchPath>  run  path/x.sh\n\txmlin   xmlout </appToLaunchPath>"),
         withDefaults([](Settings& s) { s.appToLaunchPath = "run path/x.sh xmlin xmlout"; })},
        {"address between line breaks", FileKind::Content,
         inSettings("<ipServer>\n  10.0.0.7\n</ipServer>"),
         withDefaults([](Settings& s) { s.ipServer = "10.0.0.7"; })},
        {"entities decoded", FileKind::Content, inSettings("<passToExit>a&amp;b&lt;</passToExit>"),
         withDefaults([](Settings& s) { s.passToExit = "a&b<"; })},
        {"values are not range-checked", FileKind::Content,
         inSettings("<tcpPort>-5</tcpPort><fps>-1</fps><midiNote>300</midiNote>"),
         withDefaults([](Settings& s) {
             // Out-of-range values such as a negative port or a MIDI note above 127 reach their
             // members exactly as written.
             s.tcpPort = -5;
             s.fps = -1;
             s.midiNote = 300;
         })},
        {"keys outside settings are not read", FileKind::Content,
         "<settings><fps>50</fps><other><noPlays>9</noPlays></other></settings>",
         withDefaults([](Settings& s) { s.fps = 50; })},
    };
}

// Every key set to a value of its own, none equal to a default, so a key read
// into the wrong member or under a misspelt name shows.
const char* kEveryKey = R"(<settings>
    <passToExit>quit9</passToExit>
    <verbose>0</verbose>
    <fullscreen>0</fullscreen>
    <fps>61</fps>
    <midiPort>3</midiPort>
    <midiChannel>4</midiChannel>
    <midiNote>40</midiNote>
    <midiNote2>41</midiNote2>
    <noPlays>5</noPlays>
    <minTaps>6</minTaps>
    <randomFiles>0</randomFiles>
    <tapWithTab>0</tapWithTab>
    <tapWithSpace>0</tapWithSpace>
    <canQuit>0</canQuit>
    <itemDimGUI>30</itemDimGUI>
    <launchScript>0</launchScript>
    <scriptDirectory>/opt/analysis</scriptDirectory>
    <appToLaunchPath>path/run xmlin xmlout</appToLaunchPath>
    <isClient>0</isClient>
    <tcpPort>9100</tcpPort>
    <ipServer>192.168.1.20</ipServer>
</settings>
)";

// Mirrors kEveryKey member by member. Because no value equals an initializer, a key that is never
// read, or is read into another member, leaves a difference that diff reports.
Settings everyKey() {
    Settings s;
    s.passToExit = "quit9";
    s.verbose = false;
    s.fullscreen = false;
    s.fps = 61;
    s.midiPort = 3;
    s.midiChannel = 4;
    s.midiNote = 40;
    s.midiNote2 = 41;
    s.noPlays = 5;
    s.minTaps = 6;
    s.randomFiles = false;
    s.tapWithTab = false;
    s.tapWithSpace = false;
    s.canQuit = false;
    s.itemDimGUI = 30;
    s.launchScript = false;
    s.scriptDirectory = "/opt/analysis";
    s.appToLaunchPath = "path/run xmlin xmlout";
    s.isClient = false;
    s.tcpPort = 9100;
    s.ipServer = "192.168.1.20";
    return s;
}

// The earlier file, or the folder standing in for it, is removed first, and a new testApp is built
// for every call, so no member carries over from a previous case. loadSettings gets only the bare
// name, and the tests expect it to look in data/.
Settings loadFrom(const kt::TempWorkDir& dir, FileKind kind, const std::string& content) {
    dir.remove("data/settings.xml");
    if (kind == FileKind::Directory) dir.mkdir("data/settings.xml");
    if (kind == FileKind::Content) dir.write("data/settings.xml", content);
    auto app = std::make_unique<testApp>();
    app->loadSettings("settings.xml");
    return of(*app);
}

}  // namespace

// An empty diff means all 21 members match. SCOPED_TRACE names the case when one does not.
TEST(Settings, CasesOfTheFile) {
    kt::TempWorkDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diff(c.want, loadFrom(dir, c.kind, c.content)), "");
    }
}

// Uses one file that sets all 21 keys at once, so a key mapped to the wrong member shows up as two
// differences.
TEST(Settings, EveryKeyReachesItsOwnMember) {
    kt::TempWorkDir dir;
    EXPECT_EQ(diff(everyKey(), loadFrom(dir, FileKind::Content, kEveryKey)), "");
}

TEST(Settings, TheFileIsReadFromTheDataFolderOnly) {
    // A settings.xml beside data/ (in the working folder) is not the kiosk's.
    kt::TempWorkDir dir;
    // The file sits in the working folder itself rather than in data/, so the loader finds no file
    // and must give the no-file set.
    dir.write("settings.xml", inSettings("<fps>60</fps>"));
    auto app = std::make_unique<testApp>();
    app->loadSettings("settings.xml");
    EXPECT_EQ(diff(noFileSet(), of(*app)), "");
}

TEST(Settings, DemoSettingsFileLoadsAsWritten) {
    // The shipped file must parse and hold a <settings> element: a typo there
    // would silently give the fallback set (no analysis, full screen).
    kt::TempWorkDir dir;
    // KIOSK_SOURCE_DIR points at the source tree, so this checks the shipped file as it is, copied
    // into the temporary data/ folder.
    dir.write("data/settings.xml", kt::readFile(std::string(KIOSK_SOURCE_DIR) + "/data/settings.xml"));
    auto app = std::make_unique<testApp>();
    app->loadSettings("settings.xml");
    EXPECT_EQ(app->passToExit, "vorq");
    EXPECT_FALSE(app->isClient);
    // launchScript is on here but off in both fallback sets, so a shipped file that failed to
    // parse would fail at this line. The command must keep its xmlin and xmlout words.
    EXPECT_TRUE(app->launchScript);
    EXPECT_NE(app->appToLaunchPath.find("tap-analysis"), std::string::npos) << app->appToLaunchPath;
    EXPECT_NE(app->appToLaunchPath.find("xmlin"), std::string::npos);
    EXPECT_NE(app->appToLaunchPath.find("xmlout"), std::string::npos);
    EXPECT_EQ(app->itemDimGUI, 24);
}
