#!/usr/bin/env bash
# Makes data/screen.png, the picture of the tapping screen that the
# instructions screen shows: the real kiosk runs full screen under Xvfb on a
# copy of the demo data, a demo participant registers, starts the first song
# and taps; the tapping screen's widget area is then cut out of a screenshot.
#
# Usage: tools/make-screen-png.sh [build folder] [output PNG]
# (defaults: build, data/screen.png). Needs Xvfb, xdotool and ImageMagick.
set -euo pipefail
SRC="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$SRC/build}" && pwd)"
OUT="${2:-$SRC/data/screen.png}"
source "$SRC/tests/window/common.bash"

copy_demo_data
rm -f "$WORK/data/screen.png"
set_setting fullscreen 1
set_setting launchScript 0
set_setting verbose 0

# Where each widget lies, from a headless kiosk on the same data.
(cd "$WORK" && "$BUILD/tools/kiosk-layout" 2>/dev/null) >"$WORK/layout.tsv"
# center SCREEN NAME: the middle of a widget, as "x y".
center() {
    awk -F'\t' -v s="$1" -v n="$2" '$1 == s && $2 == n { printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; found = 1; exit }
        END { if (!found) exit 1 }' "$WORK/layout.tsv" || fail "no widget $2 on $1"
}
click() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(center "$1" "$2") click 1
    sleep 0.3
}

start_xvfb 1920x1080
start_kiosk
WID="$(wait_window)"
sleep 1

click login ID
xdotool type --delay 30 "Demo Player"
click login START
sleep 0.5
click instructions START
sleep 0.5
click tapping PLAYF
# Tap along for a while, so the dial shows the song under way.
xdotool mousemove 20 20
for _ in $(seq 1 12); do
    xdotool key space
    sleep 0.62
done

# The tapping screen's widgets: from the canvas corner to the farthest
# widget edge, with a margin. The "ID" label under them is left out, with
# the bottom margin kept short of it: it shows the demo participant's user
# ID, which a participant seeing the picture beside their own ID could take
# for theirs.
read -r X0 Y0 X1 Y1 < <(awk -F'\t' '$1 == "tapping" && $5 > 0 && $2 != "ID" {
        if (!n++ || $3 < x0) x0 = $3; if (n == 1 || $4 < y0) y0 = $4;
        if ($3 + $5 > x1) x1 = $3 + $5; if ($4 + $6 > y1) y1 = $4 + $6 }
    END { printf "%d %d %d %d\n", x0 - 16, y0 - 16, x1 + 16, y1 + 8 }' "$WORK/layout.tsv")
import -window "$WID" "$WORK/full.png"
convert "$WORK/full.png" -crop "$((X1 - X0))x$((Y1 - Y0))+$X0+$Y0" +repage "$OUT"
echo "wrote $OUT ($((X1 - X0)) x $((Y1 - Y0)))"

xdotool type --delay 30 "vorq"
wait_exit 10
