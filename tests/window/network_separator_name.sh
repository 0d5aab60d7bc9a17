#!/usr/bin/env bash
# Two real kiosks under Xvfb on a copy of the demo data, a server kiosk and a
# client kiosk: two participants, one after the other, type the same name
# holding the log-in request's separator, "Kim<&>Lee Park", at the client
# (NEW, START; the client is started anew between them). The separator never
# reaches the server as one: the server stores the name "kimlee park" twice,
# each with a time stamp of its own, and tells the second participant another
# user ID (kp2) than the first (kp1), rather than taking the second request
# for a resend of the first.
# Usage: network_separator_name.sh <build folder> <source folder>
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

server_beside_client

# start_client: the client kiosk, its output appended to out.txt; sets WID
# once its log-in screen is drawn (clicks before its first frame find no
# screen).
start_client() {
    (cd "$WORK/client" && exec "$BUILD/kiosk/kiosk" >>"$WORK/out.txt" 2>>"$WORK/err.txt") &
    KIOSK_PID=$!
    WID="$(window_besides "$SERVER_WIN")" || fail "no window of the client kiosk"
    local x y w h colors
    read -r x y w h < <(widget_box login START)
    for _ in $(seq 1 300); do
        colors="$(import -window "$WID" -crop "${w}x${h}+${x}+${y}" +repage -format %k info: 2>/dev/null || true)"
        [ "${colors:-0}" -gt 1 ] 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the client kiosk's log-in screen was not drawn"
}
# register N: a participant types the name at the client; the N-th reply
# reaches it.
register() {
    click_widget login NEW
    click_widget login ID
    xdotool type --delay 40 "Kim<&>Lee Park"
    click_widget login START
    for _ in $(seq 1 400); do
        [ "$(grep -c " received back message " "$WORK/out.txt" || true)" -ge "$1" ] && return 0
        sleep 0.05
    done
    fail "no reply to registration $1"
}
quit_client() {
    xdotool mousemove --window "$WID" 20 20
    xdotool type --delay 40 "vorq"
    wait_exit 30
    [ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
}

start_client
register 1
quit_client
start_client
register 2
quit_client

replies="$(grep " received back message " "$WORK/out.txt")"
[ "$replies" = " received back message 0<&>kp1<&>
 received back message 1<&>kp2<&>" ] || fail "the replies were: $replies"
STAMP='[0-9]{4}(-[0-9]{2}){5}-[0-9]{3}'
[ "$(grep -cE "message: 1<&>kp<&>kimlee park<&>$STAMP<&>$" "$WORK/server-out.txt")" -eq 2 ] ||
    fail "the server did not receive two requests with the name kimlee park"
USERS="$(cat "$WORK/server/data/users.xml")"
[ "$(grep -cx "        <fullname>kimlee park</fullname>" <<<"$USERS")" -eq 2 ] ||
    fail "users.xml does not hold kimlee park twice: $USERS"
grep -qx "        <name>kp1</name>" <<<"$USERS" || fail "no kp1 in users.xml: $USERS"
grep -qx "        <name>kp2</name>" <<<"$USERS" || fail "no kp2 in users.xml: $USERS"
dates="$(grep -oE "<date>$STAMP</date>" <<<"$USERS" | sort -u | wc -l)"
[ "$dates" -eq 2 ] || fail "not two time stamps in users.xml: $USERS"
echo "ok: two participants typing \"Kim<&>Lee Park\" got kp1 and kp2"
