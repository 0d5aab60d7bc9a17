// MIDI taps: the four modes that midiChannel and midiNote give, the stamp
// rules (the control change's time, filed by the next note message), and the
// MIDI thread running against the main thread's run handling. Every message
// is delivered from a thread other than the main one, through the same path
// as the driver's callback.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runs_helpers.h"

namespace {

constexpr int kSongMs = 2000;
using Bytes = std::vector<unsigned char>;

// Builds a control change with controller 16 and value 127. The status byte is 0xB0 plus the
// channel minus one, so the default channel 10 gives 0xB9.
Bytes cc(int channel = 10) { return {static_cast<unsigned char>(0xB0 + channel - 1), 16, 127}; }
// Builds a note-on on the given channel with status 0x90 plus the channel minus one. Velocity 0 is
// kept as given, so one case can check that such a message still files a tap.
Bytes noteOn(int note, int velocity = 100, int channel = 10) {
    return {static_cast<unsigned char>(0x90 + channel - 1), static_cast<unsigned char>(note),
            static_cast<unsigned char>(velocity)};
}
// The note-off and the aftertouch below are fixed to channel 10 by their status bytes (0x89 and
// 0xA9). The aftertouch pressure is always 50.
Bytes noteOff(int note) { return {0x89, static_cast<unsigned char>(note), 0}; }
Bytes polyTouch(int note) { return {0xA9, static_cast<unsigned char>(note), 50}; }

// Delivers the message from a new thread, as the MIDI driver would. The join returns only after
// the handler has finished, so the caller can check state at once, and the reference capture stays
// valid.
void injectFromAnotherThread(testApp* app, const Bytes& bytes) {
    std::thread t([&] { app->midiIn.injectMessage(bytes); });
    t.join();
}

struct Event {
    // The cases' events must come in ascending order, because the loop advances the clock by the
    // difference from the previous event.
    int atMs;  // song position at which the message arrives
    Bytes bytes;
};

struct ModeCase {
    const char* name;
    int channel, note, note2;
    std::vector<Event> events;
    // Expected tap times in ms for transcription and transcription2, each within 1 ms.
    std::vector<int> first, second;
};

TEST(MidiTaps, ModesAndStampRules) {
    // System messages, program change, pitch bend and channel pressure, all on channel 10 where
    // they carry a channel. None of them is a control change or carries a note number.
    const Bytes clock{0xF8}, sensing{0xFE}, sysex{0xF0, 0x7E, 0x7F, 0xF7}, program{0xC9, 5},
        bend{0xE9, 0, 64}, pressure{0xD9, 40};
    // Trace of "only the last control change counts": a control change at 100 stamps 100, one at
    // 200 replaces it with 200, and note 36 at 250 files 200 into the first list. The filed time
    // is the stamp, not the note's arrival.
    const ModeCase cases[] = {
        {"stamp and note: midiNote files into the first list, its note-off does nothing",
         10,
         36,
         38,
         {{100, cc()}, {150, noteOn(36)}, {160, noteOff(36)}},
         {100},
         {}},
        {"stamp and note: midiNote2 files into the second list",
         10,
         36,
         38,
         {{100, cc()}, {150, noteOn(38)}},
         {},
         {100}},
        {"another note drops the stamp",
         10,
         36,
         38,
         {{100, cc()}, {150, noteOn(40)}, {200, noteOn(36)}},
         {},
         {}},
        {"only the last control change counts",
         10,
         36,
         38,
         {{100, cc()}, {200, cc()}, {250, noteOn(36)}},
         {200},
         {}},
        {"a note without a control change before it", 10, 36, 38, {{100, noteOn(36)}}, {}, {}},
        {"channels are not compared",
         10,
         36,
         38,
         {{100, cc(1)}, {150, noteOn(36, 100, 10)}, {300, cc(10)}, {350, noteOn(38, 100, 1)}},
         {100},
         {300}},
        {"polyphonic aftertouch carries a note number",
         10,
         36,
         38,
         {{100, cc()}, {150, polyTouch(36)}},
         {100},
         {}},
        {"note-on with velocity 0 files too",
         10,
         36,
         38,
         {{100, cc()}, {150, noteOn(36, 0)}},
         {100},
         {}},
        {"system and other channel messages leave the stamp alone",
         10,
         36,
         38,
         {{100, cc()},
          {110, clock},
          {120, sensing},
          {130, sysex},
          {140, program},
          {150, bend},
          {160, pressure},
          {200, noteOn(36)}},
         {100},
         {}},
        {"a control change at position 0 is no stamp",
         10,
         36,
         38,
         {{0, cc()}, {50, noteOn(36)}},
         {},
         {}},
        {"midiNote equal to midiNote2 goes to the first list",
         10,
         36,
         36,
         {{100, cc()}, {150, noteOn(36)}},
         {100},
         {}},
        {"channel 0 and note 0: every control change taps",
         0,
         0,
         38,
         {{100, cc()}, {200, cc(3)}, {250, noteOn(36)}, {260, noteOn(38)}},
         {100, 200},
         {}},
        {"channel only: stamps that nothing files",
         10,
         0,
         38,
         {{100, cc()}, {150, noteOn(36)}, {200, noteOn(38)}},
         {},
         {}},
        {"note only: stamps that nothing files",
         0,
         36,
         38,
         {{100, cc()}, {150, noteOn(36)}, {200, noteOn(38)}},
         {},
         {}},
    };
    // Each case gets a fresh harness, so no stamp or tap carries over between cases.
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        kt::KioskHarness h;
        h.settings["midiChannel"] = std::to_string(c.channel);
        h.settings["midiNote"] = std::to_string(c.note);
        h.settings["midiNote2"] = std::to_string(c.note2);
        h.prepare(2, kSongMs);
        h.start();
        kt::toFirstSong(h);
        h.click(h.app->guiTapping, "PLAYF");
        h.frame();
        int clock = 0;
        for (const Event& e : c.events) {
            // The song started at position 0, so advancing by the gap moves the player to e.atMs
            // before the message arrives.
            h.advance(e.atMs - clock);
            clock = e.atMs;
            injectFromAnotherThread(h.app, e.bytes);
        }
        // Only the first song is played, so all taps must land in songs[0].
        const tappingEntry& entry = h.app->tapping.songs.at(0);
        ASSERT_EQ(entry.transcription.size(), c.first.size());
        ASSERT_EQ(entry.transcription2.size(), c.second.size());
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_NEAR(entry.transcription[i], c.first[i], 1);
        for (size_t i = 0; i < c.second.size(); ++i)
            EXPECT_NEAR(entry.transcription2[i], c.second[i], 1);
    }
}

TEST(MidiTaps, NothingWhileSilentAndTheStampDoesNotOutliveAPlay) {
    kt::KioskHarness h;
    h.settings["midiChannel"] = "10";
    h.settings["midiNote"] = "36";
    h.prepare(2, kSongMs);
    h.start();
    kt::toFirstSong(h);

    // Before any play: copied, nothing else.
    injectFromAnotherThread(h.app, cc());
    // Before any PLAYF the message is only recorded. The test expects status 144 (0x90), although
    // noteOn sent 0x99 on channel 10.
    injectFromAnotherThread(h.app, noteOn(36));
    EXPECT_EQ(h.app->lastMidiMessage.status, 144);
    EXPECT_EQ(h.app->lastMidiMessage.pitch, 36);
    // Zero means no stamp is waiting: the control change before play was not kept.
    EXPECT_EQ(h.app->pendingMidiTapMs, 0);

    h.click(h.app->guiTapping, "PLAYF");
    h.frame();
    h.advance(400);
    injectFromAnotherThread(h.app, cc());
    // A control change at song position 400 leaves a stamp of 400 that waits for a note.
    EXPECT_NEAR(h.app->pendingMidiTapMs, 400, 1);
    h.advance(kSongMs);
    // Advancing past the song's length and running a frame lets the kiosk see that the song has
    // ended.
    h.frame();
    // The song has ended with the stamp waiting; a note now does nothing.
    injectFromAnotherThread(h.app, noteOn(36));
    // With no song playing, the note neither files nor clears the waiting stamp.
    EXPECT_NEAR(h.app->pendingMidiTapMs, 400, 1);
    EXPECT_TRUE(h.app->tapping.songs[0].transcription.empty());

    // The next accepted PLAYF clears it: no tap from the old stamp.
    h.click(h.app->guiTapping, "PLAYF");
    // The stamp is cleared at the click itself, before the frame that starts the song.
    EXPECT_EQ(h.app->pendingMidiTapMs, 0);
    h.frame();
    h.advance(50);
    // The note has no control change since the new play began, so nothing is filed.
    injectFromAnotherThread(h.app, noteOn(36));
    EXPECT_TRUE(h.app->tapping.songs[0].transcription.empty());
}

// The MIDI thread delivers taps while the main thread runs frames, takes key
// taps, restarts songs, saves and moves on. Nothing may tear: the file and
// the lists stay consistent, and under ThreadSanitizer nothing races.
TEST(MidiTaps, MidiThreadAgainstTheMainThreadsRun) {
    kt::KioskHarness h;
    h.settings["midiChannel"] = "10";
    h.settings["midiNote"] = "36";
    // Allows the two plays per song that the loop below makes.
    h.settings["noPlays"] = "3";
    h.prepare(3, kSongMs);
    h.start();
    kt::toFirstSong(h, 2, "mt1");

    std::atomic<bool> stop{false};
    // Counts the control change and note pairs the pad thread has sent, so the main thread can
    // wait for MIDI traffic.
    std::atomic<int> sent{0};
    std::thread pad([&] {
        while (!stop.load()) {
            h.app->midiIn.injectMessage(cc());
            h.app->midiIn.injectMessage(noteOn(36));
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Blocks until three more pairs are sent. This way every step of the main thread overlaps with
    // real MIDI input.
    auto waitForPad = [&] {
        const int from = sent.load();
        while (sent.load() < from + 3) std::this_thread::yield();
    };

    // Each song is played twice, and each play runs 25 steps of 100 ms (2500 ms). That outlasts
    // kSongMs, so each play ends inside its loop before the next PLAYF or NEXTF.
    for (int song = 0; song < 3; ++song) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            h.click(h.app->guiTapping, "PLAYF");
            h.frame();
            for (int step = 0; step < 25; ++step) {
                h.advance(100);
                waitForPad();
                // TAB fills the second list while MIDI fills the first, so each list has one
                // source.
                ofHeadless::keyPressed('\t');
                h.frame();
            }
        }
        // NEXTF after the third song ends the run, which the thanks-screen check below relies on.
        h.click(h.app->guiTapping, "NEXTF");
        h.frame();
    }
    stop.store(true);
    pad.join();

    ASSERT_EQ(kt::enabledScreen(h.app), "thanks");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const tappingEntry& e = h.app->tapping.songs[i];
        // The second attempt of each song is the one kept.
        EXPECT_EQ(e.tryNo, 2);
        EXPECT_GT(e.transcription.size(), 0u);
        // Each list comes from one source, so it is in song order and inside the song.
        for (const auto* list : {&e.transcription, &e.transcription2}) {
            EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
            for (int t : *list) {
                // A stamp at position 0 is never filed, so every kept tap must be above zero.
                EXPECT_GT(t, 0);
                EXPECT_LE(t, kSongMs);
            }
        }
    }
    // The file on disk holds what was taken.
    const std::string xml = h.dir.read("data/mt1.xml");
    EXPECT_EQ(kt::songElements(xml), 3);
    std::string last;
    // Builds the list with a trailing space after each value, the form the search below expects
    // between the tags.
    for (int t : h.app->tapping.songs[2].transcription) last += std::to_string(t) + " ";
    EXPECT_NE(xml.find("<transcription>" + last + "</transcription>"), std::string::npos);
}

}  // namespace
