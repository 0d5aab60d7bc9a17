#!/usr/bin/env bash
# A screenshot of the real kiosk's log-in screen, full screen on a 1920 x 1080
# display under Xvfb with the demo data, checked against the layout of a
# headless kiosk on the same data (the ScreensShot test of test_kiosk). The
# picture stays in <build folder>/artifacts/login-screen.png for a person to
# look at.
# Usage: screens_login_shot.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 1920x1080
copy_demo_data
set_setting fullscreen 1
start_kiosk
WID="$(wait_window)"
# Let the switch to full screen happen.
for _ in $(seq 1 1200); do
    geometry="$(xdotool getwindowgeometry "$WID" | sed -n 's/.*Geometry: //p')"
    [ "$geometry" = "1920x1080" ] && break
    sleep 0.05
done
[ "$geometry" = "1920x1080" ] || fail "the window did not go full screen ($geometry)"

# The screen must come to match the layout; a kiosk that has had little CPU
# time may not have drawn its frames yet, so the shot is taken again until it
# does, for up to a minute.
mkdir -p "$BUILD/artifacts"
SHOT="$BUILD/artifacts/login-screen.png"
matched=""
for _ in $(seq 1 60); do
    sleep 1
    kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended"
    import -window "$WID" "$SHOT" || fail "no screenshot"
    if KIOSK_SCREENSHOT="$SHOT" KIOSK_SCREENSHOT_DATA="$WORK/data" \
        "$BUILD/tests/test_kiosk" --gtest_filter='ScreensShot.*' --gtest_brief=1 >"$WORK/check.txt" 2>&1; then
        matched=1
        break
    fi
done
[ -n "$matched" ] || { cat "$WORK/check.txt" >&2; fail "the screenshot does not match the layout"; }
grep -q "SKIPPED" "$WORK/check.txt" && { cat "$WORK/check.txt" >&2; fail "the check was skipped"; }
echo "ok: $SHOT"
