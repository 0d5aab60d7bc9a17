#!/usr/bin/env bash
# A user table and tapping files written by the kiosk's first version, on
# the real kiosk full screen under Xvfb, typed on a Swedish keyboard map (Ö
# and ö reach the kiosk as their Latin-1 bytes). That version wrote raw
# Latin-1 bytes, named a participant's files after the user ID in those
# bytes and lower-cased only A to Z, so its users.xml may hold Öb1 (id 0,
# "Östen Berg") beside öb1 (id 1, "östen berg"):
#   - data/<0xD6>b1.xml: Öb1's run, song 1 done;
#   - data/<0xF6>b1.xml: öb1's run, songs 1 and 2 done, and its result file
#     data/<0xF6>b1out.xml.
#   1. EXISTING, "Öb1", START: the tapping screen opens; PLAYF, taps, the
#      exit code: the exit handler saves Öb1's run under data/Öb1.xml (UTF-8
#      name) with userID 0: two songs, the first with the taps of the older
#      file.
#   2. The kiosk starts again: EXISTING, "öb1": the same for öb1 with
#      userID 1: three songs, the first two as they were; the result file is
#      data/öb1out.xml with the same bytes.
# No file is left under its Latin-1 name or kept aside as another's, and
# every XML file the kiosk wrote is well-formed.
# Usage: visit_older_version_files.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

command -v xmllint >/dev/null || fail "xmllint is missing (Debian package libxml2-utils)"

start_xvfb 1280x1024
setxkbmap -layout se || fail "cannot set a Swedish keyboard map"
copy_demo_data
set_setting fullscreen 1
set_setting fps 60
set_setting launchScript 0
set_setting verbose 0
set_setting passToExit vorq
# The songs in listing order, so that the files below name the songs that
# the first version played at their places.
set_setting randomFiles 0
kiosk_layout

L1_OE="$(printf '\326')" # Ö in Latin-1
L1_oe="$(printf '\366')" # ö
# song ID TAPS: one song element as the first version wrote it, the song's
# path with that platform's backslash.
SONGS=(demo1-rock-96bpm.wav demo2-shuffle-120bpm.wav demo3-waltz-84bpm.wav demo4-groove-132bpm.wav)
song() {
    printf '    <song songID="%s" tryNo="1">\n' "$1"
    printf '        <fileName>sounds\\%s</fileName>\n' "${SONGS[$1]}"
    printf '        <transcription>%s</transcription>\n' "$2"
    printf '        <transcription2></transcription2>\n    </song>\n'
}
{
    printf '<users>\n    <records>2</records>\n    <maxID>1</maxID>\n'
    printf '    <user>\n        <ID>0</ID>\n        <name>%sb1</name>\n' "$L1_OE"
    printf '        <fullname>%ssten Berg</fullname>\n' "$L1_OE"
    printf '        <date>2013-05-02-10-00-00-000</date>\n    </user>\n'
    printf '    <user>\n        <ID>1</ID>\n        <name>%sb1</name>\n' "$L1_oe"
    printf '        <fullname>%ssten berg</fullname>\n' "$L1_oe"
    printf '        <date>2013-05-03-10-00-00-000</date>\n    </user>\n</users>\n'
} >"$WORK/data/users.xml"
{
    printf '<tapping userID="0" currentSound="0">\n    <songIndexes>0 1 2 3 </songIndexes>\n'
    song 0 "1500 2500 "
    printf '</tapping>\n'
} >"$WORK/data/${L1_OE}b1.xml"
{
    printf '<tapping userID="1" currentSound="1">\n    <songIndexes>0 1 2 3 </songIndexes>\n'
    song 0 "1100 "
    song 1 "1200 1300 "
    printf '</tapping>\n'
} >"$WORK/data/${L1_oe}b1.xml"
printf '<results><OverallMean>0.5</OverallMean></results>\n' >"$WORK/data/${L1_oe}b1out.xml"
cp "$WORK/data/${L1_oe}b1out.xml" "$WORK/result-before.xml"
touch "$WORK/before-kiosk"

TAP_ID="$(label_region tapping)"

# visit TYPED: a returning participant types the user ID, reaches the
# tapping screen, plays the song there, taps and leaves by the exit code.
visit() {
    start_full_screen_kiosk
    shot_region "$TAP_ID" "$WORK/tap-id-login.png"
    click_widget login EXISTING
    click_widget login ID
    LC_ALL=C.UTF-8 xdotool type --delay 50 "$1"
    click_widget login START
    xdotool mousemove 5 5
    settled_region "$TAP_ID" "$WORK/tap-id-login.png" "$WORK/tap-id-now.png" \
        "the tapping screen did not open for $1"
    click_widget tapping PLAYF
    xdotool type --delay 300 "          "
    quit_kiosk
}

# first_taps FILE N: the text of the first N transcription elements.
first_taps() { grep "<transcription>" "$1" | head -n "$2"; }

# ---- Öb1 -------------------------------------------------------------------------
visit "Öb1"
OE_FILE="$WORK/data/Öb1.xml"
[ -f "$OE_FILE" ] || fail "no data/Öb1.xml: $(ls "$WORK/data")"
[ -e "$WORK/data/${L1_OE}b1.xml" ] && fail "Öb1's older file is still under its Latin-1 name"
grep -q '^<tapping userID="0"' "$OE_FILE" || fail "data/Öb1.xml is not Öb1's run: $(cat "$OE_FILE")"
[ "$(grep -c "<song " "$OE_FILE")" -eq 2 ] || fail "Öb1's run did not resume at song 2: $(cat "$OE_FILE")"
[ "$(first_taps "$OE_FILE" 1)" = "        <transcription>1500 2500 </transcription>" ] ||
    fail "Öb1's earlier taps are lost: $(cat "$OE_FILE")"
[ -e "$WORK/data/öb1.xml" ] && fail "Öb1's taps went into öb1's file"
[ -e "$WORK/data/${L1_oe}b1.xml" ] || fail "öb1's file was touched by Öb1's visit"

# ---- öb1 -------------------------------------------------------------------------
visit "öb1"
oe_FILE="$WORK/data/öb1.xml"
[ -f "$oe_FILE" ] || fail "no data/öb1.xml: $(ls "$WORK/data")"
[ -e "$WORK/data/${L1_oe}b1.xml" ] && fail "öb1's older file is still under its Latin-1 name"
grep -q '^<tapping userID="1"' "$oe_FILE" || fail "data/öb1.xml is not öb1's run: $(cat "$oe_FILE")"
[ "$(grep -c "<song " "$oe_FILE")" -eq 3 ] || fail "öb1's run did not resume at song 3: $(cat "$oe_FILE")"
[ "$(first_taps "$oe_FILE" 2)" = "$(printf '        <transcription>1100 </transcription>\n        <transcription>1200 1300 </transcription>')" ] ||
    fail "öb1's earlier taps are lost: $(cat "$oe_FILE")"
[ -e "$WORK/data/${L1_oe}b1out.xml" ] && fail "öb1's result file is still under its Latin-1 name"
cmp -s "$WORK/result-before.xml" "$WORK/data/öb1out.xml" || fail "öb1's result file changed or is gone"
grep -q '^<tapping userID="0"' "$OE_FILE" || fail "Öb1's file changed at öb1's visit"

# ---- the files ---------------------------------------------------------------------
ls "$WORK/data" | grep -q "\.earlier-" && fail "a file was kept aside as another's: $(ls "$WORK/data")"
written="$(find "$WORK/data" -maxdepth 1 -name '*.xml' -newer "$WORK/before-kiosk" | sort)"
grep -q "/users.xml$" <<<"$written" || fail "the kiosk wrote no users.xml"
while IFS= read -r f; do
    xmllint --noout "$f" 2>"$WORK/xmllint.txt" || fail "$f is not well-formed: $(cat "$WORK/xmllint.txt")"
done <<<"$written"
echo "ok: Öb1 and öb1 each reached their own run, resumed from the files named in Latin-1 bytes"
