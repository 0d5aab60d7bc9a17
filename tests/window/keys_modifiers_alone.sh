#!/usr/bin/env bash
# Modifier keys pressed on their own type nothing: after "vor", Right Shift
# (whose special code would give "q") and every other modifier leave the real
# kiosk running with the default exit code "vorq", and "q" then quits it.
# Usage: keys_modifiers_alone.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
# The demo's 1000 frames a second keep a core busy; keys are handled between
# frames at any rate.
set_setting fps 60
set_setting fullscreen 0
grep -q "<passToExit>vorq</passToExit>" "$WORK/data/settings.xml" || fail "the demo exit code is not vorq"
start_kiosk
WID="$(wait_window)"

# Keys go through XTest to the window under the pointer. The modifiers go by
# keycode (the server's evdev map), so that each is pressed alone: Right
# Shift, Left Shift, both Ctrl, both Alt, both Super, Num Lock, Caps Lock.
xdotool mousemove --sync --window "$WID" 20 20
xdotool type --delay 40 "vor"
for keycode in 62 50 37 105 64 108 133 134 77 77 66 66; do
    xdotool keydown "$keycode" keyup "$keycode"
done
sleep 1
kill -0 "$KIOSK_PID" 2>/dev/null || fail "a modifier key completed the exit code"
[ -e "$WORK/data/scores.xml" ] && fail "scores written while running"

xdotool type --delay 40 "q"
wait_exit 10
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
[ -s "$WORK/data/scores.xml" ] || fail "no data/scores.xml after quitting"
echo "ok: modifiers typed nothing, the exit code quit"
