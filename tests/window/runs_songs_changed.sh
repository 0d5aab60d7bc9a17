#!/usr/bin/env bash
# A song added to the sounds folder between two visits of a participant, on
# the real kiosk full screen under Xvfb (songs in listing order, silent
# playback forced with KIOSK_SILENT_AUDIO=1), driven with xdotool:
#   1. songA to songD; NEW, "Song Change", START, START; song 1 is tapped
#      twice and song 2 three times (SPACE), NEXTF after each; the exit code
#      quits. data/sc1.xml holds the two songs.
#   2. songAA.wav is added (it sorts between songA and songB, so song 2 of
#      the run is now songAA); sc1 returns: the tapping screen opens at song
#      1, the first visit's file is kept aside unchanged as
#      data/sc1.xml.earlier-<date>-<time>, one line on the log names sc1 and
#      the song that changed. Song 1 is tapped once, NEXTF; the exit code.
#   3. sc1 returns once more, the folder unchanged: the run resumes at song 2
#      with nothing kept aside; song 2 (songAA) is tapped once, NEXTF.
# No file in data/ then pairs a tap list of the first visit with another song
# than the one it was made on. Pictures of the screens stay in
# <build folder>/artifacts/songs-changed-*.png.
# Usage: runs_songs_changed.sh <build folder> <source folder>
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
source "$SRC/tests/window/common.bash"

command -v xmllint >/dev/null || fail "xmllint is missing (Debian package libxml2-utils)"
export KIOSK_SILENT_AUDIO=1

# write_wav FILE SECONDS: mono 16-bit PCM at 8 kHz, silent.
le32() {
    local v=$1
    printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
    printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}
write_wav() {
    local bytes=$(($2 * 8000 * 2))
    {
        printf 'RIFF'
        le32 $((36 + bytes))
        printf 'WAVEfmt '
        le32 16
        printf '\x01\x00\x01\x00'
        le32 8000
        le32 16000
        printf '\x02\x00\x10\x00data'
        le32 "$bytes"
        head -c "$bytes" /dev/zero
    } >"$1"
}

start_xvfb 1280x1024
copy_demo_data
rm -f "$WORK"/data/sounds/*
# Long enough that taps typed under a heavy load still land in the song.
SONG_SECONDS=12
for s in A B C D; do write_wav "$WORK/data/sounds/song$s.wav" "$SONG_SECONDS"; done
# Full screen: in a 640 x 480 window the instructions screen's START lies
# below the window's edge. 60 frames a second leave the cores to the tests.
set_setting fullscreen 1
set_setting fps 60
set_setting launchScript 0
set_setting verbose 0
set_setting randomFiles 0
set_setting passToExit vorq
kiosk_layout
mkdir -p "$BUILD/artifacts"
rm -f "$BUILD"/artifacts/songs-changed-*.png
TAPS="$WORK/data/sc1.xml"

# region NAME ON SCREEN WIDTH: a region of the window from the widget's left
# edge, WIDTH pixels wide (a label grows to the right with its text).
region() {
    local x y w h
    read -r x y w h < <(widget_box "$1" "$2")
    echo "$3x$((h + 8))+$((x - 4))+$((y - 4))"
}
shot_region() { import -window "$WID" -crop "$1" +repage "$2" || fail "no picture"; }
SONG_ID="$(region tapping "SONG ID" 260)"
DIAL="$(region tapping "%" "$(widget_box tapping "%" | awk '{ print $3 + 8 }')")"

# settled REGION BEFORE FILE: waits until the region shows a picture other
# than the one in BEFORE that then stays the same for over a second, and
# keeps it in FILE.
settled() {
    local still=0
    shot_region "$1" "$3"
    for _ in $(seq 1 300); do
        sleep 0.2
        kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended"
        shot_region "$1" "$WORK/settled-now.png"
        if same_picture "$3" "$WORK/settled-now.png" && ! same_picture "$2" "$3"; then
            still=$((still + 1))
            [ "$still" -ge 6 ] && return 0
        else
            still=0
            cp "$WORK/settled-now.png" "$3"
        fi
    done
    import -window "$WID" "$BUILD/artifacts/songs-changed-failed.png" || true
    fail "the window did not settle (see artifacts/songs-changed-failed.png)"
}
# showing REGION FILE WHAT: waits until the region shows the picture in FILE.
showing() {
    for _ in $(seq 1 600); do
        kill -0 "$KIOSK_PID" 2>/dev/null || fail "the kiosk ended: $3"
        shot_region "$1" "$WORK/showing-now.png"
        same_picture "$2" "$WORK/showing-now.png" && return 0
        sleep 0.2
    done
    import -window "$WID" "$BUILD/artifacts/songs-changed-failed.png" || true
    fail "$3 (see artifacts/songs-changed-failed.png)"
}
# wait_drawn: the log-in screen is drawn (a click before its first frame
# finds no screen).
wait_drawn() {
    local colors
    for _ in $(seq 1 600); do
        colors="$(import -window "$WID" -crop "$(region login ID 200)" +repage -format %k info: 2>/dev/null || true)"
        [ "${colors:-0}" -gt 1 ] 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the log-in screen was not drawn"
}
open_kiosk() {
    start_full_screen_kiosk
}
quit_kiosk() {
    xdotool mousemove 5 5
    xdotool type --delay 50 vorq
    wait_exit 20
    [ "$KIOSK_STATUS" -eq 0 ] || fail "exit status $KIOSK_STATUS"
}
songs_in() {
    local n
    n="$(grep -c "<song songID=" "$1" 2>/dev/null || true)"
    echo "${n:-0}"
}
# play_and_tap TAPS: PLAY, and once the dial moves (the song plays), TAPS
# presses of SPACE.
play_and_tap() {
    shot_region "$DIAL" "$WORK/dial-still.png"
    for _ in $(seq 1 50); do
        sleep 0.2
        shot_region "$DIAL" "$WORK/dial-now.png"
        same_picture "$WORK/dial-still.png" "$WORK/dial-now.png" && break
        cp "$WORK/dial-now.png" "$WORK/dial-still.png"
    done
    click_widget tapping PLAYF
    xdotool mousemove 5 5
    for _ in $(seq 1 600); do
        shot_region "$DIAL" "$WORK/dial-now.png"
        same_picture "$WORK/dial-still.png" "$WORK/dial-now.png" || break
        sleep 0.1
    done
    same_picture "$WORK/dial-still.png" "$WORK/dial-now.png" && fail "the song did not start"
    local keys=()
    for _ in $(seq 1 "$1"); do keys+=(space); done
    xdotool key --delay 200 "${keys[@]}"
}
# next_song SONGS: NEXTF, again and again until the song has ended and the
# move to the next song has saved data/sc1.xml with SONGS songs in it.
next_song() {
    for _ in $(seq 1 240); do
        click_widget tapping NEXTF
        xdotool mousemove 5 5
        sleep 0.5
        [ "$(songs_in "$TAPS")" -eq "$1" ] && return 0
    done
    fail "NEXTF did not save song $1: $(cat "$TAPS" 2>/dev/null)"
}
# log_in NEW|EXISTING TEXT
log_in() {
    click_widget login "$1"
    click_widget login ID
    xdotool type --delay 50 "$2"
    click_widget login START
    xdotool mousemove 5 5
}
# pairs FILE: "file name<TAB>taps" for each song of a tapping file.
pairs() {
    awk '/<fileName>/ { sub(/.*<fileName>/, ""); sub(/<\/fileName>.*/, ""); name = $0 }
         /<transcription>/ { sub(/.*<transcription>/, ""); sub(/<\/transcription>.*/, ""); print name "\t" $0 }' "$1"
}

# ---- visit 1: songA to songD ----------------------------------------------
open_kiosk
log_in NEW "Song Change"
wait_line "$WORK/data/users.xml" "<name>sc1</name>" 60
shot_region "$SONG_ID" "$WORK/instructions.png"
click_widget instructions START
xdotool mousemove 5 5
settled "$SONG_ID" "$WORK/instructions.png" "$WORK/song-1.png"
import -window "$WID" "$BUILD/artifacts/songs-changed-visit1.png" || fail "no screenshot"
play_and_tap 2
next_song 1
settled "$SONG_ID" "$WORK/song-1.png" "$WORK/song-2.png"
play_and_tap 3
next_song 2
quit_kiosk
cp "$TAPS" "$WORK/visit1.xml"
pairs "$WORK/visit1.xml" >"$WORK/visit1-pairs.txt"
# Taps on both songs (a key that a starved kiosk handles after the song's end
# is no tap), in lists that tell the two songs apart.
grep -Eqx $'sounds/songA.wav\t([0-9]+ )+' "$WORK/visit1-pairs.txt" &&
    grep -Eqx $'sounds/songB.wav\t([0-9]+ )+' "$WORK/visit1-pairs.txt" &&
    [ "$(cut -f2 "$WORK/visit1-pairs.txt" | sort -u | wc -l)" -eq 2 ] ||
    fail "the first visit did not record taps on songA and songB: $(cat "$WORK/visit1.xml")"

# ---- visit 2: songAA.wav added ----------------------------------------------
write_wav "$WORK/data/sounds/songAA.wav" "$SONG_SECONDS"
open_kiosk
log_in EXISTING sc1
for _ in $(seq 1 600); do
    compgen -G "$WORK/data/sc1.xml.earlier-*" >/dev/null && break
    sleep 0.1
done
mapfile -t kept < <(cd "$WORK/data" && ls -d sc1.xml.earlier-* 2>/dev/null)
[ "${#kept[@]}" -eq 1 ] || fail "kept aside: ${kept[*]:-nothing}"
cmp -s "$WORK/data/${kept[0]}" "$WORK/visit1.xml" || fail "${kept[0]} is not the first visit's file"
# The run starts again at song 1.
showing "$SONG_ID" "$WORK/song-1.png" "the tapping screen did not open at song 1"
import -window "$WID" "$BUILD/artifacts/songs-changed-visit2.png" || fail "no screenshot"
line="participant sc1: the sounds folder has changed since the earlier visit: song 2 of the run was sounds/songB.wav and is now sounds/songAA.wav; the earlier taps are kept unchanged in data/${kept[0]}; the run starts again at the first song"
[ "$(grep -cF -- "$line" "$WORK/err.txt")" -eq 1 ] || fail "no line \"$line\" on the log"
[ "$(grep -c "sounds folder has changed" "$WORK/err.txt")" -eq 1 ] || fail "more than one line on the log"
play_and_tap 1
next_song 1
quit_kiosk
cp "$TAPS" "$WORK/visit2.xml"
grep -Eqx $'sounds/songA.wav\t([0-9]+ )?' <(pairs "$WORK/visit2.xml") ||
    fail "the second visit's file: $(cat "$WORK/visit2.xml")"

# ---- visit 3: the folder as it is now -----------------------------------------
open_kiosk
log_in EXISTING sc1
showing "$SONG_ID" "$WORK/song-2.png" "the run did not resume at song 2"
import -window "$WID" "$BUILD/artifacts/songs-changed-visit3.png" || fail "no screenshot"
play_and_tap 1
next_song 2
quit_kiosk
if grep -q "sounds folder has changed" "$WORK/err.txt"; then fail "an unchanged folder was taken for a change"; fi
[ "$(cd "$WORK/data" && ls -d sc1.xml.earlier-* | wc -l)" -eq 1 ] || fail "a further file was kept aside"
mapfile -t third < <(pairs "$TAPS")
[ "${#third[@]}" -eq 2 ] && [ "${third[0]}" = "$(pairs "$WORK/visit2.xml")" ] &&
    [[ "${third[1]}" == $'sounds/songAA.wav\t'* ]] || fail "the third visit's file: $(cat "$TAPS")"

# ---- no tap list of the first visit beside another song ------------------------
while IFS=$'\t' read -r name taps; do
    for f in "$WORK"/data/sc1*; do
        while IFS=$'\t' read -r other otherTaps; do
            if [ "$otherTaps" = "$taps" ] && [ "$other" != "$name" ]; then
                fail "$(basename "$f") pairs the taps \"$taps\" made on $name with $other"
            fi
        done < <(pairs "$f")
    done
done <"$WORK/visit1-pairs.txt"
for f in "$WORK"/data/sc1*; do
    xmllint --noout "$f" || fail "$f is not well-formed"
done
echo "ok: the first visit's taps stay in ${kept[0]} beside songA and songB; the run began anew on the new listing and then resumed"
