#!/usr/bin/env bash
# Runs a show of movies full screen on a virtual X server of its own, with the real libmpv player
# (silent: there is no audio device), and looks at it as a user would. Every process it starts
# is ended by its process id; the media it makes and the player's temporary folders go under a
# folder of the test's, removed at the end.
# Usage: movie_test.sh SCENARIO TOOL PLAYER
#   SCENARIO: nudge (frames change; a one-pixel pointer movement ends the show through the
#             whole-screen input watch) | key (a key press ends it) | quit (a Flash movie's quit
#             command ends it)
set -euo pipefail
scenario=$1
tool=$2
player=$3

label="movie-$scenario"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
show="$work/movie-$scenario.scr"

make_show() {
  local movie=$1 quit=$2
  cat > "$work/show.toml" <<EOF
[show]
kind = "flash"
title = "Movie test"
interval = 1000
effects = [0]
show_mouse_cursor = false

[movies]
files = ["$movie"]
quit_command_exits = $quit

[exit]
mouse_move = true
mouse_click = true
key_press = true
EOF
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}

start_show() {
  mkdir -p "$work/tmp"
  # Mesa's software GL driver, which draws the movie on a virtual screen, keeps a few bytes it
  # never frees and is unloaded before the leak check can name it: the player's own leaks are
  # checked by the unit tests of the players.
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" TMPDIR="$work/tmp" "$show" /s \
    2> "$work/player.log" &
  show_pid=$!
}

start_xvfb
case "$scenario" in
  nudge)
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=20 \
      -c:v libx264 -pix_fmt yuv420p "$work/clip.mp4"
    make_show clip.mp4 false
    xdotool mousemove 200 200
    start_show
    wait_for_movie
    # The movie fills the screen (scaled from 320 by 240), and its frames change.
    expect_frames_change 0.7
    corner=$(convert "$work/later.png" -format "%[fx:int(255*p{600,40}.r)]" info:)
    [ "$corner" -gt 200 ] || fail "the movie does not cover the screen"
    [ "$(find "$work/tmp" -name clip.mp4 | wc -l)" = 1 ] || fail "the movie was not written out"
    # A show of videos does not start the Flash helper.
    ! pgrep -P "$show_pid" -f lanternslide-flash > /dev/null || fail "the Flash helper was started"
    # One pixel: the show window's own handler waits for three in both directions after a first
    # position; the whole-screen watch takes any movement from where the pointer was.
    xdotool mousemove_relative 1 0
    wait_for_end 5
    expect_clean
    ;;
  key)
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=20 \
      -c:v libvpx -b:v 300k "$work/clip.webm"
    make_show clip.webm false
    start_show
    wait_for_movie
    xdotool key space
    wait_for_end 5
    expect_clean
    ;;
  quit)
    make_quit_swf "$work/quit.swf" 15 flv1
    make_show quit.swf true
    start_show
    wait_for_movie
    alive || fail "ended before its quit frame"
    # Frame 15 at 10 frames a second: the show ends by itself after about a second and a half.
    wait_for_end 10
    expect_clean
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"
