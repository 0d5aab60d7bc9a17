# Shared by the window tests: a private Xvfb, a working folder with a copy of
# the demo data, the real kiosk started in it, and cleanup of exactly what
# the test started. Source it with the build and source folders set:
#   BUILD=$1 SRC=$2; source "$SRC/tests/window/common.bash"
set -euo pipefail

WORK="$(mktemp -d /tmp/kiosk-window-XXXXXX)"
XVFB_PID=""
KIOSK_PID=""

cleanup() {
    if [ -n "$KIOSK_PID" ] && kill -0 "$KIOSK_PID" 2>/dev/null; then kill "$KIOSK_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then kill "$XVFB_PID" 2>/dev/null || true; fi
    if [ -z "${KIOSK_KEEP_TEST_DIRS:-}" ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$WORK"/out.txt "$WORK"/err.txt; do
        [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

# start_xvfb WIDTHxHEIGHT: Xvfb on a display drawn at random from a high
# range, another one when that is taken. Not the first free display: servers
# started side by side (other test runs on this machine) would all probe the
# same low numbers, and a probe can disturb the server holding the display.
start_xvfb() {
    local d="" n attempt
    for attempt in 1 2 3 4 5 6 7 8; do
        n=$(( 1000 + (RANDOM * 32768 + RANDOM) % 59000 ))
        : >"$WORK/display.txt"
        # -noreset: without it the server resets when its last client (the
        # readiness probe below) leaves, and a kiosk connecting during that
        # reset fails to open the display.
        Xvfb ":$n" -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$WORK/display.txt" >"$WORK/xvfb.txt" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 1 600); do
            d="$(cat "$WORK/display.txt" 2>/dev/null || true)"
            [ -n "$d" ] && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        [ "$d" = "$n" ] && break
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
        d=""
    done
    [ -n "$d" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.txt")"
    export DISPLAY=":$d"
    for _ in $(seq 1 600); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    fail "Xvfb on $DISPLAY does not answer"
}

# copy_demo_data: the shipped data folder (settings, texts, picture, fonts,
# songs) without anything a demo run left there, and with a TCP port that no
# parallel test can hold.
copy_demo_data() {
    mkdir -p "$WORK/data"
    cp "$SRC/data/settings.xml" "$SRC/data/description.txt" "$SRC/data/instructions.txt" "$WORK/data/"
    [ -f "$SRC/data/screen.png" ] && cp "$SRC/data/screen.png" "$WORK/data/"
    # Fonts, when an installation put its own there (none ship with the demo).
    mkdir -p "$WORK/data/GUI"
    if [ -d "$SRC/data/GUI" ]; then cp -r "$SRC/data/GUI/." "$WORK/data/GUI/"; fi
    mkdir -p "$WORK/data/sounds"
    cp "$SRC"/data/sounds/*.wav "$WORK/data/sounds/" || fail "no demo songs in $SRC/data/sounds"
    set_setting tcpPort 0
}

# set_setting KEY VALUE in the working folder's settings.xml.
set_setting() {
    sed -i "s|<$1>[^<]*</$1>|<$1>$2</$1>|" "$WORK/data/settings.xml"
    grep -q "<$1>$2</$1>" "$WORK/data/settings.xml" || fail "cannot set $1"
}

start_kiosk() {
    (cd "$WORK" && exec "$BUILD/kiosk/kiosk" >"$WORK/out.txt" 2>"$WORK/err.txt") &
    KIOSK_PID=$!
}

# Every wait below is generous: on a machine whose cores are shared with other
# builds and tests, a kiosk may get little CPU time for many seconds.

# wait_window: the kiosk's window is mapped; prints its id.
wait_window() {
    local id
    for _ in $(seq 1 1200); do
        kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended before its window showed"
        id="$(xdotool search --onlyvisible --name '^kiosk$' 2>/dev/null | head -1 || true)"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    fail "no kiosk window"
}

# wait_exit SECONDS: waits for the kiosk to end; sets KIOSK_STATUS.
wait_exit() {
    local i
    for i in $(seq 1 $(($1 * 20))); do
        kill -0 "$KIOSK_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$KIOSK_PID" 2>/dev/null && fail "the kiosk still runs after $1 s"
    set +e
    wait "$KIOSK_PID"
    KIOSK_STATUS=$?
    set -e
    KIOSK_PID=""
}

# kiosk_layout: where each widget of the four screens lies, from a headless
# kiosk on the working folder's data (tools/kiosk-layout). Run it before
# start_kiosk: both would serve the same TCP port.
kiosk_layout() {
    (cd "$WORK" && "$BUILD/tools/kiosk-layout" 2>/dev/null) >"$WORK/layout.tsv" || fail "no widget layout"
}

# widget_box SCREEN NAME: "x y width height" of a widget in window pixels.
widget_box() {
    awk -F'\t' -v s="$1" -v n="$2" '$1 == s && $2 == n { printf "%d %d %d %d\n", $3, $4, $5, $6; found = 1; exit }
        END { if (!found) exit 1 }' "$WORK/layout.tsv" || fail "no widget $2 on the $1 screen"
}

# click_widget SCREEN NAME: a left click in the middle of a widget of the
# kiosk's window $WID.
click_widget() {
    local x y w h
    read -r x y w h < <(widget_box "$1" "$2")
    xdotool mousemove --sync --window "$WID" $((x + w / 2)) $((y + h / 2)) click 1
}

# shot_widget SCREEN NAME FILE [MARGIN]: a picture of what the window shows
# where the widget lies, MARGIN pixels around it.
shot_widget() {
    local x y w h m="${4:-0}"
    read -r x y w h < <(widget_box "$1" "$2")
    import -window "$WID" -crop "$((w + 2 * m))x$((h + 2 * m))+$((x - m))+$((y - m))" +repage "$3" ||
        fail "no picture of $2"
}

# same_picture A B: the two pictures have the same pixels.
same_picture() {
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}

# settled_widget SCREEN NAME PREVIOUS FILE [MARGIN]: waits until the window
# shows, where the widget lies, something other than the picture PREVIOUS
# that then stays the same for over a second (longer than a text cursor
# takes to blink), and keeps that picture in FILE.
settled_widget() {
    local still=0
    shot_widget "$1" "$2" "$4" "${5:-0}"
    for _ in $(seq 1 150); do
        sleep 0.2
        shot_widget "$1" "$2" "$WORK/settling.png" "${5:-0}"
        if same_picture "$4" "$WORK/settling.png" && ! same_picture "$4" "$3"; then
            still=$((still + 1))
            [ "$still" -ge 6 ] && return 0
        else
            still=0
            cp "$WORK/settling.png" "$4"
        fi
    done
    fail "$2 on the $1 screen did not settle"
}

# wait_full_screen ID: the kiosk's window has gone full screen (1280 x 1024,
# the size every full-screen test's Xvfb has).
wait_full_screen() {
    local geometry=""
    for _ in $(seq 1 1200); do
        geometry="$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')"
        [ "$geometry" = "1280x1024" ] && return 0
        sleep 0.05
    done
    fail "the window did not go full screen ($geometry)"
}

# ---- two kiosks: a server kiosk in $WORK/server beside the test's client ----

SERVER_PID=""
# stop_server: kills the server kiosk (no exit handler), if it runs.
stop_server() {
    if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then kill -9 "$SERVER_PID" 2>/dev/null || true; fi
    if [ -n "$SERVER_PID" ]; then wait "$SERVER_PID" 2>/dev/null || true; fi
    SERVER_PID=""
}

# start_server: the real kiosk in $WORK/server, its output appended to
# $WORK/server-out.txt and $WORK/server-err.txt.
start_server() {
    (cd "$WORK/server" && exec "$BUILD/kiosk/kiosk" >>"$WORK/server-out.txt" 2>>"$WORK/server-err.txt") &
    SERVER_PID=$!
}

# listens PORT: something accepts connections on the port.
listens() { (exec 9<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# wait_listening PORT: the server kiosk listens on the port; false when it
# could not (the port was taken) or ended.
wait_listening() {
    for _ in $(seq 1 400); do
        kill -0 "$SERVER_PID" 2>/dev/null || return 1
        grep -q "cannot listen on port $1" "$WORK/server-err.txt" 2>/dev/null && return 1
        listens "$1" && return 0
        sleep 0.05
    done
    return 1
}

# split_data_folder: the data folder of $WORK becomes two, $WORK/server/data
# and $WORK/client/data, with the settings set so far.
split_data_folder() {
    mkdir -p "$WORK/server" "$WORK/client"
    cp -r "$WORK/data" "$WORK/server/"
    mv "$WORK/data" "$WORK/client/"
}

# server_beside_client: the server kiosk listening on a port below the range
# the system hands out by itself (another one when the server finds it taken
# after all), its window moved to the right, out of the client's way (without
# a window manager both open at the top left, and clicks go to the top one),
# and the client's settings pointed at it. Sets PORT and SERVER_WIN.
server_beside_client() {
    PORT=""
    for _ in $(seq 1 10); do
        PORT=$((20000 + RANDOM % 10000))
        listens "$PORT" && continue
        WORK="$WORK/server" set_setting tcpPort "$PORT"
        start_server
        wait_listening "$PORT" && break
        stop_server
        PORT=""
    done
    [ -n "$PORT" ] || fail "the server kiosk does not listen"
    SERVER_WIN="$(window_besides "")" || fail "no window of the server kiosk"
    xdotool windowmove "$SERVER_WIN" 640 0
    WORK="$WORK/client" set_setting isClient 1
    WORK="$WORK/client" set_setting tcpPort "$PORT"
    WORK="$WORK/client" set_setting ipServer 127.0.0.1
}

# window_besides ID: the id of a kiosk window other than ID (any, when ID is
# empty), once one shows. The kiosks' windows all have the same name, and the
# process that owns one is not told, so they are told apart by order.
window_besides() {
    local id
    for _ in $(seq 1 200); do
        for id in $(xdotool search --onlyvisible --name '^kiosk$' 2>/dev/null || true); do
            if [ "$id" != "$1" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.05
    done
    return 1
}

# wait_line FILE TEXT SECONDS
wait_line() {
    for _ in $(seq 1 $(($3 * 20))); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "--- $1" >&2
    cat "$1" >&2 || true
    fail "no \"$2\" in $1 after $3 s"
}

# ---- visits on a full-screen kiosk: its user ID labels --------------------

# label_region SCREEN: where the user ID label of a screen lies. It grows
# with its text from the left edge of the set-up "ID", so the region
# reaches far to its right.
label_region() {
    local x y w h
    read -r x y w h < <(widget_box "$1" ID)
    echo "460x$((h + 8))+$((x - 4))+$((y - 4))"
}
# shot_region REGION FILE: that part of the window $WID, now.
shot_region() {
    import -window "$WID" -crop "$1" +repage "$2" || fail "no picture"
}
# inked FILE: the picture shows something right of where a bare "ID" would
# end: the label holds a longer text.
inked() {
    [ "$(convert "$1" -crop 300x40+160+0 +repage -format %k info:)" -gt 1 ]
}
# settled_region REGION PREVIOUS FILE WHAT: waits until the region shows a
# label longer than "ID", in a picture other than PREVIOUS, that then stays
# the same for over a second, and keeps that picture in FILE. Fails with
# WHAT and a picture of the window in <build>/artifacts/<test>-failed.png.
settled_region() {
    local still=0 failed
    failed="$(basename "$0" .sh)-failed.png"
    cp "$2" "$WORK/settle-last.png"
    for _ in $(seq 1 300); do
        sleep 0.2
        kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended: $4"
        shot_region "$1" "$WORK/settle-now.png"
        if same_picture "$WORK/settle-now.png" "$WORK/settle-last.png" &&
            ! same_picture "$WORK/settle-now.png" "$2" && inked "$WORK/settle-now.png"; then
            still=$((still + 1))
            if [ "$still" -ge 6 ]; then
                cp "$WORK/settle-now.png" "$3"
                return 0
            fi
        else
            still=0
            cp "$WORK/settle-now.png" "$WORK/settle-last.png"
        fi
    done
    mkdir -p "$BUILD/artifacts"
    import -window "$WID" "$BUILD/artifacts/$failed" || true
    fail "$4 (see artifacts/$failed)"
}
# wait_drawn: the log-in screen of $WID is drawn (its first frame comes
# after set-up; a click before it finds no screen).
wait_drawn() {
    local colors
    for _ in $(seq 1 600); do
        colors="$(import -window "$WID" -crop "$(label_region login)" +repage -format %k info: 2>/dev/null || true)"
        [ "${colors:-0}" -gt 1 ] 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the log-in screen was not drawn"
}
# start_full_screen_kiosk: starts the kiosk, waits for its window ($WID)
# to fill the screen and for the log-in screen to be drawn, with the pointer
# out of the way at the top-left corner.
start_full_screen_kiosk() {
    start_kiosk
    WID="$(wait_window)"
    wait_full_screen "$WID"
    xdotool mousemove 5 5
    wait_drawn
}
# quit_kiosk: types the exit code (the settings' passToExit must be vorq)
# and expects the kiosk to end with status 0.
quit_kiosk() {
    xdotool mousemove 5 5
    xdotool type --delay 50 vorq
    wait_exit 20
    [ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
}
