#!/usr/bin/env bash
# The real kiosk in a window under Xvfb, on a copy of the demo data: it keeps
# running through ordinary keys and Escape, and typing the exit code quits it
# with status 0 after its exit handler wrote the score and user tables.
# Usage: lifecycle_exit_code.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
start_kiosk
WID="$(wait_window)"
sleep 1
kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended by itself"

# Keys go to the window under the pointer (no window manager here).
xdotool mousemove --window "$WID" 20 20
xdotool windowfocus "$WID"
xdotool key --window "$WID" Escape
xdotool type --delay 40 "vor"
sleep 1
kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk quit before the code was complete"
[ -e "$WORK/data/scores.xml" ] && fail "scores written while running"

xdotool type --delay 40 "q"
wait_exit 60
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
[ -s "$WORK/data/scores.xml" ] || fail "no data/scores.xml after quitting"
[ -s "$WORK/data/users.xml" ] || fail "no data/users.xml after the server kiosk quit"
grep -q "TALVORA SERVER" "$WORK/out.txt" || fail "no role line"
echo "ok: quit with status 0 on the exit code"
