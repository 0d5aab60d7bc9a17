#!/usr/bin/env bash
# A key released while the real kiosk's window does not have the keyboard is
# not held for ever: pressed in the window, released with the pointer (and so
# the keyboard) outside, the next press of the same key in the window counts.
# The exit code is "kk".
# Usage: keys_released_elsewhere.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
# The demo's 1000 frames a second keep a core busy; keys are handled between
# frames at any rate.
set_setting fps 60
set_setting fullscreen 0
set_setting passToExit kk
start_kiosk
WID="$(wait_window)"

# No window manager: the keyboard goes to the window under the pointer. The
# window is 640 x 480 at the top-left corner of the 1280 x 1024 screen.
xdotool mousemove --sync 20 20
xdotool keydown k
xdotool mousemove --sync 1000 800
xdotool keyup k
xdotool mousemove --sync 20 20
sleep 0.5
kill -0 "$KIOSK_PID" 2>/dev/null || fail "one press of k quit"
xdotool key k
wait_exit 10
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
echo "ok: the press after a release elsewhere counted"
