#!/usr/bin/env bash
# A client kiosk told a user ID holding a control character, on the real
# kiosk full screen under Xvfb. Its server is raw-login-server, which
# answers every request with 7<&>a<0x01>b1<&>, as no kiosk of ours would:
#   1. NEW, "anna", START: the request reaches the server; the instructions
#      screen shows a user ID; START there, PLAYF, taps, QUIT: the analysis
#      command (a test script) gives a score, and data/scores.xml holds the
#      participant's row, id 7, name ab1 (the ID cleaned as the server
#      cleans what it stores), well-formed (xmllint). The exit code quits.
#   2. The kiosk starts again and quits by the exit code: the high-score
#      table was read at start (the exit saves it with the row still in it)
#      and nothing was kept aside as damaged.
# Usage: network_told_control_id.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

command -v xmllint >/dev/null || fail "xmllint is missing (Debian package libxml2-utils)"
[ -x "$BUILD/tests/raw-login-server" ] || fail "no $BUILD/tests/raw-login-server"

RAW_PID=""
stop_raw_server() {
    if [ -n "$RAW_PID" ] && kill -0 "$RAW_PID" 2>/dev/null; then kill "$RAW_PID" 2>/dev/null || true; fi
    RAW_PID=""
    cleanup
}
trap stop_raw_server EXIT

start_xvfb 1280x1024
copy_demo_data
set_setting fullscreen 1
set_setting fps 60
set_setting verbose 0
set_setting passToExit vorq
set_setting minTaps 1
mkdir -p "$WORK/data/tools"
printf '#!/bin/sh\nprintf "<results><OverallMean>0.75</OverallMean></results>\\n" > "$2"\n' \
    >"$WORK/data/tools/analyse"
chmod +x "$WORK/data/tools/analyse"
set_setting launchScript 1
set_setting scriptDirectory tools
set_setting appToLaunchPath "path/analyse xmlin xmlout"
kiosk_layout

"$BUILD/tests/raw-login-server" "$WORK/raw-port.txt" "$(printf '7<&>a\001b1<&>')" >"$WORK/raw-out.txt" &
RAW_PID=$!
for _ in $(seq 1 200); do
    [ -s "$WORK/raw-port.txt" ] && break
    sleep 0.05
done
[ -s "$WORK/raw-port.txt" ] || fail "the raw server did not start"
set_setting isClient 1
set_setting ipServer 127.0.0.1
set_setting tcpPort "$(cat "$WORK/raw-port.txt")"

INSTR_ID="$(label_region instructions)"
TAP_ID="$(label_region tapping)"

# ---- visit: a new participant at the client kiosk -----------------------------
start_full_screen_kiosk
shot_region "$INSTR_ID" "$WORK/instr-id-before.png"
click_widget login ID
xdotool type --delay 50 "anna"
click_widget login START
xdotool mousemove 5 5
wait_line "$WORK/raw-out.txt" "1<&>an<&>anna<&>" 60
settled_region "$INSTR_ID" "$WORK/instr-id-before.png" "$WORK/instr-id.png" \
    "the instructions screen did not show a user ID"
shot_region "$TAP_ID" "$WORK/tap-id-before.png"
click_widget instructions START
xdotool mousemove 5 5
settled_region "$TAP_ID" "$WORK/tap-id-before.png" "$WORK/tap-id.png" "the tapping screen did not open"
click_widget tapping PLAYF
xdotool type --delay 300 "          "
click_widget tapping QUIT
for _ in $(seq 1 600); do
    grep -q "<name>" "$WORK/data/scores.xml" 2>/dev/null && break
    sleep 0.1
done
SCORES="$(cat "$WORK/data/scores.xml" 2>/dev/null || true)"
grep -q "<id>7</id>" <<<"$SCORES" || fail "no score of id 7 in data/scores.xml: $SCORES"
grep -q "<name>ab1</name>" <<<"$SCORES" || fail "the user ID was not cleaned: $SCORES"
xmllint --noout "$WORK/data/scores.xml" 2>"$WORK/xmllint.txt" ||
    fail "data/scores.xml is not well-formed: $(cat "$WORK/xmllint.txt")"
quit_kiosk

# ---- the next start reads the table -------------------------------------------
start_full_screen_kiosk
quit_kiosk
ls "$WORK/data" | grep -q "scores.xml.damaged-" && fail "data/scores.xml was kept aside: $(cat "$WORK/err.txt")"
SCORES="$(cat "$WORK/data/scores.xml")"
grep -q "<id>7</id>" <<<"$SCORES" && grep -q "<name>ab1</name>" <<<"$SCORES" ||
    fail "the high-score table was not read at the next start: $SCORES"
xmllint --noout "$WORK/data/scores.xml" || fail "data/scores.xml is not well-formed"
for f in "$WORK"/data/*.xml; do
    xmllint --noout "$f" 2>"$WORK/xmllint.txt" || fail "$f is not well-formed: $(cat "$WORK/xmllint.txt")"
done
echo "ok: told a user ID with 0x01, the client kiosk stored ab1 and read its high scores at the next start"
