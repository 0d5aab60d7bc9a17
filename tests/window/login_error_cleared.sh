#!/usr/bin/env bash
# The log-in screen's message, full screen on a 1280 x 1024 display with the
# fallback font (the demo data ships no widget font):
#   1. EXISTING, zz9, START: the refusal shows in the room left of where the
#      rules end; nothing of it right of there, and the description beside
#      it exactly as before;
#   2. then ab1, whose run is complete: the thank-you screen; FINISH: the
#      log-in screen again, without the earlier message.
# Pictures stay in <build folder>/artifacts/login-error.png and
# login-after-finish.png for a person to look at.
# Usage: login_error_cleared.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
set_setting fullscreen 1
set_setting launchScript 0
set_setting fps 60

# ab1 (numeric id 1) has tapped every song, in the order the kiosk gives
# user 1: the kiosk's song order generator seeded with the numeric id.
SONGS=()
while IFS= read -r f; do SONGS+=("sounds/$(basename "$f")"); done < <(ls "$WORK"/data/sounds/*.wav | LC_ALL=C sort)
N=${#SONGS[@]}
[ "$N" -ge 2 ] || fail "the demo data has $N songs"
ORDER=()
for i in $(seq 1 "$N"); do ORDER+=("$i"); done
state=1
for ((i = N - 1; i >= 1; i--)); do
    state=$(((state * 214013 + 2531011) & 0xFFFFFFFF))
    j=$((((state >> 16) & 0x7FFF) % N))
    t=${ORDER[i]} ORDER[i]=${ORDER[j]} ORDER[j]=$t
done
{
    printf '<tapping userID="1" currentSound="%d">\n    <songIndexes>' "$N"
    for o in "${ORDER[@]}"; do printf '%d ' $((o - 1)); done
    printf '</songIndexes>\n'
    for o in "${ORDER[@]}"; do
        printf '    <song songID="%d" tryNo="1">\n' $((o - 1))
        printf '        <fileName>%s</fileName>\n' "${SONGS[o - 1]}"
        printf '        <transcription>812 1437 2055 </transcription>\n'
        printf '        <transcription2></transcription2>\n'
        printf '    </song>\n'
    done
    printf '</tapping>\n'
} >"$WORK/data/ab1.xml"
cat >"$WORK/data/users.xml" <<'XML'
<users>
    <records>1</records>
    <maxID>1</maxID>
    <user>
        <ID>1</ID>
        <name>ab1</name>
        <fullname>anna berg</fullname>
        <date>2014-01-01-10-00-00-000</date>
    </user>
</users>
XML

kiosk_layout
read -r RX RY RW _ < <(widget_box login SPACER)
read -r EX EY _ _ < <(widget_box login ERRORS)
read -r _ LY _ _ < <(widget_box login OFX_UI_SPACER)
RULE_END=$((RX + RW))
DIM="$(sed -n 's|.*<itemDimGUI>\([0-9]*\)</itemDimGUI>.*|\1|p' "$WORK/data/settings.xml")"
DESC_X=$((RULE_END + 2 * DIM))
# The label's room: from its left edge to the rules' end, from its top to
# the lower rule. Right of the rules' end, over the same height and more:
# the gap before the description, and the description.
ROOM="$((RULE_END + 2 - EX + 2))x$((LY - EY + 1))+$((EX - 2))+$((EY - 2))"
GAP="$((DESC_X - RULE_END - 4))x$((LY - EY + 1))+$((RULE_END + 2))+$((EY - 2))"
RIGHT="$((1280 - RULE_END - 2))x$((LY + 4 - RY))+$((RULE_END + 2))+$RY"

start_kiosk
WID="$(wait_window)"
wait_full_screen "$WID"

SHOT="$WORK/shot.png"
# ink AREA: pixels of the last shot in AREA (WxH+X+Y) that are not the grey
# of the background.
ink() {
    convert "$SHOT" -crop "$1" +repage -fill black -fuzz 2% -opaque 'rgb(150,150,150)' \
        -fill white +opaque black -format '%[fx:round(mean*w*h)]' info:
}
# settle TEST: shots until TEST holds on two shots in a row that are alike
# (a kiosk with little CPU time may be between frames), for up to a minute.
settle() {
    local previous="$WORK/previous.png"
    rm -f "$previous"
    for _ in $(seq 1 120); do
        kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended"
        import -window "$WID" "$SHOT" || fail "no screenshot"
        if "$@" && [ -f "$previous" ] && same_picture "$SHOT" "$previous"; then return 0; fi
        cp "$SHOT" "$previous"
        sleep 0.5
    done
    fail "the screen never showed what $* waits for"
}
description_shown() { [ "$(ink "$RIGHT")" -gt 200 ]; }
description_gone() { [ "$(ink "$RIGHT")" -eq 0 ]; }
message_shown() { description_shown && [ "$(ink "$ROOM")" -gt 50 ]; }

mkdir -p "$BUILD/artifacts"

# The log-in screen before anyone touches it: the description beside the
# rules, nothing in the label's room.
settle description_shown
convert "$SHOT" -crop "$RIGHT" +repage "$WORK/right-before.png"
[ "$(ink "$ROOM")" -eq 0 ] || fail "something in the message's room at start"

# 1. An unknown user ID.
click_widget login EXISTING
click_widget login ID
xdotool type --delay 40 zz9
click_widget login START
settle message_shown
cp "$SHOT" "$BUILD/artifacts/login-error.png"
[ "$(ink "$GAP")" -eq 0 ] || fail "the message runs past the rules' end (see $BUILD/artifacts/login-error.png)"
convert "$SHOT" -crop "$RIGHT" +repage "$WORK/right-after.png"
same_picture "$WORK/right-before.png" "$WORK/right-after.png" ||
    fail "the description changed under the message (see $BUILD/artifacts/login-error.png)"

# 2. ab1, whose run is complete: the thank-you screen, then FINISH.
click_widget login ID
xdotool type --delay 40 ab1
click_widget login START
settle description_gone
read -r FX FY FW FH < <(widget_box thanks FINISH)
[ "$(ink "${FW}x${FH}+${FX}+${FY}")" -gt $((FW * FH / 2)) ] || fail "no FINISH button after ab1's log-in"
click_widget thanks FINISH
settle description_shown
cp "$SHOT" "$BUILD/artifacts/login-after-finish.png"
[ "$(ink "$ROOM")" -eq 0 ] ||
    fail "the log-in screen still shows a message after FINISH (see $BUILD/artifacts/login-after-finish.png)"
echo "ok: $BUILD/artifacts/login-error.png $BUILD/artifacts/login-after-finish.png"
