#!/usr/bin/env bash
# Dead keys compose as in any other program, on the real keyboard path: the
# kiosk in the C locale (as on a CI machine), keys typed with xdotool on two
# keyboard maps whose accents are dead keys.
#   1. Spanish map: NEW, "José Pérez" typed with the dead acute, START:
#      data/users.xml holds <name>jp1</name> and <fullname>josé
#      pérez</fullname>, é as the two bytes of UTF-8 (C3 A9). On the tapping
#      screen, with the song playing, the dead acute then SPACE, and the dead
#      acute then TAB: the tapping file holds exactly one tap of each.
#   2. US-International map: NEW, "René" typed with its dead acute (the
#      apostrophe key), START: users.xml holds <name>re1</name> and
#      <fullname>rené</fullname>, é again C3 A9.
# Usage: keys_dead_keys.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1024x768
copy_demo_data
# Full screen: in a 640 x 480 window the instructions screen's START lies
# below the window's edge. 60 frames a second leave the cores to the tests.
set_setting fps 60
set_setting fullscreen 1
set_setting launchScript 0
kiosk_layout
unset LC_ALL LC_CTYPE
export LANG=C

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
full_screen() {
    local geometry=""
    for _ in $(seq 1 1200); do
        geometry="$(xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p')"
        [ "$geometry" = "1024x768" ] && return 0
        sleep 0.05
    done
    fail "the window did not go full screen ($geometry)"
}
dial_differs() {
    shot_widget tapping % "$WORK/dial.png" 12
    ! same_picture "$WORK/dial.png" "$1"
}
# has_line FILE LINE: the file holds the line, byte for byte.
has_line() { grep -qxF -- "$2" "$1" 2>/dev/null; }
quit_kiosk() {
    xdotool mousemove --sync --window "$WID" 20 20
    xdotool type --delay 40 "vorq"
    wait_exit 20
    [ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
}

# ---- a Spanish keyboard ------------------------------------------------------
setxkbmap -layout es || fail "cannot set a Spanish keyboard map"
start_kiosk
WID="$(wait_window)"
full_screen
click_widget login ID
xdotool key --delay 40 J o s dead_acute e space P dead_acute e r e z
click_widget login START
wait_until 30 "no jp1 in users.xml: $(cat "$WORK/data/users.xml" 2>/dev/null)" \
    has_line "$WORK/data/users.xml" "        <name>jp1</name>"
has_line "$WORK/data/users.xml" $'        <fullname>jos\xc3\xa9 p\xc3\xa9rez</fullname>' ||
    fail "José Pérez is not stored composed: $(grep fullname "$WORK/data/users.xml" | od -c)"

shot_widget tapping % "$WORK/before.png" 12
click_widget instructions START
settled_widget tapping % "$WORK/before.png" "$WORK/still.png" 12
click_widget tapping PLAYF
wait_until 20 "the song does not play" dial_differs "$WORK/still.png"
xdotool mousemove --sync --window "$WID" 20 20
xdotool key --delay 100 dead_acute space dead_acute Tab
sleep 0.5
# QUIT keeps the run, with its taps, in the participant's tapping file.
click_widget tapping QUIT
wait_until 20 "no tapping file" grep -qs "<transcription>" "$WORK/data/jp1.xml"
count() { sed -n "s|.*<$1>\(.*\)</$1>.*|\1|p" "$WORK/data/jp1.xml" | head -1 | wc -w; }
space_taps="$(count transcription)"
tab_taps="$(count transcription2)"
[ "$space_taps" -eq 1 ] || fail "dead acute, SPACE: $space_taps SPACE taps, not 1"
[ "$tab_taps" -eq 1 ] || fail "dead acute, TAB: $tab_taps TAB taps, not 1"
quit_kiosk

# ---- a US-International keyboard ---------------------------------------------
setxkbmap -layout us -variant intl || fail "cannot set a US-International keyboard map"
start_kiosk
WID="$(wait_window)"
full_screen
click_widget login ID
xdotool key --delay 40 R e n dead_acute e
click_widget login START
wait_until 30 "no re1 in users.xml: $(cat "$WORK/data/users.xml")" \
    has_line "$WORK/data/users.xml" "        <name>re1</name>"
has_line "$WORK/data/users.xml" $'        <fullname>ren\xc3\xa9</fullname>' ||
    fail "René is not stored composed: $(grep fullname "$WORK/data/users.xml" | od -c)"
quit_kiosk
echo "ok: José Pérez (Spanish) and René (US-International) stored composed; a dead key then SPACE or TAB tapped once"
