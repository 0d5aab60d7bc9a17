# Shared by the sound-server tests: a private PulseAudio server with a null
# sink (its own socket and runtime folder, nothing else on the machine sees
# it), a recorder on the sink's monitor, a private JACK server, and the real
# kiosk driven onto the tapping screen. Source it after
# tests/window/common.bash. Every server started here is stopped on every
# way out; a machine where a server cannot run skips the test (status 77).

PULSE_PID=""
JACK_PID=""
REC_PID=""
# PortAudio's JACK host API meets only the JACK server of this test, if any.
export JACK_DEFAULT_SERVER="kiosk-test-$$"
export JACK_NO_START_SERVER=1

stop_pid() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null || true
}

sound_cleanup() {
    stop_pid "$REC_PID"
    # A stopped server must go on to hear its TERM.
    [ -n "$PULSE_PID" ] && kill -CONT "$PULSE_PID" 2>/dev/null
    [ -n "$JACK_PID" ] && stop_jack
    stop_pid "$PULSE_PID"
    cleanup
}
trap sound_cleanup EXIT

skip() {
    echo "SKIP: $*"
    exit 77
}

# start_pulse: PulseAudio in user space on a null sink "ci_out"; the kiosk
# and the tools started after it find it through PULSE_SERVER. Without D-Bus
# and X11 it starts no helper of its own.
start_pulse() {
    local dir="$WORK/pulse"
    for tool in pulseaudio pactl parec; do
        command -v "$tool" >/dev/null || skip "no $tool (scripts/install-deps --test installs it)"
    done
    mkdir -p "$dir"
    chmod 700 "$dir"
    cat >"$dir/server.pa" <<EOF
load-module module-null-sink sink_name=ci_out rate=48000 channels=2
set-default-sink ci_out
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
EOF
    export XDG_RUNTIME_DIR="$dir" HOME="$dir" PULSE_SERVER="unix:$dir/native"
    env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled: \
        pulseaudio -n -F "$dir/server.pa" --exit-idle-time=-1 --disallow-exit \
        --daemonize=no --use-pid-file=no >"$WORK/pulse.txt" 2>&1 &
    PULSE_PID=$!
    for _ in $(seq 1 200); do
        pactl info >/dev/null 2>&1 && return 0
        kill -0 "$PULSE_PID" 2>/dev/null || skip "PulseAudio did not start: $(tail -3 "$WORK/pulse.txt")"
        sleep 0.05
    done
    skip "PulseAudio does not answer on $PULSE_SERVER"
}

# start_recorder FILE: records what the sink plays, mono at 44.1 kHz (the
# demo songs' rate). A recorder with a short latency also keeps the sink
# from idling at a long one.
start_recorder() {
    parec -d ci_out.monitor --latency-msec=30 --rate=44100 --channels=1 --format=s16le \
        --file-format=wav "$1" 2>"$WORK/parec.txt" &
    REC_PID=$!
    sleep 0.5
    kill -0 "$REC_PID" 2>/dev/null || fail "the recorder did not start: $(cat "$WORK/parec.txt")"
}

stop_recorder() {
    kill -INT "$REC_PID" 2>/dev/null || true
    stop_pid "$REC_PID"
    REC_PID=""
}

# start_jack: a JACK server on its dummy driver under this test's private
# name (the name must equal JACK_DEFAULT_SERVER, or the server refuses
# clients).
start_jack() {
    command -v jackd >/dev/null || skip "no jackd (scripts/install-deps --test installs jackd1 where jackd2 is not installed)"
    jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 44100 >"$WORK/jack.txt" 2>&1 &
    JACK_PID=$!
    for _ in $(seq 1 200); do
        kill -0 "$JACK_PID" 2>/dev/null || skip "jackd did not start: $(tail -3 "$WORK/jack.txt")"
        ls /dev/shm/jack-"$(id -u)"/"$JACK_DEFAULT_SERVER"/jack_0 >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    skip "jackd does not answer"
}

stop_jack() {
    stop_pid "$JACK_PID"
    JACK_PID=""
    # A server that had to be killed leaves its folder behind.
    rm -rf "/dev/shm/jack-$(id -u)/$JACK_DEFAULT_SERVER"
}

# kiosk_data: the demo data for a kiosk that plays the first demo song
# first, full screen (the widget positions are then window positions).
kiosk_data() {
    copy_demo_data
    set_setting fullscreen 1
    set_setting launchScript 0
    set_setting randomFiles 0
    (cd "$WORK" && "$BUILD/tools/kiosk-layout" 2>/dev/null) >"$WORK/layout.tsv"
}

# center SCREEN NAME: the middle of a widget, as "x y".
center() {
    awk -F'\t' -v s="$1" -v n="$2" '$1 == s && $2 == n { printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2; found = 1; exit }
        END { if (!found) exit 1 }' "$WORK/layout.tsv" || fail "no widget $2 on $1"
}

# to_tapping_screen NAME: registers a new participant and opens the
# tapping screen of the first song (which loads it, and opens the sound
# output).
to_tapping_screen() {
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(center login ID) click 1
    sleep 0.3
    xdotool type --delay 30 "$1"
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(center login START) click 1
    sleep 0.8
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(center instructions START) click 1
    sleep 1.5
}

# PRESSES: SPACE this many times, every half second from one second after
# PLAY; one xdotool process keeps the intervals the same in every run.
PRESSES=12
play_and_tap() {
    local chain=()
    for _ in $(seq 1 "$PRESSES"); do chain+=(sleep 0.5 key space); done
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(center tapping PLAYF) click 1 sleep 0.5 "${chain[@]}"
}

# first_taps FILE: the first song's first tap list, one number a line.
first_taps() {
    sed -n 's|.*<transcription>\(.*\)</transcription>.*|\1|p' "$1" | head -1 | tr ' ' '\n' | sed '/^$/d'
}
