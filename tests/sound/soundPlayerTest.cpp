// The song player on the silent sink, timed by the headless clock: what the
// tapping screen relies on (position, end of song, restart, replacing a
// song), what a bad file does, the formats a sounds folder may hold, and the
// player read from other threads while the main thread drives it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ofHeadless.h"
#include "ofSoundPlayer.h"
#include "testSupport.h"

namespace {

// Each test's players use the silent sink, whose position is driven by the headless clock, and
// find their files in the data folder of a fresh work directory holding two WAVs: song.wav of 2000
// ms and short.wav of 1000 ms.
class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ofSoundSystem::forceSilentSink(true);
        ofHeadless::setup();
        // These lengths are what later tests expect from getLengthMS() and from when a song ends.
        kt::writeWav(work.path() + "/data/song.wav", 2000);
        kt::writeWav(work.path() + "/data/short.wav", 1000);
    }
    kt::TempWorkDir work;
};

// A stereo test tone written by libsndfile in the given container/codec.
bool writeTone(const std::string& path, int format, int lengthMs, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // Multiplying in sf_count_t before dividing keeps the product from overflowing an int; for
    // example, 1500 ms at 48000 Hz gives 72000 frames.
    const sf_count_t frames = static_cast<sf_count_t>(lengthMs) * rate / 1000;
    // The samples are interleaved stereo, two floats per frame, left then right.
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (sf_count_t i = 0; i < frames; ++i) {
        // A 440 Hz sine at amplitude 0.3, the same on both channels.
        const float v = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate));
        samples[static_cast<size_t>(i) * 2] = v;
        samples[static_cast<size_t>(i) * 2 + 1] = v;
    }
    // The file is closed even after a short write; the caller treats false as a format this
    // libsndfile cannot write and skips it.
    const sf_count_t written = sf_writef_float(f, samples.data(), frames);
    sf_close(f);
    return written == frames;
}

// A fresh player is loaded but not playing, so its position reads 0 before any play().
TEST_F(SoundPlayerTest, PositionFollowsTheClockUntilTheSongEnds) {
    ofSoundPlayer player;
    ASSERT_TRUE(player.loadSound("song.wav"));  // through the data folder
    EXPECT_TRUE(player.isLoaded());
    EXPECT_EQ(player.getLengthMS(), 2000);
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getPositionMS(), 0);

    // Elapsed time since play() -> position, position 0..1, still playing.
    struct Case {
        uint64_t elapsedMs;
        int positionMs;
        float position;
        bool playing;
    };
    // Position as a fraction is milliseconds over the length, so 1 ms gives 1/2000 = 0.0005. From
    // 2000 ms on, the song has ended: the position holds at 2000 and 1.0, and playing is false.
    const Case cases[] = {
        {0, 0, 0.0f, true},          {1, 1, 0.0005f, true},     {500, 500, 0.25f, true},
        {1999, 1999, 0.9995f, true}, {2000, 2000, 1.0f, false}, {2600, 2000, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        // play() restarts from 0 each time, even after the song ended in an earlier case, so each
        // elapsed time is counted from its own play and not added to the last one.
        player.play();
        ofHeadless::advance(c.elapsedMs);
        EXPECT_EQ(player.getPositionMS(), c.positionMs);
        EXPECT_FLOAT_EQ(player.getPosition(), c.position);
        EXPECT_EQ(player.getIsPlaying(), c.playing);
    }
}

// Four 250 µs steps add up to exactly 1 ms, so the player must keep the microseconds between
// steps. Adding 1749 µs brings the total to 2.749 ms, which reads as 2: the position is truncated,
// not rounded.
TEST_F(SoundPlayerTest, SubMillisecondClockStepsAreNotLost) {
    ofSoundPlayer player;
    ASSERT_TRUE(player.loadSound("song.wav"));
    player.play();
    for (int i = 0; i < 4; ++i) ofHeadless::advanceMicros(250);
    EXPECT_EQ(player.getPositionMS(), 1);
    ofHeadless::advanceMicros(1749);
    EXPECT_EQ(player.getPositionMS(), 2);
}

TEST_F(SoundPlayerTest, StopSilencesAndPlayStartsAgainFromTheBeginning) {
    ofSoundPlayer player;
    ASSERT_TRUE(player.loadSound("song.wav"));
    player.play();
    ofHeadless::advance(700);
    // stop() is not a pause: the position goes back to 0 and the clock no longer moves it.
    player.stop();
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getPositionMS(), 0);
    ofHeadless::advance(5000);  // a stopped song does not end or move on
    EXPECT_EQ(player.getPositionMS(), 0);

    player.play();
    EXPECT_TRUE(player.getIsPlaying());
    EXPECT_EQ(player.getPositionMS(), 0);
    ofHeadless::advance(300);
    EXPECT_EQ(player.getPositionMS(), 300);

    // play() while playing restarts as well.
    player.play();
    ofHeadless::advance(40);
    EXPECT_EQ(player.getPositionMS(), 40);

    // After the natural end, play() gives a whole new play.
    ofHeadless::advance(2000);
    ASSERT_FALSE(player.getIsPlaying());
    player.play();
    ofHeadless::advance(1500);
    EXPECT_TRUE(player.getIsPlaying());
    EXPECT_EQ(player.getPositionMS(), 1500);
}

TEST_F(SoundPlayerTest, LoadingAnotherSongStopsTheOneThatPlays) {
    ofSoundPlayer player;
    ASSERT_TRUE(player.loadSound("song.wav"));
    // The volume set here must survive loading the next song.
    player.setVolume(0.4f);
    player.play();
    ofHeadless::advance(500);

    // Loading while a song plays stops it and resets the position to 0, and the length becomes the
    // new file's.
    ASSERT_TRUE(player.loadSound("short.wav"));
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getPositionMS(), 0);
    EXPECT_EQ(player.getLengthMS(), 1000);
    EXPECT_FLOAT_EQ(player.getVolume(), 0.4f);

    player.play();
    ofHeadless::advance(1000);  // the new song's length, not the old one's
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getPositionMS(), 1000);
}

TEST_F(SoundPlayerTest, UnloadSoundLeavesNothingToPlay) {
    ofSoundPlayer player;
    ASSERT_TRUE(player.loadSound("song.wav"));
    player.play();
    ofHeadless::advance(100);
    // Once unloaded, play() does nothing and the length reads 0.
    player.unloadSound();
    EXPECT_FALSE(player.isLoaded());
    EXPECT_FALSE(player.getIsPlaying());
    player.play();
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getLengthMS(), 0);
}

TEST_F(SoundPlayerTest, AFileThatIsNotAudioLeavesThePlayerUnloadedAndSaysSo) {
    // Six ways a name can fail to be a song: text, zero bytes, a header cut short, a header with
    // no frames, a directory, and no file at all.
    work.write("data/notes.wav", "These are notes about the songs, not a song.\n");
    work.write("data/empty.wav", "");
    // The explicit length keeps the embedded zero bytes, which a plain C string would cut off at
    // the first one.
    work.write("data/cut.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
    {
        // A valid header with no sample in it.
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        // Opening for writing and closing at once leaves only the header.
        SNDFILE* f = sf_open((work.path() + "/data/noframes.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
    }
    work.mkdir("data/folder.wav");

    for (const char* name :
         {"notes.wav", "empty.wav", "cut.wav", "noframes.wav", "folder.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        ofSoundPlayer player;
        // A good song is loaded and playing first, to show that a failed load also drops it.
        ASSERT_TRUE(player.loadSound("song.wav"));
        player.play();

        // stderr is captured around the failing load only, so the log checked is that load's
        // alone.
        testing::internal::CaptureStderr();
        const bool loaded = player.loadSound(name);
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(loaded);
        EXPECT_FALSE(player.isLoaded());  // the earlier song is gone too
        EXPECT_FALSE(player.getIsPlaying());
        player.play();
        ofHeadless::advance(10);
        EXPECT_FALSE(player.getIsPlaying());
        EXPECT_EQ(player.getPositionMS(), 0);
        EXPECT_EQ(player.getPosition(), 0.0f);
        // The log must carry the error level and the name of the file that failed.
        EXPECT_NE(log.find("OF_LOG_ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find(name), std::string::npos) << log;
    }
}

TEST_F(SoundPlayerTest, CompressedAndOtherRateFilesLoadAndPlay) {
    struct Format {
        const char* name;
        int format;
        // Formats without loss must match the length exactly.
        int toleranceMs;  // lossy codecs pad the stream
    };
    const Format formats[] = {
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 30},
        {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 80},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string path = work.path() + "/data/" + f.name;
        if (!writeTone(path, f.format, 1500, 48000)) {
            // This libsndfile cannot write the format; nothing to read back.
            std::printf("skipping %s: libsndfile cannot write it here\n", f.name);
            continue;
        }
        ofSoundPlayer player;
        ASSERT_TRUE(player.loadSound(f.name));
        EXPECT_NEAR(player.getLengthMS(), 1500, f.toleranceMs);
        player.play();
        ofHeadless::advance(750);
        EXPECT_EQ(player.getPositionMS(), 750);
        // Advancing by the reported length rather than 1500 reaches the end even when padding
        // changes the length.
        ofHeadless::advance(static_cast<uint64_t>(player.getLengthMS()) - 750);
        EXPECT_FALSE(player.getIsPlaying());
    }
}

TEST_F(SoundPlayerTest, VolumeIsClampedToZeroToOne) {
    ofSoundPlayer player;
    EXPECT_FLOAT_EQ(player.getVolume(), 1.0f);
    const struct {
        float in, out;
    } cases[] = {{0.5f, 0.5f}, {-0.2f, 0.0f},         {1.7f, 1.0f},    {0.0f, 0.0f},
                 {1.0f, 1.0f}, {std::nanf(""), 0.0f}, {0.758f, 0.758f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        player.setVolume(c.in);
        EXPECT_FLOAT_EQ(player.getVolume(), c.out);
    }
}

// Every call on a player with nothing loaded, and ofSoundUpdate(), must run without effect.
TEST_F(SoundPlayerTest, OperationsWithoutASongDoNothing) {
    ofSoundPlayer player;
    player.play();
    player.stop();
    player.setMultiPlay(false);
    EXPECT_FALSE(player.isLoaded());
    EXPECT_FALSE(player.getIsPlaying());
    EXPECT_EQ(player.getPosition(), 0.0f);
    EXPECT_EQ(player.getPositionMS(), 0);
    EXPECT_EQ(player.getLengthMS(), 0);
    ofSoundUpdate();
}

// Three threads read the player as the MIDI thread and the frame loop do,
// while the main thread loads, plays, stops and moves the clock.
TEST_F(SoundPlayerTest, ReadersOnOtherThreadsSeeConsistentValues) {
    ofSoundPlayer player;
    ASSERT_TRUE(player.loadSound("song.wav"));
    std::atomic<bool> done{false};
    std::atomic<int> outOfRange{0};
    std::atomic<int> wentBack{0};
    std::atomic<int> sawMiddle{0};
    // Within one play (phase 1) positions never move back.
    std::atomic<bool> singlePlay{true};

    // The 0 to 2000 range holds for both songs. Backward moves are counted only in phase 1, and
    // middle positions prove the readers ran while the position moved. The result of
    // getIsPlaying() is dropped; the call is made only so it runs alongside the other reads.
    auto reader = [&] {
        int last = 0;
        while (!done.load()) {
            const int ms = player.getPositionMS();
            const float p = player.getPosition();
            player.getIsPlaying();
            if (ms < 0 || ms > 2000 || p < 0.0f || p > 1.0f) ++outOfRange;
            if (singlePlay.load() && ms < last) ++wentBack;
            if (ms > 0 && ms < 2000) ++sawMiddle;
            last = ms;
        }
    };

    player.play();
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader);

    // 1900 steps of 1 ms stay below the 2000 ms length, so in this phase the song never ends and
    // its position may only rise. The yield every 100 steps gives the readers turns.
    for (int i = 0; i < 1900; ++i) {
        ofHeadless::advance(1);
        if (i % 100 == 0) std::this_thread::yield();
    }
    // From here on, songs are swapped, restarted and stopped, so positions may fall back.
    singlePlay = false;
    for (int round = 0; round < 200; ++round) {
        player.loadSound(round % 2 ? "song.wav" : "short.wav");
        player.play();
        // Each round advances between 0 and 900 ms, in steps of 150.
        ofHeadless::advance(static_cast<uint64_t>(round % 7) * 150);
        if (round % 3 == 0) player.stop();
        player.setVolume(static_cast<float>(round % 10) / 10.0f);
    }
    done = true;
    for (auto& t : readers) t.join();

    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_EQ(wentBack.load(), 0);
    EXPECT_GT(sawMiddle.load(), 0);
}

// The body of the next test, run by it in a fresh process (the announcement
// is once per process, and this test binary has made it long before).
TEST(SoundSystemChild, DISABLED_PlaySongsOnTheSilentSink) {
    // The program call forces the sink only when the parent sets this variable; otherwise the
    // parent's KIOSK_SILENT_AUDIO decides.
    ofSoundSystem::forceSilentSink(std::getenv("KIOSK_TEST_FORCE_BY_CALL") != nullptr);
    ofHeadless::setup();
    ofSoundPlayer a, b;
    // C++ leaves the order of the two loads unspecified, but both must print 1 either way.
    std::printf("loaded %d %d\n", a.loadSound("song.wav"), b.loadSound("song.wav"));
    a.loadSound("song.wav");
    a.play();
    // 300 ms reaches the end of the 300 ms song the parent writes, so ended should print 1.
    ofHeadless::advance(300);
    std::printf("silent %d ended %d\n", ofSoundSystem::usingSilentSink(), !a.getIsPlaying());
    std::fflush(stdout);
}

// The fallback is announced once per process, with its reason, however
// many songs and players use it.
TEST(SoundSystemTest, TheSilentSinkIsAnnouncedOnceWithItsReason) {
    kt::TempWorkDir work;
    // The test writes a 300 ms song; the child advances exactly that far.
    kt::writeWav(work.path() + "/data/song.wav", 300);
    const struct {
        bool byCall;
        const char* reason;
    } cases[] = {{true, "forced by the program"}, {false, "KIOSK_SILENT_AUDIO=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const kt::ChildResult r = kt::runInChild([&] {
            // Sending stderr onto stdout puts the log and the printed lines in one captured
            // output.
            dup2(STDOUT_FILENO, STDERR_FILENO);
            if (c.byCall) {
                unsetenv("KIOSK_SILENT_AUDIO");
                setenv("KIOSK_TEST_FORCE_BY_CALL", "1", 1);
            } else {
                setenv("KIOSK_SILENT_AUDIO", "1", 1);
                unsetenv("KIOSK_TEST_FORCE_BY_CALL");
            }
            // The binary re-runs only the disabled child test. If execl returns, it failed, and
            // the printed line shows up in the output.
            execl("/proc/self/exe", "test_sound",
                  "--gtest_filter=SoundSystemChild.DISABLED_PlaySongsOnTheSilentSink",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            std::printf("exec failed\n");
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("loaded 1 1\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("silent 1 ended 1\n"), std::string::npos) << r.out;
        size_t lines = 0;
        // Two players and three loads must still produce exactly one line containing "silently".
        for (size_t at = r.out.find("silently"); at != std::string::npos;
             at = r.out.find("silently", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
        // The output must contain no message from the ALSA library.
        EXPECT_EQ(r.out.find("ALSA lib"), std::string::npos) << r.out;
    }
}

}  // namespace
