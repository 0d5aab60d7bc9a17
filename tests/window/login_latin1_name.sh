#!/usr/bin/env bash
# A name with a letter beyond ASCII, typed on the real keyboard path: the
# kiosk full screen under Xvfb with the demo data, keys from xdotool on a
# Swedish keyboard map, so FreeGLUT gets Ö as its Latin-1 byte (0xD6) from
# Shift and a key of the map, as on a kiosk with such a keyboard. The capital
# is lower-cased as A to Z are, so its case never tells two participants
# apart.
#   1. NEW, "Östen Berg", START: the instructions screen shows the user ID,
#      and data/users.xml holds <name>öb1</name> and <fullname>östen
#      berg</fullname> in UTF-8; START leads to the tapping screen; the exit
#      code quits.
#   2. The kiosk starts again on the same data folder (it reads users.xml
#      anew): NEW, "östen berg", START: the instructions screen shows another
#      user ID, and users.xml holds <name>öb2</name>; the exit code quits.
#   3. It starts once more: EXISTING, "ÖB1", START opens the tapping screen,
#      showing the user ID of the first visit, not the error of an unknown
#      ID, nor the second participant's.
# Every XML file that the kiosk wrote in data/ is then well-formed XML in
# UTF-8 (xmllint). The pictures of the screens stay in
# <build folder>/artifacts/latin1-*.png.
# Usage: login_latin1_name.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

command -v xmllint >/dev/null || fail "xmllint is missing (Debian package libxml2-utils)"

start_xvfb 1280x1024
# A Swedish keyboard, with a key of its own for Ö (Shift and the key right of
# L). A letter that the keyboard map lacks, xdotool types by binding it to a
# spare keycode for a moment: the kiosk then gets the small letter (ö, for a
# keycode with one symbol) or, when it reads the key after xdotool has undone
# the binding, nothing at all.
setxkbmap -layout se || fail "cannot set a Swedish keyboard map"
copy_demo_data
# Full screen: in a 640 x 480 window the instructions screen's START lies
# below the window's edge. 60 frames a second leave the cores to the tests.
set_setting fullscreen 1
set_setting fps 60
set_setting launchScript 0
set_setting verbose 0
set_setting passToExit vorq
kiosk_layout
touch "$WORK/before-kiosk"
mkdir -p "$BUILD/artifacts"
rm -f "$BUILD"/artifacts/latin1-*.png

INSTR_ID="$(label_region instructions)"
TAP_ID="$(label_region tapping)"
read -r qx qy qw qh < <(widget_box tapping QUIT)
TAP_QUIT="$((qw + 8))x$((qh + 8))+$((qx - 4))+$((qy - 4))"

# ---- visit 1: a new participant --------------------------------------------
start_full_screen_kiosk
shot_region "$INSTR_ID" "$WORK/instr-id-before.png"
click_widget login ID
LC_ALL=C.UTF-8 xdotool type --delay 50 "Östen Berg"
click_widget login START
xdotool mousemove 5 5
# The instructions screen opens at once with its label reading "ID"; the
# user ID follows once users.xml holds it.
settled_region "$INSTR_ID" "$WORK/instr-id-before.png" "$WORK/instr-id-1.png" \
    "the instructions screen did not show a user ID"
import -window "$WID" "$BUILD/artifacts/latin1-instructions.png" || fail "no screenshot"
USERS="$(cat "$WORK/data/users.xml" 2>/dev/null || true)"
grep -qx "        <name>öb1</name>" <<<"$USERS" || fail "no <name>öb1</name> in users.xml: $USERS"
grep -qx "        <fullname>östen berg</fullname>" <<<"$USERS" ||
    fail "no <fullname>östen berg</fullname> in users.xml: $USERS"
iconv -f UTF-8 -t UTF-8 "$WORK/data/users.xml" >/dev/null || fail "users.xml is not UTF-8"

# Where the tapping screen's label will be, the instructions text is now.
shot_region "$TAP_ID" "$WORK/tap-id-before.png"
click_widget instructions START
xdotool mousemove 5 5
settled_region "$TAP_ID" "$WORK/tap-id-before.png" "$WORK/tap-id-1.png" \
    "the tapping screen did not open"
import -window "$WID" "$BUILD/artifacts/latin1-tapping-1.png" || fail "no screenshot"
shot_region "$TAP_QUIT" "$WORK/tap-quit.png"
quit_kiosk

# ---- visit 2: another participant of the same name, in small letters --------
start_full_screen_kiosk
click_widget login ID
LC_ALL=C.UTF-8 xdotool type --delay 50 "östen berg"
click_widget login START
xdotool mousemove 5 5
settled_region "$INSTR_ID" "$WORK/instr-id-before.png" "$WORK/instr-id-2.png" \
    "the instructions screen did not show a user ID to the second participant"
import -window "$WID" "$BUILD/artifacts/latin1-instructions-2.png" || fail "no screenshot"
same_picture "$WORK/instr-id-1.png" "$WORK/instr-id-2.png" &&
    fail "the second participant was shown the first one's user ID"
USERS="$(cat "$WORK/data/users.xml" 2>/dev/null || true)"
grep -qx "        <name>öb2</name>" <<<"$USERS" || fail "no <name>öb2</name> in users.xml: $USERS"
quit_kiosk

# ---- visit 3: the first participant returns, typing capitals ---------------------
start_full_screen_kiosk
shot_region "$TAP_ID" "$WORK/tap-id-login.png"
click_widget login EXISTING
click_widget login ID
LC_ALL=C.UTF-8 xdotool type --delay 50 "ÖB1"
click_widget login START
xdotool mousemove 5 5
settled_region "$TAP_ID" "$WORK/tap-id-login.png" "$WORK/tap-id-2.png" \
    "the tapping screen did not open after the returning log-in"
import -window "$WID" "$BUILD/artifacts/latin1-tapping-2.png" || fail "no screenshot"
# The tapping screen (its QUIT button where the log-in screen has none),
# with the same user ID as on the first visit.
shot_region "$TAP_QUIT" "$WORK/tap-quit-2.png"
same_picture "$WORK/tap-quit.png" "$WORK/tap-quit-2.png" ||
    fail "the tapping screen did not open for ÖB1 (see artifacts/latin1-tapping-2.png)"
same_picture "$WORK/tap-id-1.png" "$WORK/tap-id-2.png" ||
    fail "the tapping screen shows another user ID than öb1 of the first visit"
quit_kiosk

# ---- the files -----------------------------------------------------------------
[ "$(grep -c "<user>" "$WORK/data/users.xml")" -eq 2 ] || fail "users.xml: $(cat "$WORK/data/users.xml")"
written="$(find "$WORK/data" -name '*.xml' -newer "$WORK/before-kiosk" | sort)"
grep -q "/users.xml$" <<<"$written" || fail "the kiosk wrote no users.xml"
while IFS= read -r f; do
    xmllint --noout "$f" 2>"$WORK/xmllint.txt" || fail "$f is not well-formed: $(cat "$WORK/xmllint.txt")"
done <<<"$written"
echo "ok: Östen Berg got öb1, östen berg öb2, and ÖB1 logged in öb1; $(wc -l <<<"$written") XML files well-formed"
