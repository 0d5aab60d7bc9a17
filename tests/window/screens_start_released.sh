#!/usr/bin/env bash
# The real kiosk full screen on a 1280 x 1024 display under Xvfb with the
# demo data: a START press switches its own screen off before the release
# arrives, and the screen must still show START released when it comes back.
# Two visits, clicked through with xdotool:
#   1. register, START on the instructions screen, QUIT with no taps (the run
#      is discarded): the log-in screen's START looks as it did at start;
#   2. register again: the instructions screen's START looks as it did on the
#      first visit; play, tap, QUIT (the run ends), FINISH: the log-in
#      screen's START looks as it did at start.
# The pictures of each START stay in <build folder>/artifacts/start-*.png.
# Usage: screens_start_released.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
set_setting fullscreen 1
set_setting launchScript 0
set_setting verbose 0
set_setting canQuit 1
set_setting minTaps 1

(cd "$WORK" && "$BUILD/tools/kiosk-layout" 2>/dev/null) >"$WORK/layout.tsv"
# rect SCREEN NAME: "x y w h" of a widget, its caption included (a caption
# is at most 120 pixels wide).
rect() {
    awk -F'\t' -v s="$1" -v n="$2" '$1 == s && $2 == n { printf "%d %d %d %d\n", $3 - 3, $4 - 3, $5 + 126, $6 + 6; found = 1; exit }
        END { if (!found) exit 1 }' "$WORK/layout.tsv" || fail "no widget $2 on $1"
}
click() {
    local x y w h
    read -r x y w h < <(rect "$1" "$2")
    xdotool mousemove --sync $((x + 3 + (w - 126) / 2)) $((y + 3 + (h - 6) / 2)) click 1
    # Away from every widget, so nothing is drawn under the pointer.
    xdotool mousemove 5 5
}
# crop SCREEN NAME OUT: the widget's region of a fresh screenshot.
crop() {
    local x y w h
    read -r x y w h < <(rect "$1" "$2")
    import -window "$WID" "$WORK/now.png" || fail "no screenshot"
    convert "$WORK/now.png" -crop "${w}x${h}+${x}+${y}" +repage "$3"
}
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# wait_same SCREEN NAME REF WHAT: the widget's region matches REF within
# about 20 seconds (the screen changes in a frame after the click).
wait_same() {
    for _ in $(seq 1 80); do
        crop "$1" "$2" "$WORK/cur.png"
        [ "$(differing "$WORK/cur.png" "$3")" = "0" ] && return 0
        sleep 0.25
    done
    cp "$WORK/cur.png" "$BUILD/artifacts/start-$1-failed.png"
    fail "$4: $1's $2 differs from its first look in $(differing "$WORK/cur.png" "$3") pixels (see artifacts/start-$1-failed.png)"
}
# wait_change SCREEN NAME BEFORE WHAT: the region no longer matches BEFORE.
wait_change() {
    for _ in $(seq 1 80); do
        crop "$1" "$2" "$WORK/cur.png"
        [ "$(differing "$WORK/cur.png" "$3")" != "0" ] && return 0
        sleep 0.25
    done
    fail "$4"
}
# settled SCREEN NAME OUT: the region's look once two shots agree.
settled() {
    crop "$1" "$2" "$OUT_PREV"
    for _ in $(seq 1 80); do
        sleep 0.1
        crop "$1" "$2" "$3"
        [ "$(differing "$3" "$OUT_PREV")" = "0" ] && return 0
        cp "$3" "$OUT_PREV"
    done
    fail "$1's $2 does not settle"
}
OUT_PREV="$WORK/prev.png"
mkdir -p "$BUILD/artifacts"
rm -f "$BUILD"/artifacts/start-*-failed.png

start_kiosk
WID="$(wait_window)"
wait_full_screen "$WID"
xdotool mousemove 5 5

LOGIN_START="$BUILD/artifacts/start-login.png"
settled login START "$LOGIN_START"
crop login TALVORA "$WORK/title-login.png"
crop tapping PLAYF "$WORK/playf-login.png"

# ---- visit 1: QUIT discards the run --------------------------------------
click login ID
xdotool type --delay 30 "Ann Lee"
click login START
wait_change login TALVORA "$WORK/title-login.png" "the instructions screen did not open"
INSTR_START="$BUILD/artifacts/start-instructions.png"
settled instructions START "$INSTR_START"
crop instructions START "$WORK/instr-before.png"
click instructions START
wait_change instructions START "$WORK/instr-before.png" "the tapping screen did not open"
click tapping QUIT
wait_same login START "$LOGIN_START" "after QUIT discarded the run"

# ---- visit 2: a run that ends, then FINISH --------------------------------
click login ID
xdotool type --delay 30 "Bo Day"
click login START
wait_change login TALVORA "$WORK/title-login.png" "the instructions screen did not open again"
wait_same instructions START "$INSTR_START" "on the second visit"
click instructions START
wait_change instructions START "$INSTR_START" "the tapping screen did not open again"
crop tapping % "$WORK/dial-before.png"
click tapping PLAYF
wait_change tapping % "$WORK/dial-before.png" "the song did not start"
xdotool mousemove --window "$WID" 5 5
for _ in 1 2 3; do
    xdotool key --window "$WID" space
    sleep 0.2
done
crop tapping PLAYF "$WORK/playf-tapping.png"
click tapping QUIT
wait_change tapping PLAYF "$WORK/playf-tapping.png" "the thank-you screen did not open"
click thanks FINISH
wait_same login START "$LOGIN_START" "after FINISH"

# The visits really happened: two participants, and the second's taps.
grep -q "<name>al1</name>" "$WORK/data/users.xml" || fail "no al1 in data/users.xml"
grep -q "<name>bd1</name>" "$WORK/data/users.xml" || fail "no bd1 in data/users.xml"
[ -s "$WORK/data/bd1.xml" ] || fail "no tapping file data/bd1.xml"

xdotool type --delay 30 "vorq"
wait_exit 10
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
echo "ok: START looks released whenever its screen comes back"
