#!/usr/bin/env bash
# Runs a show of vector Flash movies full screen on a virtual X server of its own, with the real
# Flash helper (WebKitGTK and Ruffle), and looks at it as a user would. The movies are written
# by the test (ls_flash_movie): squares moving over a coloured stage. Every process it starts is
# ended by its process id; the media it makes and the player's temporary folders go under a
# folder of the test's, removed at the end; no process of the helper's may outlive the show.
# Usage: flash_test.sh SCENARIO TOOL PLAYER MOVIE_WRITER
#   SCENARIO: play (the movies play in the show window, one after another as each reaches its
#             last frame, an ActionScript 3 one by its time; a quit command the settings do not
#             allow is ignored; a key ends the show) | quit (a movie's quit command ends it) |
#             killed (the player killed outright: the helper and WebKit's processes end too) |
#             crashed (WebKit's web process killed: the player starts the helper again and the
#             movie plays on) | page-script (a movie's attempts to run script in the helper's
#             page change nothing)
set -euo pipefail
scenario=$1
tool=$2
player=$3
writer=$4

label="flash-$scenario"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
show="$work/flash-$scenario.scr"


# Every process below the player, and below those, as they are now.
descendants() {
  local pid
  for pid in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$pid"
    descendants "$pid"
  done
}

helpers=
# Notes the player's helper processes (added to those seen before): the Flash helper and
# WebKit's processes.
note_helpers() { helpers="$helpers $(descendants "$show_pid" | tr '\n' ' ')"; }

# No process the player started may be left once it has ended. One that has ended but waits to
# be reaped (a zombie) has ended: the machine's first process may leave that to others.
helper_left() {
  local pid state
  for pid in $helpers; do
    state=$(awk '{sub(/.*\) /, ""); print $1}' "/proc/$pid/stat" 2>/dev/null || true)
    if [ -n "$state" ] && [ "$state" != Z ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
expect_no_helpers() {
  local pid
  if pid=$(helper_left); then
    fail "process $pid ($(cat "/proc/$pid/stat" 2>/dev/null)) outlived the show"
  fi
}
# What a failure shows besides the log: whether the player still runs, the processes below
# it and what each waits in, and the windows on the screen.
describe_failure() {
  local pid
  [ -n "$show_pid" ] || return 0
  if alive; then
    echo "the player runs"
  else
    wait "$show_pid" 2> /dev/null && echo "the player has ended with status 0" ||
      echo "the player has ended with status $?"
  fi
  for pid in $(descendants "$show_pid"); do
    echo "below the player: $pid $(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | cut -c1-120)" \
      "state $(awk '{sub(/.*\) /, ""); print $1}' "/proc/$pid/stat" 2>/dev/null)" \
      "waits in $(cat "/proc/$pid/wchan" 2>/dev/null)"
  done
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x' | head -20
}
stop_helpers() {
  local pid
  for pid in $helpers; do kill -KILL "$pid" 2>/dev/null || true; done
}

# Usage: make_show QUIT_COMMAND_EXITS MOVIE...
make_show() {
  local quit=$1
  shift
  local files
  files=$(printf '"%s", ' "$@")
  cat > "$work/show.toml" <<EOT
[show]
kind = "flash"
title = "Flash test"
interval = 1000
effects = [0]
show_mouse_cursor = false

[movies]
files = [${files%, }]
quit_command_exits = $quit

[exit]
mouse_move = true
mouse_click = true
key_press = true
EOT
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}

start_show() {
  mkdir -p "$work/tmp"
  # The leak check stays with the unit tests: the show's own process here starts a program
  # that loads a browser engine, which this test does not judge.
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" TMPDIR="$work/tmp" "$show" /s \
    2> "$work/player.log" &
  show_pid=$!
}

# The stage colours of the movies, and what a screenshot's corner shows of each.
first_colour=16,32,64
second_colour=64,48,16

# The helper's window lies inside the show window: the show window is the only one on the
# screen.
expect_inside_show_window() {
  local viewable=0 id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && viewable=$((viewable + 1))
  done
  [ "$viewable" = 1 ] || fail "$viewable windows on the screen, not the show window alone"
}

start_xvfb
case "$scenario" in
  play)
    # Three seconds of AVM1 movie whose quit command (frame 6) the show does not allow, then
    # two seconds of an ActionScript 3 one.
    "$writer" "$work/first.swf" --frames 36 --rate 12 --quit 5 --background 102040
    "$writer" "$work/second.swf" --frames 24 --rate 12 --background 403010 --as3
    make_show false first.swf second.swf
    start_show
    # Ruffle's first start takes seconds (its WebAssembly is compiled on the spot).
    wait_for_pixel 5 5 "$first_colour" 90
    note_helpers
    expect_inside_show_window
    expect_frames_change 0.4
    # The stage fills the screen: 320 by 240 scaled to 640 by 480, the squares scaled with it.
    [ "$(pixel "$work/later.png" 635 475)" = "$first_colour" ] || fail "the stage does not fill the screen"
    # The first movie reaches its last frame: the poll starts the second, and that one's time
    # at its frame rate brings back the first.
    wait_for_pixel 5 5 "$second_colour" 20
    note_helpers
    wait_for_pixel 5 5 "$first_colour" 20
    alive || fail "the show ended"
    xdotool key space
    wait_for_end 15
    expect_clean
    expect_no_helpers
    ;;
  quit)
    "$writer" "$work/quit.swf" --frames 48 --rate 12 --quit 23
    make_show true quit.swf
    start_show
    wait_for_pixel 5 5 "$first_colour" 90
    note_helpers
    alive || fail "ended before its quit frame"
    # Frame 24 at 12 frames a second: the show ends by itself about two seconds later.
    wait_for_end 15
    expect_clean
    expect_no_helpers
    ;;
  killed)
    "$writer" "$work/long.swf" --frames 240 --rate 12
    make_show false long.swf
    start_show
    wait_for_pixel 5 5 "$first_colour" 90
    note_helpers
    kill -KILL "$show_pid"
    wait "$show_pid" 2>/dev/null || true
    show_pid=
    # The kernel tells the helper that its player has gone; it ends and takes WebKit's
    # processes with it.
    for ((i = 0; i < 100; i++)); do
      helper_left > /dev/null || break
      sleep 0.1
    done
    expect_no_helpers
    ;;
  crashed)
    "$writer" "$work/long.swf" --frames 240 --rate 12
    make_show false long.swf
    start_show
    wait_for_pixel 5 5 "$first_colour" 90
    note_helpers
    web=
    for pid in $helpers; do
      grep -q WebKitWebProcess "/proc/$pid/cmdline" 2>/dev/null && web="$web $pid"
    done
    [ -n "$web" ] || fail "no web process below the player"
    # shellcheck disable=SC2086
    kill -KILL $web
    # The helper's window goes with it, then another helper's shows the movie again.
    wait_for_pixel 5 5 0,0,0 20
    wait_for_pixel 5 5 "$first_colour" 90
    note_helpers
    expect_frames_change 0.4
    grep -q "lanternslide-flash: the web process" "$work/player.log" ||
      fail "the helper did not say why it ended"
    xdotool key space
    wait_for_end 15
    expect_clean
    expect_no_helpers
    ;;
  page-script)
    # The movie tries to run script in the helper's page, both ways ActionScript 1/2 has, to
    # post a quit for its own load as if it had sent one. The page runs none of it: the show,
    # which obeys a movie's quit, plays on until a key ends it.
    "$writer" "$work/script.swf" --frames 24 --rate 12 \
      --page-script "window.webkit.messageHandlers.flash.postMessage('command ' + seq + ' quit\t')"
    make_show true script.swf
    start_show
    wait_for_pixel 5 5 "$first_colour" 90
    note_helpers
    # Two seconds a round, the actions in its middle: the movie runs them at least twice.
    sleep 5
    alive || fail "a script of the movie's ran in the page: the show ended"
    expect_frames_change 0.4
    xdotool key space
    wait_for_end 15
    expect_clean
    expect_no_helpers
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
[ -n "$helpers" ] || fail "the player started no helper"
echo "PASS ($scenario)"
