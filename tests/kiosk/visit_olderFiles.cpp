// Whole visits on a headless server kiosk with files that people really
// make: songs whose file names hold a control byte (the tapping file that
// names them must read back at the next visit), and a user table and
// tapping files written by the kiosk's first version (raw Latin-1 bytes,
// files named after the user ID in those bytes, Öb1 beside öb1). Each
// participant who types their own user ID reaches their own run.
#include <filesystem>

#include "runs_helpers.h"
#include "visit_steps.h"

namespace {

using kt::enabledScreen;

// Ö and ö as the first version wrote them, and as the keyboard gives them.
const std::string kLatin1Oe = "\xD6", kLatin1oe = "\xF6";

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(VisitOlderFiles, SongNamesWithAControlByteAndTheRunResumesAtTheNextVisit) {
    kt::KioskHarness h;
    const int songMs = 1000;
    // Every song's name holds 0x01, so whichever comes first has one.
    kt::writeSongs(h.dir.path() + "/data/sounds", 3, songMs);
    for (int i = 0; i < 3; ++i) {
        const std::string folder = h.dir.path() + "/data/sounds/";
        std::filesystem::rename(folder + "song" + std::to_string(i) + ".wav",
                                folder + "song\x01" + std::to_string(i) + ".wav");
    }
    h.prepare(0);
    testApp* app = h.start();
    kt::Visit v{h, app, songMs};

    v.logInNew("anna maria");
    v.startFromInstructions();
    ASSERT_EQ(enabledScreen(app), "tapping");
    v.tapCurrentSong(3);
    v.next();
    h.click(app->guiTapping, "QUIT");  // leaves on the second song, untapped
    h.frame();
    ASSERT_EQ(enabledScreen(app), "thanks");
    v.finish();

    const std::string file = h.dir.read("data/am1.xml");
    EXPECT_EQ(count(file, "<song "), 1u) << file;
    EXPECT_EQ(count(file, "\xEF\xBF\xBD"), 1u) << "the control byte's stand-in: " << file;
    EXPECT_EQ(file.find("&#x"), std::string::npos) << file;
    if (kt::haveXmllint()) {
        EXPECT_EQ(kt::xmllintComplaints(h.dir.path() + "/data/am1.xml"), "");
    }

    testing::internal::CaptureStderr();
    v.logInReturning("am1");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(enabledScreen(app), "tapping");
    EXPECT_EQ(app->tapping.currentSong, 1) << "resumes at the second song";
    EXPECT_EQ(h.label(app->guiTapping, "SONG ID"), "SONG ID: 2");
    EXPECT_EQ(app->tapping.songs[0].transcription.size(), 3u);
    EXPECT_TRUE(kt::namesStartingWith(h.dir.path() + "/data", "am1.xml.").empty());
    EXPECT_EQ(log.find("before this participant's run"), std::string::npos) << log;
}

// users.xml and tapping files of the kiosk's first version, in raw Latin-1
// bytes, songs named with that platform's backslash: Öb1 (0, "Östen Berg") has song 1 done, öb1 (1,
// "östen berg") songs 1 and 2 and a result file. ëd1 (2) came later, registered by this version:
// its entry and its file are in UTF-8.
struct OlderFiles {
    static std::string song(int id, const std::string& taps) {
        return "    <song songID=\"" + std::to_string(id) +
               "\" tryNo=\"1\">\n"
               "        <fileName>sounds\\song" +
               std::to_string(id) +
               ".wav</fileName>\n"
               "        <transcription>" +
               taps +
               "</transcription>\n"
               "        <transcription2></transcription2>\n"
               "    </song>\n";
    }
    static void write(kt::TempWorkDir& dir) {
        dir.write("data/users.xml",
                  "<users>\n    <records>2</records>\n    <maxID>1</maxID>\n"
                  "    <user>\n        <ID>0</ID>\n        <name>" +
                      kLatin1Oe +
                      "b1</name>\n        <fullname>\xD6sten Berg</fullname>\n"
                      "        <date>2013-05-02-10-00-00-000</date>\n    </user>\n"
                      "    <user>\n        <ID>1</ID>\n        <name>" +
                      kLatin1oe +
                      "b1</name>\n        <fullname>\xF6sten berg</fullname>\n"
                      "        <date>2013-05-03-10-00-00-000</date>\n    </user>\n"
                      "    <user>\n        <ID>2</ID>\n        <name>\xC3\xAB"
                      "d1</name>\n        <fullname>\xC3\xAB"
                      "dith</fullname>\n"
                      "        <date>2016-05-03-10-00-00-000</date>\n    </user>\n</users>\n");
        // Registered by this version, in small letters, in UTF-8.
        dir.write(
            "data/\xC3\xAB"
            "d1.xml",
            "<tapping userID=\"2\" currentSound=\"0\">\n    <songIndexes>0 1 2 </songIndexes>\n" +
                song(0, "600 ") + "</tapping>\n");
        dir.write(
            "data/" + kLatin1Oe + "b1.xml",
            "<tapping userID=\"0\" currentSound=\"0\">\n    <songIndexes>0 1 2 </songIndexes>\n" +
                song(0, "100 200 ") + "</tapping>\n");
        dir.write(
            "data/" + kLatin1oe + "b1.xml",
            "<tapping userID=\"1\" currentSound=\"1\">\n    <songIndexes>0 1 2 </songIndexes>\n" +
                song(0, "300 ") + song(1, "400 500 ") + "</tapping>\n");
        dir.write("data/" + kLatin1oe + "b1out.xml",
                  "<results><OverallMean>0.5</OverallMean></results>\n");
    }
};

TEST(VisitOlderFiles, EachParticipantOfAnOlderTableReachesTheirOwnRun) {
    kt::KioskHarness h;
    OlderFiles::write(h.dir);
    // The songs in listing order, so that the files name the songs that the
    // first version played at their places.
    h.settings["randomFiles"] = "0";
    const std::string resultBefore = h.dir.read("data/" + kLatin1oe + "b1out.xml");
    h.prepare(3, 1000);
    testApp* app = h.start();
    kt::Visit v{h, app, 1000};
    const std::string Oe = "\xC3\x96", oe = "\xC3\xB6";

    // Typed as the keyboard gives them: one Latin-1 byte per letter.
    const struct {
        std::string typed;
        int userId;
        std::string stem;
        int resumedAt;
        std::vector<int> firstTaps;
    } visits[] = {
        {kLatin1Oe + "b1", 0, Oe + "b1", 1, {100, 200}},
        {kLatin1oe + "b1", 1, oe + "b1", 2, {300}},
        // A to Z lowered as always; the rest as typed.
        {kLatin1Oe + "B1", 0, Oe + "b1", 1, {100, 200}},
        {kLatin1oe + "B1", 1, oe + "b1", 2, {300}},
        // Nobody holds Ëd1: found blind to the case of Ë, and the run goes
        // on under the user ID as stored, which names its file.
        {"\xCB" + std::string("d1"), 2, "\xC3\xAB" + std::string("d1"), 1, {600}},
    };
    for (const auto& visit : visits) {
        SCOPED_TRACE(visit.typed);
        v.logInReturning(visit.typed);
        ASSERT_EQ(enabledScreen(app), "tapping");
        EXPECT_EQ(app->tapping.userID, visit.userId);
        EXPECT_EQ(app->tapping.fileStem, visit.stem);
        EXPECT_EQ(app->tapping.currentSong, visit.resumedAt);
        EXPECT_EQ(app->tapping.songs[0].transcription, visit.firstTaps);
        EXPECT_EQ(h.label(app->guiTapping, "SONG ID"),
                  "SONG ID: " + std::to_string(visit.resumedAt + 1));
        // Leaves at once: the file keeps what it held.
        h.click(app->guiTapping, "QUIT");
        h.frame();
        v.finish();
        ASSERT_EQ(enabledScreen(app), "login");
    }

    // The files go under today's names, whole; none is left in Latin-1 bytes
    // and none was kept aside as another's.
    EXPECT_FALSE(h.dir.exists("data/" + kLatin1Oe + "b1.xml"));
    EXPECT_FALSE(h.dir.exists("data/" + kLatin1oe + "b1.xml"));
    EXPECT_FALSE(h.dir.exists("data/" + kLatin1oe + "b1out.xml"));
    EXPECT_NE(h.dir.read("data/" + Oe + "b1.xml").find("userID=\"0\""), std::string::npos);
    EXPECT_NE(h.dir.read("data/" + oe + "b1.xml").find("userID=\"1\""), std::string::npos);
    EXPECT_EQ(h.dir.read("data/" + oe + "b1out.xml"), resultBefore);
    EXPECT_TRUE(kt::namesStartingWith(h.dir.path() + "/data", Oe + "b1.xml.").empty());
    EXPECT_TRUE(kt::namesStartingWith(h.dir.path() + "/data", oe + "b1.xml.").empty());
}

}  // namespace
