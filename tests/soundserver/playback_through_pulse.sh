#!/usr/bin/env bash
# The real kiosk plays through PortAudio to a private PulseAudio server: the
# device path is used, taps at known instants read positions that advance
# with real time, close to what the silent sink reads for the same presses,
# what the server played is the song, and quitting saves the tapping file
# and the scores with status 0. The latency itself is measured in one
# process, where the device and the silent sink start together (two kiosk
# runs differ by when each handles the PLAY click, which can be more than
# the latency on a busy machine). Prints the figures.
# Usage: playback_through_pulse.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"
source "$SRC/tests/soundserver/server.bash"

start_pulse
start_xvfb 1920x1080
kiosk_data
cp -r "$WORK/data" "$WORK/data.clean"

# run_kiosk NAME OUT: one visit, taps on the first song, then the exit code;
# leaves the tapping file in OUT.xml and the log in OUT.log.
run_kiosk() {
    rm -rf "$WORK/data"
    cp -r "$WORK/data.clean" "$WORK/data"
    start_kiosk
    wait_window >/dev/null
    sleep 0.5
    to_tapping_screen "$1"
    play_and_tap
    sleep 0.3
    xdotool type --delay 40 "vorq"
    wait_exit 30
    cp "$WORK/err.txt" "$2.log"
    [ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
    [ -s "$WORK/data/scores.xml" ] || fail "no data/scores.xml after quitting"
    [ -s "$WORK/data/sc1.xml" ] || fail "no tapping file data/sc1.xml after quitting"
    cp "$WORK/data/sc1.xml" "$2.xml"
}

start_recorder "$WORK/recording.wav"
"$BUILD/tests/test_sound" --gtest_also_run_disabled_tests \
    --gtest_filter='SoundServer.DISABLED_DevicePositionIsTheSilentSinksLessTheLatency' \
    >"$WORK/player.txt" 2>&1 || fail "the player on the device: $(cat "$WORK/player.txt")"
grep -q "BUSY:" "$WORK/player.txt" && skip "the machine is too busy for sound in real time: $(grep -o 'BUSY:.*' "$WORK/player.txt")"
grep -q "1 test.*PASSED\|PASSED.*1 test" "$WORK/player.txt" || fail "the player test did not run: $(cat "$WORK/player.txt")"
grep -E "^(slope|latency)" "$WORK/player.txt"
run_kiosk "Sound Check" "$WORK/device"
stop_recorder
grep -q 'ofSoundPlayer: playing on "' "$WORK/device.log" || fail "the device was not used: $(cat "$WORK/device.log")"
grep -q "silently" "$WORK/device.log" && fail "songs went silent: $(cat "$WORK/device.log")"
LATENCY="$(sed -n 's/.*output latency \([0-9.]*\) s.*/\1/p' "$WORK/device.log" | head -1)"
[ -n "$LATENCY" ] || fail "no output latency on the log"

KIOSK_SILENT_AUDIO=1 run_kiosk "Sound Check" "$WORK/silent"
grep -q "silently" "$WORK/silent.log" || fail "the second run did not use the silent sink"

first_taps "$WORK/device.xml" >"$WORK/device.taps"
first_taps "$WORK/silent.xml" >"$WORK/silent.taps"
[ "$(wc -l <"$WORK/device.taps")" -eq "$PRESSES" ] || fail "device taps: $(tr '\n' ' ' <"$WORK/device.taps")"
[ "$(wc -l <"$WORK/silent.taps")" -eq "$PRESSES" ] || fail "silent taps: $(tr '\n' ' ' <"$WORK/silent.taps")"

# Press i came 500 ms after press i-1. Least-squares slopes of the device's
# positions against those instants and against the silent sink's positions
# (same presses), and how much later the silent sink read them.
read -r SLOPE SLOPE_SILENT OFFSET MIN_OFFSET < <(paste "$WORK/device.taps" "$WORK/silent.taps" | awk '
    { t = 500 * NR; d[NR] = $1; s[NR] = $2; n = NR }
    END {
        for (i = 1; i <= n; i++) { st += 500 * i; sd += d[i]; ss += s[i] }
        mt = st / n; md = sd / n; ms = ss / n
        for (i = 1; i <= n; i++) {
            x = 500 * i - mt; y = s[i] - ms
            ntd += x * (d[i] - md); ntt += x * x; nsd += y * (d[i] - md); nss += y * y
            diff = s[i] - d[i]; if (i == 1 || diff < mindiff) mindiff = diff
        }
        printf "%.4f %.4f %.1f %.1f\n", ntd / ntt, nsd / nss, ms - md, mindiff
    }')
MATCH="$("$BUILD/tests/sound-match" "$WORK/data/sounds/demo1-rock-96bpm.wav" "$WORK/recording.wav")" ||
    fail "cannot compare the recording"
CORRELATION="$(echo "$MATCH" | awk '{ print $2 }')"

echo "device taps (ms): $(tr '\n' ' ' <"$WORK/device.taps")"
echo "silent taps (ms): $(tr '\n' ' ' <"$WORK/silent.taps")"
echo "slope of position against press time: $SLOPE (against the silent sink: $SLOPE_SILENT)"
echo "output latency reported: $LATENCY s; the silent sink's kiosk read the presses $OFFSET ms later (least $MIN_OFFSET ms)"
echo "recording against the song: $MATCH"

# xdotool spends some milliseconds on each key beyond its sleeps, so the
# presses come a little slower than every 500 ms; the silent sink's
# positions are the monotonic clock's. A machine too busy to feed the
# sound in time leaves gaps, which only ever slow the device's position.
awk -v s="$SLOPE" 'BEGIN { exit !(s > 0.9 && s < 1.06) }' || fail "positions do not follow the presses (slope $SLOPE)"
awk -v s="$SLOPE_SILENT" 'BEGIN { exit !(s > 0.9 && s < 1.02) }' ||
    fail "positions do not follow the monotonic clock (slope $SLOPE_SILENT)"
# The song's start is the start of its sound, give or take the kiosks'
# handling of the click and such gaps (an idle start counted in, or the
# frames handed over taken for the frames heard, would be far off).
awk -v o="$OFFSET" 'BEGIN { exit !(o > -250 && o < 500) }' ||
    fail "the silent sink read the presses $OFFSET ms later than the device"
awk -v c="$CORRELATION" 'BEGIN { exit !(c > 0.9) }' || fail "the recording is not the song ($MATCH)"
echo "ok: played through PulseAudio, positions in real time with the latency taken off"
