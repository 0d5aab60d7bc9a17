#!/usr/bin/env bash
# Quitting saves everything and ends with status 0 within seconds even when
# the sound server has stopped answering: the kiosk plays through
# PulseAudio, the server is frozen (SIGSTOP), then the exit code is typed.
# Stopping the sound output waits on the server, so the saves must not wait
# behind it, and the wait must end.
# Usage: exit_with_server_frozen.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"
source "$SRC/tests/soundserver/server.bash"

start_pulse
start_xvfb 1920x1080
kiosk_data
start_kiosk
wait_window >/dev/null
sleep 0.5
to_tapping_screen "Frozen Server"
PRESSES=3 play_and_tap
grep -q 'ofSoundPlayer: playing on "' "$WORK/err.txt" || fail "the device was not used"
kill -STOP "$PULSE_PID"
xdotool type --delay 40 "vorq"
# The saves come first; the output is then given a few seconds to stop.
wait_exit 30
kill -CONT "$PULSE_PID"
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS with the server frozen"
[ -s "$WORK/data/fs1.xml" ] || fail "no tapping file data/fs1.xml"
[ -s "$WORK/data/scores.xml" ] || fail "no data/scores.xml"
[ "$(first_taps "$WORK/data/fs1.xml" | wc -l)" -eq 3 ] || fail "taps: $(cat "$WORK/data/fs1.xml")"
echo "ok: status 0, tapping file and scores saved with the sound server frozen"
