// A sound output that does not keep time: the pace check that tells one
// from a real device (simulated callbacks, including the ways a real device
// strays from the clock), and the player on ALSA's null device through
// PortAudio, whose callbacks run thousands of times faster than real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ofSoundPlayer.h"
#include "soundSink.h"
#include "testSupport.h"

namespace {

// A device taking `speed` seconds of sound per second in buffers of
// `period` frames, after filling its buffer at once at the start; every
// `stallEvery` seconds (0: never) its callback thread is held up for
// `stall` seconds, after which it takes what it missed up to its buffer.
struct Device {
    const char* name;
    double buffer;  // seconds the device takes at once
    double speed;
    double stallEvery;
    double stall;
    double runFor;  // seconds of the simulation
    bool tooFast;
    double foundWithin;  // simulated seconds, when tooFast
};

TEST(PaceCheck, TellsADeviceWithoutAClockFromARealOne) {
    const int rate = 48000;
    const int period = 480;
    const Device devices[] = {
        {"real time, small buffer", 0.035, 1.0, 0, 0, 30, false, 0},
        {"real time, 2 s buffer", 2.0, 1.0, 0, 0, 30, false, 0},
        {"clock 0.1% fast for three hours", 0.035, 1.001, 0, 0, 3 * 3600, false, 0},
        {"clock 0.1% slow", 0.035, 0.999, 0, 0, 600, false, 0},
        {"held up 0.3 s every 2 s", 0.1, 1.0, 2, 0.3, 60, false, 0},
        {"held up 1.5 s every 5 s, 2 s buffer", 2.0, 1.0, 5, 1.5, 60, false, 0},
        {"1.4 times real time", 0.035, 1.4, 0, 0, 30, false, 0},
        {"1.6 times real time", 0.035, 1.6, 0, 0, 30, true, 2.1},
        {"3 times real time, 2 s buffer", 2.0, 3.0, 0, 0, 30, true, 2.1},
        {"ALSA null device", 0.035, 2000, 0, 0, 30, true, 0.001},
    };
    for (const Device& d : devices) {
        SCOPED_TRACE(d.name);
        soundsink::PaceCheck check(rate, d.buffer);
        double now = 1000.0;  // the monotonic clock does not start at 0
        const double start = now;
        double nextStall = d.stallEvery > 0 ? start + d.stallEvery : -1;
        bool found = false;
        // The buffer filled at once.
        for (int64_t taken = 0; taken < d.buffer * rate && !found; taken += period)
            found = check.add(now, period);
        while (!found && now - start < d.runFor) {
            now += period / (rate * d.speed);
            if (nextStall > 0 && now >= nextStall) {
                now += d.stall;
                nextStall += d.stallEvery;
                // Catching up: what the device missed, no more than its buffer.
                const double missed = std::min(d.stall * d.speed, d.buffer);
                for (int64_t taken = 0; taken < missed * rate && !found; taken += period)
                    found = check.add(now, period);
            }
            if (!found) found = check.add(now, period);
        }
        EXPECT_EQ(found, d.tooFast) << "after " << now - start << " s";
        EXPECT_EQ(check.tooFast(), d.tooFast);
        if (d.tooFast) {
            EXPECT_LE(now - start, d.foundWithin);
            // The evidence given is what the device took and how fast.
            EXPECT_GT(check.takenSeconds(), 1.5 * check.windowSeconds());
            EXPECT_GT(check.takenSeconds(), 0.0);
        }
    }
}

TEST(PaceCheck, StaysTooFastOnceFound) {
    soundsink::PaceCheck check(44100, 0.05);
    EXPECT_TRUE(check.add(5.0, 44100));  // a second of sound in no time
    EXPECT_TRUE(check.add(6.0, 10));     // a slow buffer later changes nothing
    EXPECT_TRUE(check.tooFast());
    EXPECT_DOUBLE_EQ(check.takenSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(check.windowSeconds(), 0.0);
}

// The body of the next test, run in a fresh process whose ALSA default
// device is the null device (PortAudio reads the configuration once).
TEST(NullDeviceChild, DISABLED_PlayASongOnTheNullDevice) {
    ofSoundSystem::forceSilentSink(false);
    ofSoundPlayer player;
    if (!player.loadSound("song.wav")) {
        std::printf("not loaded\n");
        return;
    }
    std::printf("length %d\n", player.getLengthMS());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    player.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("at half a second: playing %d position %d\n", player.getIsPlaying(),
                player.getPositionMS());
    while (player.getIsPlaying() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("ended after %lld ms at %d, silent %d\n", static_cast<long long>(ms),
                player.getPositionMS(), ofSoundSystem::usingSilentSink());
    std::fflush(stdout);
}

TEST(NullDevice, SongsKeepTheirLengthAndTheLogSaysWhyOnce) {
    kt::TempWorkDir work;
    kt::writeWav(work.path() + "/data/song.wav", 2000);
    // ALSA's default device becomes the null device; no sound server of this
    // machine and no JACK server can be met.
    work.write("home/.asoundrc", "pcm.!default { type null }\n");
    work.mkdir("run");
    const kt::ChildResult r = kt::runInChild([&] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        setenv("HOME", (work.path() + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (work.path() + "/run").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + work.path() + "/run/no-server").c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("kiosk-null-" + std::to_string(getpid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        unsetenv("KIOSK_SILENT_AUDIO");
        execl("/proc/self/exe", "test_sound",
              "--gtest_filter=NullDeviceChild.DISABLED_PlayASongOnTheNullDevice",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        std::printf("exec failed\n");
    });
    ASSERT_TRUE(r.exited) << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    if (r.out.find("playing on \"default\"") == std::string::npos) {
        GTEST_SKIP() << "PortAudio did not open ALSA's null device here:\n" << r.out;
    }
    EXPECT_NE(r.out.find("length 2000\n"), std::string::npos) << r.out;
    // Half a second in, the song still plays, near half a second.
    int playing = -1, position = -1;
    const size_t half = r.out.find("at half a second:");
    ASSERT_NE(half, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + half, "at half a second: playing %d position %d",
                          &playing, &position),
              2);
    EXPECT_EQ(playing, 1) << r.out;
    EXPECT_GE(position, 450) << r.out;
    EXPECT_LT(position, 2000) << r.out;
    // It ends after its own length, at its end, on the silent sink.
    long long endedMs = -1;
    int endPosition = -1, silent = -1;
    const size_t end = r.out.find("ended after");
    ASSERT_NE(end, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + end, "ended after %lld ms at %d, silent %d", &endedMs,
                          &endPosition, &silent),
              3);
    EXPECT_GE(endedMs, 1990) << r.out;
    EXPECT_LT(endedMs, 20000) << r.out;
    EXPECT_EQ(endPosition, 2000);
    EXPECT_EQ(silent, 1);
    // One line says why, with the evidence.
    size_t lines = 0;
    for (size_t at = r.out.find("does not keep time"); at != std::string::npos;
         at = r.out.find("does not keep time", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << r.out;
    EXPECT_NE(r.out.find("songs play silently"), std::string::npos) << r.out;
}

}  // namespace

// Run by tests/soundserver with a private PulseAudio server as the default
// device: a song on the device and the same song on the silent sink, started
// together, read side by side. The device's position follows the monotonic
// clock and stays behind the silent sink's by the output latency (and the
// wait for the first buffer after play()).
TEST(SoundServer, DISABLED_DevicePositionIsTheSilentSinksLessTheLatency) {
    kt::TempWorkDir work;
    kt::writeWav(work.path() + "/data/song.wav", 5000);
    ofSoundPlayer device, silent;
    ofSoundSystem::forceSilentSink(false);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(device.loadSound("song.wav"));
    const std::string log = testing::internal::GetCapturedStderr();
    double latency = -1;
    const size_t at = log.find("output latency ");
    ASSERT_NE(at, std::string::npos) << "the device was not used:\n" << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "output latency %lf", &latency), 1);
    ofSoundSystem::forceSilentSink(true);
    ASSERT_TRUE(silent.loadSound("song.wav"));
    ofSoundSystem::forceSilentSink(false);
    // The output opened with the first song; a new stream on an idle
    // server may start its sound more than a second late, which the
    // position waits for (it stays 0) but which is no latency.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    // Sound in real time needs the processor in time. A probe sleeping 5 ms
    // at a time shows how long this process's threads are kept waiting; a
    // wait of the output's latency means the callbacks missed their turn
    // too, and such a busy machine plays sound with gaps, which the
    // position rightly follows.
    std::atomic<bool> probing{true};
    std::atomic<double> longestDelay{0};
    std::thread probe([&] {
        while (probing.load()) {
            const auto before = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double late =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                    .count() -
                5;
            if (late > longestDelay.load()) longestDelay.store(late);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    device.play();
    silent.play();
    // Samples once the device's sound has started: (time, device, silent).
    std::vector<double> t, d, s;
    double previous = 0, longestWait = 0;  // between two samples
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        longestWait = std::max(longestWait, now - previous);
        previous = now;
        const int dev = device.getPositionMS();
        const int sil = silent.getPositionMS();
        if (dev == 0) continue;
        t.push_back(now);
        d.push_back(dev);
        s.push_back(sil);
    }
    probing = false;
    probe.join();
    if (longestWait > 150 || longestDelay.load() > 1000 * latency) {
        GTEST_SKIP() << "BUSY: threads of this process were kept waiting "
                     << std::max(longestWait - 50, longestDelay.load()) << " ms";
    }
    ASSERT_GE(t.size(), 40u) << "the device's sound started late or not at all";
    double mt = 0, md = 0, lag = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        mt += t[i];
        md += d[i];
        lag += s[i] - d[i];
    }
    mt /= t.size();
    md /= t.size();
    lag /= t.size();
    double num = 0, den = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        num += (t[i] - mt) * (d[i] - md);
        den += (t[i] - mt) * (t[i] - mt);
    }
    const double slope = num / den;
    std::printf("slope %.4f of the position against the monotonic clock\n", slope);
    std::printf("latency reported %.3f s, the device %.1f ms behind the silent sink\n", latency,
                lag);
    EXPECT_NEAR(slope, 1.0, 0.02);
    // The latency is taken off: the device reads less, by about the latency
    // and at most one buffer's wait for the first callback after play().
    EXPECT_GT(lag, 500 * latency);
    EXPECT_LT(lag, 1000 * latency + 100);
}
