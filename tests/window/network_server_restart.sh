#!/usr/bin/env bash
# Two real kiosks under Xvfb on a copy of the demo data: a server kiosk and a
# client kiosk. A returning participant logs in on the client (an unknown user
# ID, answered by the server); the server kiosk is then killed and started
# anew on the same port, and a new participant on the client still gets a
# user ID from it.
# Usage: network_server_restart.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

trap 'stop_server; cleanup' EXIT

# Places of the log-in screen's widgets in a 640 x 480 window.
NEW_XY="188 322"
EXISTING_XY="188 354"
ID_XY="395 327"
START_XY="200 416"

start_xvfb 1280x1024
copy_demo_data
set_setting fullscreen 0
set_setting verbose 1
split_data_folder

click() { xdotool mousemove --window "$CLIENT_WIN" $1 click 1; sleep 0.1; }

# wait_drawn X Y: the client kiosk has drawn its log-in screen around (X, Y).
# Its first frame comes only after set-up, so clicks sent earlier (the role
# line is printed at the start of set-up) could find no screen to land on.
wait_drawn() {
    local colors
    for _ in $(seq 1 300); do
        colors="$(import -window "$CLIENT_WIN" png:- 2>/dev/null |
            convert - -crop "120x80+$(($1 - 60))+$(($2 - 40))" +repage -format %k info: 2>/dev/null || true)"
        [ "${colors:-0}" -gt 1 ] 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the client kiosk's log-in screen was not drawn"
}

server_beside_client
(cd "$WORK/client" && exec "$BUILD/kiosk/kiosk" >"$WORK/out.txt" 2>"$WORK/err.txt") &
KIOSK_PID=$!
CLIENT_WIN="$(window_besides "$SERVER_WIN")" || fail "no window of the client kiosk"
wait_line "$WORK/out.txt" "TALVORA CLIENT" 10
wait_drawn $START_XY

click "$EXISTING_XY"
click "$ID_XY"
xdotool type --delay 40 "zz9"
click "$START_XY"
wait_line "$WORK/out.txt" " received back message -1<&>" 10

stop_server
start_server
wait_listening "$PORT" || fail "the new server kiosk does not listen on $PORT"
SERVER_WIN="$(window_besides "$CLIENT_WIN")" || fail "no window of the new server kiosk"
xdotool windowmove "$SERVER_WIN" 640 0

click "$NEW_XY"
click "$ID_XY"
xdotool type --delay 40 "Anna Maria"
click "$START_XY"
wait_line "$WORK/out.txt" " attempting to reconnect to server " 15
wait_line "$WORK/out.txt" " received back message 0<&>am1<&>" 10
grep -q "<name>am1</name>" "$WORK/server/data/users.xml" || fail "the new server kiosk did not keep am1"
kill -0 "$KIOSK_PID" 2>/dev/null || fail "the client kiosk ended"
echo "ok: the client kiosk logged a participant in through the restarted server kiosk"
