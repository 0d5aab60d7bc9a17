#!/usr/bin/env bash
# Two real kiosks under Xvfb on a copy of the demo data, a client kiosk and a
# server kiosk that is away at first:
#   1. a returning participant's log-in on the client waits for the server;
#      after 30 s it is withdrawn, and the server that comes back later never
#      receives it, nor any further attempt from the client;
#   2. with the server away again, a returning participant's log-in waits and
#      the next person's NEW entry replaces it: when the server is back, only
#      the new participant's registration reaches it and completes.
# Usage: network_login_waits.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

trap 'stop_server; cleanup' EXIT

start_xvfb 1280x1024
copy_demo_data
kiosk_layout
set_setting fullscreen 0
set_setting verbose 1
set_setting fps 60
split_data_folder

# A port on which nothing listens now; the server kiosk takes it later.
PORT=""
for _ in $(seq 1 20); do
    PORT=$((20000 + RANDOM % 10000))
    listens "$PORT" || break
done
WORK="$WORK/server" set_setting tcpPort "$PORT"
WORK="$WORK/client" set_setting isClient 1
WORK="$WORK/client" set_setting tcpPort "$PORT"
WORK="$WORK/client" set_setting ipServer 127.0.0.1

(cd "$WORK/client" && exec "$BUILD/kiosk/kiosk" >"$WORK/out.txt" 2>"$WORK/err.txt") &
KIOSK_PID=$!
WID="$(wait_window)"
wait_line "$WORK/out.txt" "TALVORA CLIENT" 10
# The first frame comes after set-up: wait until the log-in screen is drawn.
for _ in $(seq 1 300); do
    colors="$(import -window "$WID" png:- 2>/dev/null | convert - -format %k info: 2>/dev/null || true)"
    [ "${colors:-0}" -gt 2 ] 2>/dev/null && break
    sleep 0.1
done

# server_up: the server kiosk listens on PORT, its window out of the client's way.
server_up() {
    start_server
    wait_listening "$PORT" || fail "the server kiosk does not listen on $PORT"
    local win
    win="$(window_besides "$WID")" || fail "no window of the server kiosk"
    xdotool windowmove "$win" 640 0
}
# enter NEW|EXISTING TEXT: a participant's entry and START on the client.
enter() {
    click_widget login "$1"
    click_widget login ID
    xdotool type --delay 40 "$2"
    click_widget login START
}
attempts() { grep -c " attempting to reconnect to server " "$WORK/out.txt" || true; }

# 1. Withdrawn after 30 s, never sent.
enter EXISTING zz9
sleep 32
BEFORE="$(attempts)"
[ "$BEFORE" -ge 4 ] || fail "only $BEFORE connection attempts in 32 s"
server_up
sleep 12
grep -qF "zz9" "$WORK/server-out.txt" && fail "the withdrawn request reached the server"
[ "$(attempts)" -eq "$BEFORE" ] || fail "the client went on trying after the log-in was withdrawn"
grep -q "received back message" "$WORK/out.txt" && fail "a reply came to a withdrawn log-in"
stop_server

# 2. Replaced by the next person's entry.
enter EXISTING am1
sleep 2
enter NEW "Eve Nash"
server_up
wait_line "$WORK/out.txt" " received back message 0<&>en1<&>" 20
grep -qF "1<&>en<&>eve nash<&>" "$WORK/server-out.txt" || fail "no registration of eve nash at the server"
grep -qF "am1" "$WORK/server-out.txt" && fail "the replaced request reached the server"
[ "$(grep -c "received back message" "$WORK/out.txt")" -eq 1 ] || fail "more than one reply"
grep -q "<name>en1</name>" "$WORK/server/data/users.xml" || fail "en1 is not in the server's users.xml"

xdotool mousemove --window "$WID" 20 20
xdotool type --delay 40 "vorq"
wait_exit 30
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
echo "ok: a withdrawn log-in is never sent, a replaced one never reaches the server"
