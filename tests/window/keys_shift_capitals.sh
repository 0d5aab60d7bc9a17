#!/usr/bin/env bash
# Shift with a letter types the capital: in the real kiosk's ID field, Shift+A
# then B shows exactly what Caps Lock, A, B shows, and not what A, B shows;
# and an exit code with a capital after its first letter ("xYz") quits when
# it is typed with Shift.
# Usage: keys_shift_capitals.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
# The demo's 1000 frames a second keep a core busy; keys are handled between
# frames at any rate.
set_setting fps 60
set_setting fullscreen 0
set_setting passToExit xYz
kiosk_layout
start_kiosk
WID="$(wait_window)"

# type_into_id PREVIOUS FILE KEYS...: the keys (xdotool arguments, through
# XTest) into the emptied ID field, then RETURN, which leaves the field; the
# picture of the field once the kiosk has handled them goes to FILE.
type_into_id() {
    local previous="$1" file="$2"
    shift 2
    click_widget login ID
    xdotool key BackSpace BackSpace BackSpace BackSpace
    xdotool "$@"
    xdotool key Return
    xdotool mousemove --sync --window "$WID" 20 20
    settled_widget login ID "$previous" "$file"
}

# Each picture must differ from the one before: with Shift typing small
# letters the second one never comes.
shot_widget login ID "$WORK/empty.png"
type_into_id "$WORK/empty.png" "$WORK/shift.png" keydown Shift_L key a keyup Shift_L key b
type_into_id "$WORK/shift.png" "$WORK/lower.png" key a b
type_into_id "$WORK/lower.png" "$WORK/caps.png" key Caps_Lock a Caps_Lock b
same_picture "$WORK/shift.png" "$WORK/caps.png" || fail "Shift+A, B does not show what Caps Lock, A, B shows"

kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended"
xdotool key x keydown Shift_L key y keyup Shift_L key z
wait_exit 10
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
echo "ok: Shift typed capitals into the ID field and the exit code"
