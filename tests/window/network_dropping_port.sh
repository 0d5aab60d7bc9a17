#!/usr/bin/env bash
# A client kiosk whose server address drops connection attempts (as a
# firewall or a switched-off machine does; here a port whose listen queue is
# full): connecting must not hold up the frame loop. The real kiosk draws its
# log-in screen at once, keeps drawing while a new participant's log-in
# waits through several connection attempts, and quits on the exit code at
# once. A blocking connect held both for over two minutes.
# Usage: network_dropping_port.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

DROPPER_PID=""
stop_dropper() {
    if [ -n "$DROPPER_PID" ]; then kill "$DROPPER_PID" 2>/dev/null || true; fi
    cleanup
}
trap stop_dropper EXIT

# A listening socket with a queue of one that is never accepted from: once
# the queue is full, the system drops further connection attempts unanswered.
python3 - "$WORK/dropper-port.txt" <<'EOF' >"$WORK/dropper.txt" 2>&1 &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(0)
port = s.getsockname()[1]
held = []
for _ in range(4):
    c = socket.socket()
    c.setblocking(False)
    try:
        c.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    held.append(c)
time.sleep(0.3)
probe = socket.socket()
probe.settimeout(2)
try:
    probe.connect(("127.0.0.1", port))
    print("the port answers: a full queue does not drop attempts here")
    sys.exit(1)
except (TimeoutError, socket.timeout):
    pass
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(port))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    time.sleep(60)
EOF
DROPPER_PID=$!
for _ in $(seq 1 200); do
    [ -s "$WORK/dropper-port.txt" ] && break
    kill -0 "$DROPPER_PID" 2>/dev/null || fail "no dropping port: $(cat "$WORK/dropper.txt")"
    sleep 0.05
done
PORT="$(cat "$WORK/dropper-port.txt")"
[ -n "$PORT" ] || fail "no dropping port"

start_xvfb 1280x1024
copy_demo_data
kiosk_layout
set_setting isClient 1
set_setting ipServer 127.0.0.1
set_setting tcpPort "$PORT"
set_setting fullscreen 0
set_setting fps 60

# drawn: the window shows the log-in screen (its white texts), not black.
drawn() {
    local mean
    mean="$(import -window "$WID" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null || echo 0)"
    awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }'
}

T0=$(date +%s%N)
start_kiosk
WID="$(wait_window)"
for _ in $(seq 1 400); do
    drawn && break
    sleep 0.05
done
drawn || fail "the window stays black while the kiosk connects"
T1=$(date +%s%N)
echo "log-in screen drawn $(( (T1 - T0) / 1000000 )) ms after the start"
[ $(( (T1 - T0) / 1000000 )) -lt 15000 ] || fail "the log-in screen took over 15 s"

# A new participant: the log-in waits through the attempts (each limited in
# time, one every five seconds) while the window goes on drawing.
xdotool mousemove --window "$WID" 20 20
xdotool windowfocus "$WID"
click_widget login ID
xdotool type --delay 40 "Bo Day"
click_widget login START
sleep 7
kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended"
drawn || fail "the window went black while the log-in waits"
T2=$(date +%s%N)
xdotool type --delay 40 "vorq"
wait_exit 60
T3=$(date +%s%N)
[ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
echo "quit $(( (T3 - T2) / 1000000 )) ms after the exit code was typed"
[ $(( (T3 - T2) / 1000000 )) -lt 15000 ] || fail "quitting took over 15 s"
echo "ok: the kiosk draws and quits while its server's port drops connection attempts"
