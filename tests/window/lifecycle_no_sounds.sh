#!/usr/bin/env bash
# The real kiosk refuses to run without at least two songs: with an empty
# sounds folder, and with a single song, it prints the message, ends with
# status 0 and writes nothing into the data folder.
# Usage: lifecycle_no_sounds.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

start_xvfb 640x480
copy_demo_data
keep="$(ls "$WORK"/data/sounds/*.wav | head -1)"

for songs in 0 1; do
    find "$WORK/data/sounds" -mindepth 1 -delete
    [ "$songs" -eq 1 ] && cp "$SRC/data/sounds/$(basename "$keep")" "$WORK/data/sounds/"
    before="$(cd "$WORK/data" && find . | sort)"
    start_kiosk
    wait_exit 60
    [ "$KIOSK_STATUS" -eq 0 ] || fail "$songs song(s): exit status $KIOSK_STATUS"
    grep -qx "NO SOUNDS IN THE SOUND DIRECTORY!" "$WORK/out.txt" || fail "$songs song(s): no message"
    after="$(cd "$WORK/data" && find . | sort)"
    [ "$before" = "$after" ] || fail "$songs song(s): files changed: $(diff <(echo "$before") <(echo "$after"))"
done
echo "ok: refused to start with 0 and 1 songs"
