// MIDI input: how raw bytes become the message fields the tap handler reads,
// the type filter, delivery order and thread, listener removal, and a port
// that cannot be opened (CI containers have no ALSA sequencer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ofxMidi.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Keeps a copy of every message with the thread it arrived on.
class Recorder : public ofxMidiListener {
public:
    // Called once per delivered message. The lock lets a sending thread append while the test
    // thread reads through taken(). The thread id is stored at the same index as the message, so
    // the order test can check that index i arrived on the sender's thread.
    void newMidiMessage(ofxMidiMessage& message) override {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(message);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can iterate it while deliveries go on
    // appending.
    std::vector<ofxMidiMessage> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    // Guards both vectors, which always grow together: threads[i] belongs to messages[i].
    std::mutex mutex;
    std::vector<ofxMidiMessage> messages;
    std::vector<std::thread::id> threads;
};

TEST(MidiMessageTest, FieldsAreBuiltFromTheBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        int status, channel, pitch, velocity, control, value;
    };
    // Channel messages keep only the high nibble as status, and channel is the low nibble plus
    // one: 0x99 gives status 0x90 and channel 10. Pitch bend's value is the second data byte times
    // 128 plus the first, so 0x00,0x40 gives 64*128 = 8192, and 0x7F,0x7F gives 16383. System
    // messages keep their whole byte as status and have channel 0. A missing data byte reads as 0.
    const Case cases[] = {
        {"note on, channel 1", {0x90, 60, 100}, 0x90, 1, 60, 100, 0, 0},
        {"note on, channel 10", {0x99, 38, 127}, 0x90, 10, 38, 127, 0, 0},
        {"note on, channel 16", {0x9F, 1, 2}, 0x90, 16, 1, 2, 0, 0},
        {"note off", {0x82, 64, 40}, 0x80, 3, 64, 40, 0, 0},
        {"note on, velocity 0 stays a note on", {0x90, 36, 0}, 0x90, 1, 36, 0, 0, 0},
        {"polyphonic aftertouch", {0xA5, 70, 33}, 0xA0, 6, 70, 33, 0, 0},
        {"control change", {0xB0, 7, 99}, 0xB0, 1, 0, 0, 7, 99},
        {"control change, channel 10", {0xB9, 4, 127}, 0xB0, 10, 0, 0, 4, 127},
        {"program change", {0xC1, 42}, 0xC0, 2, 0, 0, 0, 42},
        {"channel pressure", {0xD0, 90}, 0xD0, 1, 0, 0, 0, 90},
        {"pitch bend centre", {0xE0, 0x00, 0x40}, 0xE0, 1, 0, 0, 0, 8192},
        {"pitch bend top", {0xE3, 0x7F, 0x7F}, 0xE0, 4, 0, 0, 0, 16383},
        {"timing clock", {0xF8}, 0xF8, 0, 0, 0, 0, 0},
        {"active sensing", {0xFE}, 0xFE, 0, 0, 0, 0, 0},
        {"system exclusive", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 0xF0, 0, 0, 0, 0, 0},
        {"cut-short note on", {0x90, 60}, 0x90, 1, 60, 0, 0, 0},
    };
    ofxMidiIn in("test client");
    Recorder rec;
    in.addListener(&rec);
    // All three filters are off, so the clock, sensing and system exclusive cases are delivered
    // too; otherwise the size check below would fail.
    in.ignoreTypes(false, false, false);
    // Every case is sent with the same delta time, 0.25, which the loop checks came through
    // unchanged.
    for (const Case& c : cases) in.injectMessage(c.bytes, 0.25);

    const std::vector<ofxMidiMessage> got = rec.taken();
    // One message per case, in injection order, so got[i] pairs with cases[i].
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        const Case& c = cases[i];
        const ofxMidiMessage& m = got[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.channel, c.channel);
        EXPECT_EQ(m.pitch, c.pitch);
        EXPECT_EQ(m.velocity, c.velocity);
        EXPECT_EQ(m.control, c.control);
        EXPECT_EQ(m.value, c.value);
        EXPECT_EQ(m.bytes, c.bytes);
        EXPECT_DOUBLE_EQ(m.deltatime, 0.25);
    }
}

TEST(MidiInTest, IgnoreTypesFiltersLikeRtMidi) {
    const Bytes sysex{0xF0, 0x43, 0x12, 0xF7}, clock{0xF8}, quarterFrame{0xF1, 0x20}, sensing{0xFE},
        note{0x90, 60, 90}, start{0xFA};
    const std::vector<Bytes> all{sysex, clock, quarterFrame, sensing, note, start};
    struct Case {
        bool sysex, timing, sense;
        std::vector<int> delivered;  // statuses, in order
    };
    // Each flag drops only its own kind. sysex drops 0xF0; timing drops both the clock 0xF8 and
    // the quarter frame 0xF1; sense drops 0xFE. The note on and start 0xFA pass in every case.
    const Case cases[] = {
        {false, false, false, {0xF0, 0xF8, 0xF1, 0xFE, 0x90, 0xFA}},
        {true, true, true, {0x90, 0xFA}},  // RtMidi's default
        {true, false, false, {0xF8, 0xF1, 0xFE, 0x90, 0xFA}},
        {false, true, false, {0xF0, 0xFE, 0x90, 0xFA}},
        {false, false, true, {0xF0, 0xF8, 0xF1, 0x90, 0xFA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sysex << c.timing << c.sense);
        ofxMidiIn in;
        Recorder rec;
        in.addListener(&rec);
        in.ignoreTypes(c.sysex, c.timing, c.sense);
        for (const Bytes& b : all) in.injectMessage(b);
        std::vector<int> statuses;
        for (const ofxMidiMessage& m : rec.taken()) statuses.push_back(m.status);
        EXPECT_EQ(statuses, c.delivered);
    }
}

TEST(MidiInTest, ByDefaultSystemExclusiveTimingAndSensingAreDropped) {
    ofxMidiIn in;
    Recorder rec;
    in.addListener(&rec);
    // ignoreTypes is never called here, so this checks the default: the three system messages are
    // dropped and only the control change 0xB0 arrives.
    in.injectMessage({0xF0, 0x01, 0xF7});
    in.injectMessage({0xF8});
    in.injectMessage({0xFE});
    in.injectMessage({0xB0, 1, 2});
    ASSERT_EQ(rec.taken().size(), 1u);
    EXPECT_EQ(rec.taken()[0].status, 0xB0);
}

TEST(MidiInTest, NothingIsDeliveredForBytesThatAreNoMessage) {
    ofxMidiIn in;
    Recorder rec;
    in.addListener(&rec);
    // An empty byte vector delivers nothing.
    in.injectMessage({});
    in.injectMessage({0x3C, 0x40});  // data bytes without a status byte
    EXPECT_TRUE(rec.taken().empty());
}

TEST(MidiInTest, MessagesFromAnotherThreadArriveInOrderOnThatThread) {
    ofxMidiIn in;
    Recorder first, second;
    in.addListener(&first);
    in.addListener(&second);
    // The size check below still expects exactly kCount messages for first, so a duplicate add
    // must not double the deliveries.
    in.addListener(&first);  // a second add changes nothing
    in.ignoreTypes(false, false, false);

    constexpr int kCount = 2000;
    std::thread::id sender;
    // Every inject runs on this thread. Joining before the checks means no delivery is still under
    // way when the recorders are read.
    std::thread t([&] {
        sender = std::this_thread::get_id();
        for (int i = 0; i < kCount; ++i) {
            // Even i sends 0xB0 and odd i sends 0x90. The data bytes encode the index, so order
            // can be checked: i = 300 sends 300 % 128 = 44 and (300 / 128) % 128 = 2.
            in.injectMessage({static_cast<unsigned char>(i % 2 ? 0x90 : 0xB0),
                              static_cast<unsigned char>(i % 128),
                              static_cast<unsigned char>((i / 128) % 128)});
        }
    });
    t.join();

    for (Recorder* rec : {&first, &second}) {
        const std::vector<ofxMidiMessage> got = rec->taken();
        ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(got[i].bytes[1], i % 128) << i;
            ASSERT_EQ(got[i].bytes[2], (i / 128) % 128) << i;
            // Each listener call ran on the injecting thread, not on a thread of the input's own.
            ASSERT_EQ(rec->threads[static_cast<size_t>(i)], sender) << i;
        }
    }
}

TEST(MidiInTest, ARemovedListenerHearsNothingMore) {
    ofxMidiIn in;
    Recorder kept, removed;
    in.addListener(&kept);
    in.addListener(&removed);
    in.injectMessage({0x90, 60, 1});
    in.removeListener(&removed);
    in.injectMessage({0x90, 61, 1});
    // After this second removal, kept still has both messages and removed only the first, pitch
    // 60.
    in.removeListener(&removed);  // removing twice is harmless
    EXPECT_EQ(kept.taken().size(), 2u);
    ASSERT_EQ(removed.taken().size(), 1u);
    EXPECT_EQ(removed.taken()[0].pitch, 60);
}

// removeListener from the main thread while another thread delivers: when
// it returns the listener is out, so it can be destroyed right away.
TEST(MidiInTest, RemovingAListenerDuringDeliveryIsSafe) {
    ofxMidiIn in;
    for (int round = 0; round < 50; ++round) {
        // A fresh recorder each round is destroyed while the sender keeps injecting; 50 rounds
        // vary where in a delivery the removal lands.
        auto rec = std::make_unique<Recorder>();
        in.addListener(rec.get());
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            while (!stop.load()) in.injectMessage({0xB0, 1, 1});
        });
        while (rec->taken().empty()) std::this_thread::yield();
        // The loop above waits until at least one message has arrived, so deliveries are already
        // running when the listener is removed.
        in.removeListener(rec.get());
        const size_t seen = rec->taken().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The count taken right after removeListener must not grow during the 1 ms pause: no
        // delivery reaches the recorder after removal returns.
        EXPECT_EQ(rec->taken().size(), seen);
        // The recorder is destroyed before stop is set, so the sender is still injecting when its
        // memory goes.
        rec.reset();
        stop = true;
        sender.join();
    }
}

TEST(MidiInTest, AMissingPortIsLoggedAndLeavesTheInputClosed) {
    ofxMidiIn in("ofxMidiIn Client");
    Recorder rec;
    in.addListener(&rec);

    testing::internal::CaptureStderr();
    const bool opened = in.openPort(97);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(opened);
    EXPECT_FALSE(in.isOpen());
    EXPECT_NE(log.find("OF_LOG_ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("port 97"), std::string::npos) << log;
    // One line, ours: no driver chatter from ALSA or RtMidi.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;

    // The input still works for injected messages and closes cleanly.
    in.ignoreTypes(false, false, false);
    in.injectMessage({0xB0, 1, 2});
    EXPECT_EQ(rec.taken().size(), 1u);
    // closePort on an input whose open failed must leave it closed, as the check below requires.
    in.closePort();
    in.removeListener(&rec);
    EXPECT_FALSE(in.isOpen());
}

TEST(MidiInTest, ListPortsNumbersThePortsOnStandardOutput) {
    ofxMidiIn in;
    const std::vector<std::string> names = in.getPortList();
    // The count and the list must agree, whether or not any ports exist.
    EXPECT_EQ(in.getNumPorts(), static_cast<int>(names.size()));
    testing::internal::CaptureStdout();
    in.listPorts();
    const std::string out = testing::internal::GetCapturedStdout();
    // listPorts prints a count line, then one line per port as index, colon, name.
    EXPECT_NE(out.find(std::to_string(names.size()) + " ports available"), std::string::npos)
        << out;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_NE(out.find(std::to_string(i) + ": " + names[i]), std::string::npos) << out;
    }
}

}  // namespace
