#!/usr/bin/env bash
# A key held down is one press: on the real kiosk's tapping screen, SPACE and
# TAB each held through the X server's auto-repeat give one tap, and two quick
# presses that reach a kiosk whose frame loop lags (stopped while they are
# typed) still give two taps.
# Usage: keys_held_once.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1024x768
copy_demo_data
# The demo's 1000 frames a second keep a core busy; keys are handled between
# frames at any rate.
set_setting fps 60
set_setting fullscreen 1
set_setting launchScript 0
kiosk_layout
start_kiosk
WID="$(wait_window)"
for _ in $(seq 1 200); do
    geometry="$(xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p')"
    [ "$geometry" = "1024x768" ] && break
    sleep 0.05
done
[ "$geometry" = "1024x768" ] || fail "the window did not go full screen ($geometry)"

# wait_until SECONDS WHAT COMMAND...: polls the command until it succeeds.
wait_until() {
    local seconds="$1" what="$2"
    shift 2
    for _ in $(seq 1 $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}
dial_differs() {
    shot_widget tapping % "$WORK/dial.png" 12
    ! same_picture "$WORK/dial.png" "$1"
}

click_widget login ID
xdotool type --delay 30 "Held Keys"
click_widget login START
wait_until 20 "the log-in did not complete" grep -qs "held keys" "$WORK/data/users.xml"

# The dial of the tapping screen shows 0.00 until the song plays and then
# moves: the taps below come only once the song really plays.
shot_widget tapping % "$WORK/before.png" 12
click_widget instructions START
settled_widget tapping % "$WORK/before.png" "$WORK/still.png" 12
click_widget tapping PLAYF
wait_until 60 "the song does not play" dial_differs "$WORK/still.png"

# Keys go to the window under the pointer, typed through XTest so that the
# server repeats them as it does for a real keyboard.
xdotool mousemove --sync --window "$WID" 20 20
for key in space Tab; do
    xdotool keydown "$key"
    sleep 1.6
    xdotool keyup "$key"
    kill -STOP "$KIOSK_PID"
    xdotool keydown "$key" keyup "$key" keydown "$key"
    kill -CONT "$KIOSK_PID"
    sleep 0.2
    xdotool keyup "$key"
done

# QUIT keeps the run, with its taps, in the participant's tapping file.
click_widget tapping QUIT
wait_until 20 "no tapping file" grep -qs "<transcription>" "$WORK/data/hk1.xml"
count() { sed -n "s|.*<$1>\(.*\)</$1>.*|\1|p" "$WORK/data/hk1.xml" | head -1 | wc -w; }
space_taps="$(count transcription)"
tab_taps="$(count transcription2)"
[ "$space_taps" -eq 3 ] || fail "SPACE held, then pressed twice: $space_taps taps, not 3"
[ "$tab_taps" -eq 3 ] || fail "TAB held, then pressed twice: $tab_taps taps, not 3"

xdotool type --delay 40 "vorq"
wait_exit 10
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
echo "ok: a held key tapped once, two quick presses twice"
