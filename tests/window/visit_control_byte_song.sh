#!/usr/bin/env bash
# Songs whose file names hold a control byte (0x01), on the real kiosk full
# screen under Xvfb, with the demo songs renamed so that every one holds it:
#   1. NEW, "anna maria", START, START on the instructions screen, PLAYF,
#      taps on SPACE, QUIT: data/am1.xml is written, well-formed (xmllint),
#      with U+FFFD where the song's name held the byte and no character
#      reference to a control character. The exit code quits.
#   2. The kiosk starts again: EXISTING, "am1", START opens the tapping
#      screen at the second song (its SONG ID label is not the first
#      visit's); PLAYF, taps, the exit code: the exit handler saves a run of
#      two songs, the first with the first visit's taps. Nothing was kept
#      aside as another participant's.
# Usage: visit_control_byte_song.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

command -v xmllint >/dev/null || fail "xmllint is missing (Debian package libxml2-utils)"

start_xvfb 1280x1024
copy_demo_data
CTRL="$(printf '\001')"
for song in "$WORK"/data/sounds/*.wav; do
    mv "$song" "$WORK/data/sounds/demo${CTRL}$(basename "$song")"
done
set_setting fullscreen 1
set_setting fps 60
set_setting launchScript 0
set_setting verbose 0
set_setting passToExit vorq
set_setting minTaps 1
kiosk_layout

INSTR_ID="$(label_region instructions)"
TAP_ID="$(label_region tapping)"
# The "SONG ID" label grows with its number from the set-up text's left edge.
read -r sx sy sw sh < <(widget_box tapping "SONG ID")
SONG_ID="$((sw + 80))x$((sh + 8))+$((sx - 4))+$((sy - 4))"

# taps: SPACE for three seconds, from the moment after PLAYF (the song
# starts in the next frame; a tap before it counts for nothing).
taps() {
    xdotool type --delay 300 "          "
}

# ---- visit 1: a new participant taps the first song and leaves --------------
start_full_screen_kiosk
shot_region "$INSTR_ID" "$WORK/instr-id-before.png"
click_widget login ID
xdotool type --delay 50 "anna maria"
click_widget login START
xdotool mousemove 5 5
settled_region "$INSTR_ID" "$WORK/instr-id-before.png" "$WORK/instr-id-1.png" \
    "the instructions screen did not show a user ID"
shot_region "$TAP_ID" "$WORK/tap-id-before.png"
click_widget instructions START
xdotool mousemove 5 5
settled_region "$TAP_ID" "$WORK/tap-id-before.png" "$WORK/tap-id-1.png" "the tapping screen did not open"
shot_region "$SONG_ID" "$WORK/song-id-1.png"
click_widget tapping PLAYF
taps
click_widget tapping QUIT
for _ in $(seq 1 600); do
    [ -s "$WORK/data/am1.xml" ] && break
    sleep 0.1
done
[ -s "$WORK/data/am1.xml" ] || fail "QUIT wrote no data/am1.xml"
quit_kiosk

FIRST="$(cat "$WORK/data/am1.xml")"
xmllint --noout "$WORK/data/am1.xml" 2>"$WORK/xmllint.txt" ||
    fail "data/am1.xml is not well-formed: $(cat "$WORK/xmllint.txt")"
grep -q "<fileName>sounds/demo$(printf '\357\277\275')demo" <<<"$FIRST" ||
    fail "no U+FFFD where the song's name held 0x01: $FIRST"
grep -qiE '&#x0*([0-8bcef]|1[0-9a-f]);|&#0*([0-8]|1[124-9]|2[0-9]|3[01]);' <<<"$FIRST" &&
    fail "a character reference to a control character: $FIRST"
[ "$(grep -c "<song " <<<"$FIRST")" -eq 1 ] || fail "one song done: $FIRST"
TAPS_1="$(grep -m1 "<transcription>" <<<"$FIRST")"
grep -q "<transcription>[0-9]" <<<"$TAPS_1" || fail "the first song has no taps: $FIRST"

# ---- visit 2: the participant returns ---------------------------------------
start_full_screen_kiosk
shot_region "$TAP_ID" "$WORK/tap-id-login.png"
click_widget login EXISTING
click_widget login ID
xdotool type --delay 50 "am1"
click_widget login START
xdotool mousemove 5 5
settled_region "$TAP_ID" "$WORK/tap-id-login.png" "$WORK/tap-id-2.png" \
    "the tapping screen did not open for am1"
same_picture "$WORK/tap-id-1.png" "$WORK/tap-id-2.png" || fail "the tapping screen shows another user ID"
shot_region "$SONG_ID" "$WORK/song-id-2.png"
mkdir -p "$BUILD/artifacts"
import -window "$WID" "$BUILD/artifacts/control-byte-song-resumed.png" || true
same_picture "$WORK/song-id-1.png" "$WORK/song-id-2.png" &&
    fail "the run started again at the first song (see artifacts/control-byte-song-resumed.png)"
click_widget tapping PLAYF
taps
quit_kiosk

SECOND="$(cat "$WORK/data/am1.xml")"
[ "$(grep -c "<song " <<<"$SECOND")" -eq 2 ] || fail "the resumed run does not hold two songs: $SECOND"
[ "$(grep -m1 "<transcription>" <<<"$SECOND")" = "$TAPS_1" ] || fail "the first visit's taps are lost: $SECOND"
xmllint --noout "$WORK/data/am1.xml" 2>"$WORK/xmllint.txt" ||
    fail "data/am1.xml is not well-formed: $(cat "$WORK/xmllint.txt")"
ls "$WORK/data" | grep -q "am1.xml.earlier-" && fail "the file was kept aside as another's: $(ls "$WORK/data")"
grep -q "before this participant's run" "$WORK/err.txt" && fail "the log: $(cat "$WORK/err.txt")"
echo "ok: a song named with 0x01 is written as U+FFFD; am1 resumed at the second song with the first visit's taps"
