#!/usr/bin/env bash
# Runs the real player inside a window of another program, as the display settings and the
# screen-saver hosts of X (XScreenSaver) run it, on a virtual X server of its own. The host
# window comes from a small X client of the test's own (HOST_HELPER). Every process it starts is
# ended by its process id, and nothing is left behind.
# Usage: host_test.sh SCENARIO TOOL PLAYER HOST_HELPER
#   SCENARIO: preview | hosted | root (the show on the root window, which gets its own
#             background back) | movies (a hosted show of movies whose host goes away after
#             the movies have changed)
set -euo pipefail
scenario=$1
tool=$2
player=$3
helper=$4

label="host-$scenario"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
show="$work/host-$scenario.scr"
host_pids=()
stop_helpers() {
  for pid in "${host_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
}

# A host window of WIDTH x HEIGHT at X, Y; its id goes to `host_id`, its process to host_pids.
start_host() {
  local out="$work/host-${#host_pids[@]}.id"
  "$helper" "$@" > "$out" &
  host_pids+=($!)
  for ((i = 0; i < 50; i++)); do
    host_id=$(head -n 1 "$out" 2>/dev/null || true)
    [ -n "$host_id" ] && return 0
    sleep 0.1
  done
  fail "the host window did not appear"
}

stop_host() {
  local pid=$1
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
}

# Waits until pixel (x, y) is near "r,g,b" (each channel within 48: a movie's colours pass
# through its encoding), or fails after `seconds`.
wait_for_near() {
  local x=$1 y=$2 want=$3 seconds=${4:-30} got=
  local end=$((SECONDS + seconds))
  IFS=, read -r wr wg wb <<< "$want"
  while ((SECONDS < end)); do
    screenshot "$work/look.png"
    got=$(pixel "$work/look.png" "$x" "$y")
    IFS=, read -r r g b <<< "$got"
    if ((r - wr < 48 && wr - r < 48 && g - wg < 48 && wg - g < 48 && b - wb < 48 &&
      wb - b < 48)); then
      return 0
    fi
    sleep 0.1
  done
  fail "pixel ($x, $y) is $got, not near $want"
}

# The top-level windows on the screen.
top_level_windows() { xwininfo -root -children | grep -c '^ *0x' || true; }

# Two pictures stored as bitmaps (colours exact): four coloured quadrants, then magenta, with
# no transition; every input would end the show in its own window.
make_show() {
  mkdir -p "$work/media" "$work/tmp"
  make_test_pictures
  cat > "$work/show.toml" <<EOT
[show]
title = "Host test"
interval = 1200
effects = [0]
stretch = true
show_mouse_cursor = false

[pictures]
files = ["media/quadrants.bmp", "media/magenta.bmp"]

[exit]
mouse_move = true
mouse_click = true
key_press = true

[build]
store_pictures_as = "bitmap"
EOT
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}

start_xvfb
make_show
case "$scenario" in
  preview)
    # A handle that names no window ends the preview at once.
    "$show" /p 12345 &
    show_pid=$!
    wait_for_end 5
    # So does a window that cannot be drawn in.
    start_host 152 112 100 80 input-only
    "$show" /p "$host_id" &
    show_pid=$!
    wait_for_end 5
    stop_host "${host_pids[-1]}"
    # The likeness: the first picture stretched to the 152 x 112 host at (100, 80).
    start_host 152 112 100 80
    host=$host_id
    host_pid=${host_pids[-1]}
    "$show" /p "$host" &
    show_pid=$!
    wait_for_pixel $((100 + 37)) $((80 + 27)) "255,0,0"
    screenshot "$work/preview.png"
    [ "$(pixel "$work/preview.png" $((100 + 114)) $((80 + 27)))" = "0,255,0" ] || fail "top right"
    [ "$(pixel "$work/preview.png" $((100 + 37)) $((80 + 84)))" = "0,0,255" ] || fail "bottom left"
    [ "$(pixel "$work/preview.png" $((100 + 151)) $((80 + 111)))" = "255,255,255" ] || fail "corner"
    [ "$(pixel "$work/preview.png" 99 79)" = "0,0,0" ] || fail "drawn outside the host"
    # Covered by another window and uncovered: the likeness is drawn again.
    start_host 80 60 120 100
    cover_pid=${host_pids[-1]}
    wait_for_pixel 130 110 "128,128,128"
    stop_host "$cover_pid"
    wait_for_pixel 130 110 "255,0,0"
    alive || fail "the preview ended with the covering window"
    # The host hidden: the preview ends.
    xdotool windowunmap "$host"
    wait_for_end 5
    # Hidden before the preview starts, shown later: drawn once it can be seen; a host that is
    # destroyed ends the preview.
    xdotool windowunmap "$host"
    "$show" /p "$host" &
    show_pid=$!
    sleep 0.7
    alive || fail "the preview did not wait for a hidden host"
    xdotool windowmap "$host"
    wait_for_pixel $((100 + 37)) $((80 + 27)) "255,0,0"
    stop_host "$host_pid"
    wait_for_end 5
    # A host with an alpha channel (a 32-bit visual, as under a compositor): the likeness is
    # opaque there, not drawn with an alpha of 0 that a compositor would show as nothing.
    start_host 152 112 100 80 argb
    host_pid=${host_pids[-1]}
    "$show" /p "$host_id" &
    show_pid=$!
    wait_for_pixel $((100 + 37)) $((80 + 27)) "255,0,0"
    value=$("$helper" pixel "$host_id" 37 27)
    [ "$value" = "ffff0000" ] || fail "the likeness in a 32-bit host is $value, not opaque red"
    stop_host "$host_pid"
    wait_for_end 5
    ;;
  hosted)
    # The show inside a 320 x 240 host at (40, 30), named as XScreenSaver names it.
    start_host 320 240 40 30
    host=$host_id
    before=$(top_level_windows)
    screenshot "$work/before.png"
    outside_before=$(pixel "$work/before.png" 500 400)
    XSCREENSAVER_WINDOW=$(printf '0x%x' "$host") TMPDIR="$work/tmp" "$show" -root &
    show_pid=$!
    # The first picture stretched to the host's size, then the next slide.
    wait_for_pixel $((40 + 80)) $((30 + 60)) "255,0,0"
    screenshot "$work/first.png"
    [ "$(pixel "$work/first.png" $((40 + 240)) $((30 + 60)))" = "0,255,0" ] || fail "top right"
    [ "$(pixel "$work/first.png" $((40 + 240)) $((30 + 180)))" = "255,255,255" ] || fail "bottom right"
    [ "$(pixel "$work/first.png" 500 400)" = "$outside_before" ] || fail "drawn outside the host"
    [ "$(top_level_windows)" = "$before" ] || fail "the show made a window of its own"
    wait_for_pixel $((40 + 160)) $((30 + 120)) "255,0,255" 40
    # Input is the host's: the pointer moved over the host, a click and a key end nothing.
    xdotool mousemove 100 100
    sleep 0.2
    xdotool mousemove 200 200 click 1
    xdotool key space
    wait_for_pixel $((40 + 80)) $((30 + 60)) "255,0,0" 40
    alive || fail "input ended a hosted show"
    [ "$(find "$work/tmp" -maxdepth 1 -name 'lanternslide-*' -type d | wc -l)" = 1 ] ||
      fail "no private temporary folder while the show runs"
    # The host ends the show with a termination signal.
    kill -TERM "$show_pid"
    wait_for_end 5
    expect_clean
    # A show in a window given by id, in hexadecimal, ends when its host destroys the window.
    TMPDIR="$work/tmp" "$show" -window-id "$(printf '0x%x' "$host")" &
    show_pid=$!
    wait_for_pixel $((40 + 80)) $((30 + 60)) "255,0,0"
    stop_host "${host_pids[0]}"
    wait_for_end 5
    expect_clean
    # A window that cannot be drawn in is no host: the show ends at once.
    start_host 320 240 40 30 input-only
    TMPDIR="$work/tmp" "$show" -window-id "$host_id" &
    show_pid=$!
    wait_for_end 5
    stop_host "${host_pids[-1]}"
    expect_clean
    # A host that goes away at any moment of the start, also before the show has taken its
    # window, ends the show: it never outlives its host.
    for delay in 0.02 0.04 0.06 0.08 0.1 0.15 0.2 0.3; do
      start_host 320 240 40 30
      TMPDIR="$work/tmp" "$show" -window-id "$host_id" &
      show_pid=$!
      sleep "$delay"
      stop_host "${host_pids[-1]}"
      wait_for_end 5
      expect_clean
    done
    # A damaged second picture: no box comes up where nobody could answer it; the report goes
    # to the standard error stream, and the termination signal still ends the show at once.
    offset=$("$tool" inspect --json "$show" |
      python3 -c 'import json,sys; r=json.load(sys.stdin)["records"]; print([x for x in r if x["kind"]=="picture"][1]["offset"])')
    printf 'XXXX' | dd of="$show" bs=1 seek="$offset" conv=notrunc status=none
    start_host 320 240 40 30
    before=$(top_level_windows)
    TMPDIR="$work/tmp" "$show" -window-id "$host_id" 2> "$work/stderr.txt" &
    show_pid=$!
    wait_for_pixel $((40 + 80)) $((30 + 60)) "255,0,0"
    for ((i = 0; i < 40; i++)); do
      grep -q '^Lanternslide: ' "$work/stderr.txt" && break
      sleep 0.1
    done
    grep -q '^Lanternslide: ' "$work/stderr.txt" || fail "no report on the error stream"
    [ "$(top_level_windows)" = "$before" ] || fail "a box came up in front of the host"
    kill -TERM "$show_pid"
    wait_for_end 5
    expect_clean
    ;;
  root)
    # Drawn straight onto the root window (no XScreenSaver): when the show ends, the desktop's
    # own background is back, not the last picture.
    screenshot "$work/desktop.png"
    env -u XSCREENSAVER_WINDOW TMPDIR="$work/tmp" "$show" -root &
    show_pid=$!
    wait_for_pixel 160 120 "255,0,0"
    kill -TERM "$show_pid"
    wait_for_end 5
    expect_clean
    sleep 0.3
    screenshot "$work/after.png"
    left=$(compare -metric AE "$work/desktop.png" "$work/after.png" null: 2>&1 || true)
    [ "${left%%.*}" = 0 ] || fail "$left pixels of the last picture stay on the desktop"
    ;;
  movies)
    # A show of two movies inside a host's window. The movie player's video output puts
    # Xlib's default error handler back whenever a movie stops; once the movies have changed,
    # the host destroys its window under the show, whose own requests on it then fail: the
    # show must still end in order, with status 0 and its files deleted.
    ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:size=160x120:rate=10:duration=1 \
      -c:v libvpx "$work/media/red.webm"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=blue:size=160x120:rate=10:duration=1 \
      -c:v libvpx "$work/media/blue.webm"
    cat > "$work/movies.toml" <<EOT
[show]
kind = "flash"
title = "Host movies"

[movies]
files = ["media/red.webm", "media/blue.webm"]
EOT
    "$tool" build "$work/movies.toml" -o "$work/movies.scr" --player "$player" > /dev/null
    start_host 320 240 40 30
    # Started as some hosts start it, with standard input closed.
    TMPDIR="$work/tmp" "$work/movies.scr" -window-id "$host_id" 2> "$work/player.log" <&- &
    show_pid=$!
    # A colour that never comes: say whether the player is still there, and how it ended.
    describe_failure() {
      if alive; then
        echo "the player is still running"
      else
        local status=0
        wait "$show_pid" || status=$?
        show_pid=
        echo "the player has ended, with status $status"
      fi
    }
    # Red, blue, and red again: two movie changes, each a stop of the one before. The player
    # has opened /dev/null as its standard input, and it is still open after each change: a
    # video output that closed it would hand its number to its next X connection, and close
    # that in turn.
    for colour in "255,0,0" "0,0,255" "255,0,0"; do
      wait_for_near $((40 + 160)) $((30 + 120)) "$colour" 40
      input=$(readlink "/proc/$show_pid/fd/0" || true)
      [ "$input" = /dev/null ] || fail "the player's standard input is \"$input\", not /dev/null"
    done
    stop_host "${host_pids[-1]}"
    wait_for_end 10
    expect_clean
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"
