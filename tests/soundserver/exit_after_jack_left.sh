#!/usr/bin/env bash
# Quitting saves everything and ends with status 0 even when the sound
# system cannot shut down cleanly: the kiosk plays through PulseAudio while
# a JACK server runs (PortAudio's JACK host API connects to it when the
# sound output opens), the JACK server goes away, and then the exit code is
# typed. The tapping file and the scores must be on disk and the status 0.
# Usage: exit_after_jack_left.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"
source "$SRC/tests/soundserver/server.bash"

start_pulse
start_jack
start_xvfb 1920x1080
kiosk_data
start_kiosk
wait_window >/dev/null
sleep 0.5
to_tapping_screen "Jack Gone"
PRESSES=4 play_and_tap
grep -q 'ofSoundPlayer: playing on "' "$WORK/err.txt" || fail "the device was not used"
stop_jack
sleep 0.3
xdotool type --delay 40 "vorq"
wait_exit 30
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS after the JACK server left"
[ -s "$WORK/data/jg1.xml" ] || fail "no tapping file data/jg1.xml"
[ -s "$WORK/data/scores.xml" ] || fail "no data/scores.xml"
[ "$(first_taps "$WORK/data/jg1.xml" | wc -l)" -eq 4 ] || fail "taps: $(cat "$WORK/data/jg1.xml")"
echo "ok: status 0, tapping file and scores saved after the JACK server left"
