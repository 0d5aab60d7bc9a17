#!/usr/bin/env bash
# The real kiosk full screen on a 1280 x 1024 display under Xvfb, with the
# demo data and a high-score table of a few rows: after a click on SCORES a
# screenshot must show the table as a table, each row's place, user ID,
# score and songs tapped on one line (checked against the layout of a
# headless kiosk on the same data by the HighScoreShot test of test_kiosk).
# The picture stays in <build folder>/artifacts/highscore-screen.png.
# Usage: screens_highscore_shot.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1280x1024
copy_demo_data
set_setting fullscreen 1
set_setting launchScript 1
set_setting verbose 0
cat >"$WORK/data/scores.xml" <<'XML'
<scores>
    <user>
        <id>4</id>
        <name>jo1</name>
        <score>0.8571</score>
        <noTapped>3</noTapped>
    </user>
    <user>
        <id>2</id>
        <name>am12</name>
        <score>0.5</score>
        <noTapped>3</noTapped>
    </user>
    <user>
        <id>9</id>
        <name>py3</name>
        <score>0.29</score>
        <noTapped>2</noTapped>
    </user>
    <user>
        <id>1</id>
        <name>ww1</name>
        <score>0.125</score>
        <noTapped>1</noTapped>
    </user>
</scores>
XML

# Where SCORES lies, from a headless kiosk on the same data.
(cd "$WORK" && "$BUILD/tools/kiosk-layout" 2>/dev/null) >"$WORK/layout.tsv"
read -r SX SY < <(awk -F'\t' '$1 == "login" && $2 == "SCORES" { printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2 }' \
    "$WORK/layout.tsv")
[ -n "${SX:-}" ] || fail "no SCORES button in the layout"

start_kiosk
WID="$(wait_window)"
wait_full_screen "$WID"

mkdir -p "$BUILD/artifacts"
SHOT="$BUILD/artifacts/highscore-screen.png"
xdotool mousemove --sync "$SX" "$SY" click 1
xdotool mousemove 5 5
# The table shows in a frame after the click: check screenshots until one
# matches the layout, for at most about 20 seconds.
ok=""
for _ in $(seq 1 40); do
    import -window "$WID" "$SHOT" || fail "no screenshot"
    if KIOSK_SCORES_SCREENSHOT="$SHOT" KIOSK_SCREENSHOT_DATA="$WORK/data" \
        "$BUILD/tests/test_kiosk" --gtest_filter='HighScoreShot.*' --gtest_brief=1 >"$WORK/check.txt" 2>&1; then
        ok=1
        break
    fi
    sleep 0.25
done
kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended"
[ -n "$ok" ] || { cat "$WORK/check.txt" >&2; fail "the screenshot does not show the table's rows on their lines"; }
grep -q "SKIPPED" "$WORK/check.txt" && { cat "$WORK/check.txt" >&2; fail "the check was skipped"; }
echo "ok: $SHOT"
