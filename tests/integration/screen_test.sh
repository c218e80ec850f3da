#!/usr/bin/env bash
# Runs the real player full screen on a virtual X server of its own and looks at it as a user
# would: screenshots, pointer movements and key presses, a termination signal, the display
# going away, a damaged picture record, the media libraries it maps. Every process it starts is
# ended by its process id, and nothing is left behind: the player's temporary folders go under a
# folder of the test's.
# Usage: screen_test.sh SCENARIO TOOL PLAYER
#   SCENARIO: slides | mouse | keys | signal | no-show | hung-sound | lost-display | damaged |
#             media-libraries
set -euo pipefail
scenario=$1
tool=$2
player=$3

label="screen-$scenario"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
# One show runs per program file name (the instance guard): each scenario has its own name, so
# scenarios that run side by side do not turn each other away.
show="$work/screen-$scenario.scr"

# The show of the three test pictures (see write_picture_show).
make_show() {
  local key_press=$1 interval=${2:-1500}
  mkdir -p "$work/tmp"
  write_picture_show "Screen test" "$interval" "$key_press"
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}

# Waits (5 s at most) until a second window named as the program is on the screen: the error
# report above the show window.
wait_for_report() {
  for ((i = 0; i < 50; i++)); do
    [ "$(xdotool search --onlyvisible --name '^Lanternslide$' 2>/dev/null | wc -l)" -ge 2 ] &&
      return 0
    sleep 0.1
  done
  return 1
}

start_show() {
  TMPDIR="$work/tmp" "$show" /s &
  show_pid=$!
}

# The media libraries the running player has mapped, as their file names on one line.
mapped_media() {
  grep -oE 'lib(mpv|fluidsynth)\.so[.0-9]*' "/proc/$show_pid/maps" | sort -u | tr '\n' ' ' || true
}

start_xvfb
case "$scenario" in
  slides)
    make_show true 1500
    start_show
    # The first picture, stretched over the whole screen: its quadrants where they belong.
    wait_for_pixel 160 120 "255,0,0"
    screenshot "$work/first.png"
    [ "$(pixel "$work/first.png" 480 120)" = "0,255,0" ] || fail "top right quadrant"
    [ "$(pixel "$work/first.png" 160 360)" = "0,0,255" ] || fail "bottom left quadrant"
    [ "$(pixel "$work/first.png" 480 360)" = "255,255,255" ] || fail "bottom right quadrant"
    # The whole frame against the picture scaled to the screen: only the lines where two
    # quadrants meet may differ.
    convert "$work/media/quadrants.bmp" -filter box -resize 640x480! "$work/expected.png"
    differing=$(compare -metric AE -fuzz 5% "$work/first.png" "$work/expected.png" null: 2>&1 || true)
    [ "${differing%%.*}" -le 2600 ] || fail "$differing pixels differ from the composed frame"
    # The window says whose it is: window managers' rules and tools find it by its process and
    # its class.
    window=$(xdotool search --pid "$show_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || fail "no window carries the player's process id"
    xprop -id "$window" WM_CLASS | grep -q '"lanternslide", "Lanternslide"' ||
      fail "the show window has no class: $(xprop -id "$window" WM_CLASS)"
    # The next slide follows after the interval, and the list goes round again.
    wait_for_pixel 320 240 "255,0,255" 40
    wait_for_pixel 320 240 "0,255,255" 40
    wait_for_pixel 160 120 "255,0,0" 40
    # The files of the run exist while it runs (the folder is private to it).
    [ "$(find "$work/tmp" -maxdepth 1 -name 'lanternslide-*' -type d | wc -l)" = 1 ] ||
      fail "no private temporary folder while the show runs"
    kill -TERM "$show_pid"
    wait_for_end 5
    expect_clean
    ;;
  mouse)
    make_show false
    # Where the pointer is when the show appears is the first recorded position: positions
    # apart from it along one axis only, however far, or by less than 3 pixels, never end the
    # show; one movement of 3 pixels or more in both axes does (one motion event).
    start_show
    wait_for_pixel 160 120 "255,0,0"
    eval "$(xdotool getmouselocation --shell)"
    xdotool mousemove "$X" $((Y + 200))
    sleep 0.3
    xdotool mousemove $((X + 250)) "$Y"
    sleep 0.3
    xdotool mousemove $((X + 1)) $((Y + 2))
    sleep 0.5
    alive || fail "a movement along one axis, or of a pixel or two, ended the show"
    xdotool mousemove_relative 10 10
    wait_for_end 5
    expect_clean
    # The very first movement after the start ends the show: X reports no movement when the
    # window appears under the pointer, so none may be needed to record where it was.
    start_show
    wait_for_pixel 160 120 "255,0,0"
    xdotool mousemove_relative 10 10
    wait_for_end 5
    expect_clean
    ;;
  keys)
    # With key presses off a key does nothing; with them on it ends the show.
    make_show false
    start_show
    wait_for_pixel 160 120 "255,0,0"
    xdotool key space
    sleep 0.7
    alive || fail "a key press ended a show that does not allow it"
    kill -TERM "$show_pid"
    wait_for_end 5
    rm -f "$show"
    make_show true
    start_show
    wait_for_pixel 160 120 "255,0,0"
    xdotool key space
    wait_for_end 5
    expect_clean
    ;;
  signal)
    make_show true
    for sig in INT HUP; do
      start_show
      wait_for_pixel 160 120 "255,0,0"
      kill -"$sig" "$show_pid"
      wait_for_end 5
      expect_clean
    done
    ;;
  no-show)
    # The bare player holds no show: every mode says so on the error stream, with what to do,
    # and ends with status 0.
    mkdir -p "$work/tmp"
    for mode in /s -root "/p 12345"; do
      # shellcheck disable=SC2086
      TMPDIR="$work/tmp" "$player" $mode 2> "$work/player.log" &
      show_pid=$!
      wait_for_end 10
      grep -q "holds no show.*lanternslide-tool build" "$work/player.log" ||
        fail "$mode said nothing of the missing show"
      expect_clean
    done
    # With its error stream a pipe whose reader has gone, the message cannot be written: the
    # player still ends with status 0, not killed by SIGPIPE.
    set +e
    { sleep 0.5; TMPDIR="$work/tmp" "$player" /s 2>&1 > /dev/null; } | true
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" = 0 ] || fail "the player ended with status $status on a closed error stream"
    expect_clean
    ;;
  hung-sound)
    # A sound server that takes the connection and never answers: the music player hangs in
    # it. An allowed exit gives the screen back at once all the same; the player's end may
    # wait for the sound library.
    make_show true
    sox -n -r 22050 "$work/media/tone.wav" synth 30 sine 440
    printf '\n[music]\nfiles = ["media/tone.wav"]\n' >> "$work/show.toml"
    rm -f "$show"
    "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
    python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
held = []
while True:
    held.append(s.accept()[0])
' "$work/pulse.socket" &
    server_pid=$!
    stop_helpers() { kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true; }
    for ((i = 0; i < 50; i++)); do [ -S "$work/pulse.socket" ] && break; sleep 0.1; done
    PULSE_SERVER="unix:$work/pulse.socket" TMPDIR="$work/tmp" "$show" /s &
    show_pid=$!
    wait_for_pixel 160 120 "255,0,0"
    sleep 1
    window=$(xdotool search --pid "$show_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || fail "no show window"
    xdotool key space
    for ((i = 0; i < 30; i++)); do
      xwininfo -id "$window" 2>/dev/null | grep -q IsViewable || break
      sleep 0.1
    done
    if xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
      fail "the show window is still on the screen 3 s after the key"
    fi
    wait_for_end 60
    expect_clean
    ;;
  lost-display)
    # The X server goes away under the show: the player deletes its files and ends.
    make_show true
    start_show
    wait_for_pixel 160 120 "255,0,0"
    kill -TERM "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    wait_for_end 5
    expect_clean
    ;;
  damaged)
    # The second picture record is damaged: the error report comes up above the show, once;
    # when it is answered the slides go on without the damaged picture, and the pointer still
    # ends the show.
    make_show true 800
    offset=$("$tool" inspect --json "$show" |
      python3 -c 'import json,sys; r=json.load(sys.stdin)["records"]; print([x for x in r if x["kind"]=="picture"][1]["offset"])')
    printf 'XXXX' | dd of="$show" bs=1 seek="$offset" conv=notrunc status=none
    start_show
    wait_for_pixel 160 120 "255,0,0"
    # The report: a window of its own, mapped above the show.
    for ((i = 0; i < 50; i++)); do
      report=$(xdotool search --onlyvisible --name '^Lanternslide$' 2>/dev/null | tail -n 1 || true)
      [ -n "$report" ] && [ "$report" != "$(xdotool search --onlyvisible --classname lanternslide | head -n 1)" ] && break
      report=
      sleep 0.1
    done
    [ -n "$report" ] || fail "no error report on screen"
    screenshot "$work/report.png"
    eval "$(xdotool getwindowgeometry --shell "$report")"
    case "$(pixel "$work/report.png" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))" in
      "255,0,0" | "0,255,0" | "0,0,255" | "255,255,255") fail "the report is not above the show" ;;
    esac
    # Answer it: the pointer over the report, Return.
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.2
    xdotool key Return
    sleep 0.3
    alive || fail "the show ended with the report"
    # The third picture follows, then the first again, and no second report comes.
    wait_for_pixel 320 240 "0,255,255" 40
    wait_for_pixel 160 120 "255,0,0" 40
    wait_for_pixel 320 240 "0,255,255" 40
    reports=$(xdotool search --onlyvisible --name '^Lanternslide$' 2>/dev/null | wc -l)
    [ "$reports" -le 1 ] || fail "the damaged picture was reported again"
    xdotool mousemove_relative 40 40
    wait_for_end 5
    expect_clean
    # A termination signal while the report is open (a logout, a host's SIGTERM) closes it as
    # closing it would, and the show ends in order: status 0, its files deleted.
    start_show
    wait_for_pixel 160 120 "255,0,0"
    wait_for_report || fail "no error report on screen for the signal"
    kill -TERM "$show_pid"
    wait_for_end 5
    expect_clean
    # Once a report has been shown, the X server going away still ends the show in order:
    # its files are deleted and it ends with status 0.
    start_show
    wait_for_pixel 160 120 "255,0,0"
    wait_for_report || fail "no error report on screen the second time"
    xdotool key Return
    sleep 0.5
    alive || fail "the show ended with the report"
    kill -TERM "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    wait_for_end 5
    expect_clean
    ;;
  media-libraries)
    # libmpv and FluidSynth are opened only when a show needs them: a show of pictures without
    # music maps neither, all through its first pictures.
    make_show true
    start_show
    wait_for_pixel 160 120 "255,0,0"
    [ -z "$(mapped_media)" ] || fail "the show without music has mapped $(mapped_media)"
    wait_for_pixel 320 240 "255,0,255" 40
    [ -z "$(mapped_media)" ] || fail "the show without music has mapped $(mapped_media)"
    kill -TERM "$show_pid"
    wait_for_end 5
    expect_clean
    # With a music track libmpv comes with the track; FluidSynth, for MIDI alone, still not.
    sox -n -r 22050 "$work/media/tone.wav" synth 30 sine 440
    printf '\n[music]\nfiles = ["media/tone.wav"]\n' >> "$work/show.toml"
    rm -f "$show"
    "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
    start_show
    wait_for_pixel 160 120 "255,0,0"
    for ((i = 0; i < 300; i++)); do
      [[ "$(mapped_media)" == *libmpv.so* ]] && break
      sleep 0.1
    done
    [[ "$(mapped_media)" == *libmpv.so* ]] || fail "the show with music has not mapped libmpv"
    [[ "$(mapped_media)" != *libfluidsynth* ]] ||
      fail "the show with a WAV track has mapped $(mapped_media)"
    kill -TERM "$show_pid"
    wait_for_end 10
    expect_clean
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"
