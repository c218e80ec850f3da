#!/usr/bin/env bash
# Runs the real player under the real idle tools of X, on a virtual X server of its own:
#   xscreensaver  the XScreenSaver daemon runs the show as one of its screen savers ("hacks"),
#                 inside the daemon's own window, and ends it with SIGTERM when the user comes
#                 back (told by xscreensaver-command, or a real pointer movement);
#   xautolock     xautolock starts the show with /s, and the show ends itself on the user's
#                 pointer movement.
# Each time the show must draw, end, and leave no temporary folder behind.
# XScreenSaver runs no hacks for root: run as root (as CI does), the test makes (once) and uses
# an unprivileged system user, lanternslide-test, for the idle tool and the player; run as
# anyone else, it uses itself. Their home is a throw-away folder in the test's work folder.
# Every process it starts is ended by its process id, and nothing is left behind.
# Usage: screensaver_test.sh SCENARIO TOOL PLAYER
#   SCENARIO: xscreensaver | xautolock
set -euo pipefail
scenario=$1
tool=$2
player=$3

label="screensaver-$scenario"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
show="$work/screensaver-$scenario.scr"
test_user=lanternslide-test

# The idle tool (the XScreenSaver daemon or xautolock) and the ids of every player seen.
tool_pid=
player_pids=()

# Whether process PID exists and has not ended (a process that has ended but was not yet
# collected by its parent counts as ended).
running() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# The processes that run the test's show file (that file is this test's own), found in one
# pass over /proc.
players() {
  local folder target
  while read -r folder target; do
    [ "$target" = "$show" ] && echo "${folder#/proc/}"
  done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -type l -printf '%h %l\n' 2> /dev/null || true)
  return 0
}

# Every process below PID (children first-level and deeper).
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null || true); do
    echo "$child"
    descendants "$child"
  done
}

# The children of PID that have not ended.
running_children() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null || true); do
    running "$child" && echo "$child"
  done
  return 0
}

# Ends process PID (not a child of this shell) with SIGTERM, and with SIGKILL when it is still
# there after 5 s.
end_process() {
  local pid=$1
  running "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    running "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_helpers() {
  local pid left=()
  for pid in "${player_pids[@]}" $(players); do end_process "$pid"; done
  if [ -n "$tool_pid" ]; then
    # What the tool started (XScreenSaver's helpers, the shell xautolock runs the show in) is
    # ended by its id after the tool, if the tool did not end it itself.
    mapfile -t left < <(descendants "$tool_pid")
    kill -TERM "$tool_pid" 2>/dev/null && wait "$tool_pid" 2>/dev/null || true
    for pid in "${left[@]}"; do end_process "$pid"; done
  fi
}

# Who runs the idle tool and the show. The work folder (made 0700) lets others pass through,
# without reading it, to the show file and to the two folders that user owns: the home and the
# show's temporary folder.
if [ "$(id -u)" = 0 ]; then
  # Two tests may make the user at once: whichever does not make it finds it made.
  for ((i = 0; i < 20; i++)); do
    id -u "$test_user" > /dev/null 2>&1 && break
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$test_user" 2> "$work/useradd.log" || sleep 0.2
  done
  id -u "$test_user" > /dev/null 2>&1 || fail "cannot make the user $test_user: $(cat "$work/useradd.log")"
  as_user=(setpriv --reuid="$test_user" --regid="$test_user" --clear-groups)
  user_name=$test_user
else
  as_user=()
  user_name=$(id -un)
fi
chmod 0711 "$work"
mkdir -m 0700 "$work/home" "$work/tmp"
if [ "$(id -u)" = 0 ]; then chown "$user_name:" "$work/home" "$work/tmp"; fi

# The command that runs a program as that user, in a clean environment: the throw-away home,
# the display, the temporary folder for the show, the sanitizers' settings (the programs the
# idle tools start get this environment from them). Made once the display is known; a program
# started with it in the background is the process whose id `$!` gives.
user_command() {
  local path=$PATH
  # root's own search path may hold folders the user cannot enter.
  [ "$(id -u)" = 0 ] && path=/usr/local/bin:/usr/bin:/bin
  as_user+=(env -i PATH="$path" HOME="$work/home" USER="$user_name" LOGNAME="$user_name"
    DISPLAY="$DISPLAY" TMPDIR="$work/tmp" LANG=C.UTF-8)
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    if [ -n "${!name:-}" ]; then as_user+=("$name=${!name}"); fi
  done
}

# Two pictures stored as bitmaps (colours exact): four coloured quadrants, then magenta, with no
# transition (style 0); every input ends the show when it has a window of its own.
make_show() {
  mkdir -p "$work/media"
  make_test_pictures
  cat > "$work/show.toml" <<EOT
[show]
title = "Screen-saver test"
interval = 1500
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
  chmod 0755 "$show"
}

# Waits until one player runs and puts its id into player_pid. With a command, runs it first
# and again every 3 s while no player runs.
wait_for_player() {
  local found=()
  for ((i = 0; i < 300; i++)); do
    if [ $# -gt 0 ] && ((i % 30 == 0)); then "$@" > /dev/null 2>&1 || true; fi
    mapfile -t found < <(players)
    if [ "${#found[@]}" -ge 1 ]; then
      player_pids+=("${found[@]}")
      [ "${#found[@]}" = 1 ] || fail "${#found[@]} players run: ${found[*]}"
      player_pid=${found[0]}
      return 0
    fi
    sleep 0.1
  done
  fail "the idle tool started no player"
}

# Waits until player_pid has ended (it is not this shell's child: its status is the tool's).
wait_for_player_end() {
  local seconds=${1:-10}
  for ((i = 0; i < seconds * 10; i++)); do
    running "$player_pid" || return 0
    sleep 0.1
  done
  fail "the player is still running $seconds s after it was told to end:" \
    "$(ps -o pid=,ppid=,stat=,wchan:24=,args= -p "$player_pid" || true)" \
    "processes of the idle tool: $(ps -o pid=,stat=,args= -p "$(descendants "$tool_pid" | paste -s -d ,)" 2> /dev/null || true)"
}

# The first picture stretched over the whole 640 x 480 screen, its quadrants where they belong.
expect_first_picture() {
  # (On the screenshot that showed the red quadrant: a later one may show the next slide.)
  wait_for_pixel 160 120 "255,0,0"
  [ "$(pixel "$work/look.png" 480 120)" = "0,255,0" ] || fail "top right quadrant"
  [ "$(pixel "$work/look.png" 160 360)" = "0,0,255" ] || fail "bottom left quadrant"
  [ "$(pixel "$work/look.png" 480 360)" = "255,255,255" ] || fail "bottom right quadrant"
}

# While the show runs, its private temporary folder is in the TMPDIR the tool passed on.
expect_private_folder() {
  [ "$(find "$work/tmp" -maxdepth 1 -name "lanternslide-$player_pid-*" -type d | wc -l)" = 1 ] ||
    fail "no private temporary folder of the player in $work/tmp: $(ls -A "$work/tmp")"
}

# What a sanitizer build reports on its error stream (which the tool writes to the log) is a
# fault of the player, even when the player's status cannot be seen.
expect_no_sanitizer_report() {
  if grep -E -q 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$work/player.log"; then
    grep -E -A 12 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$work/player.log" | head -n 40 >&2
    fail "a sanitizer report in the player's error stream"
  fi
}

# XScreenSaver's window while the screen is blanked (its id in decimal), or nothing.
xscreensaver_window() {
  xdotool search --onlyvisible --name '^XScreenSaver$' 2> /dev/null | head -n 1 || true
}

# Tells the daemon something with xscreensaver-command, which needs only the display.
tell_daemon() {
  "${as_user[@]}" xscreensaver-command "$1" >> "$work/commands.log" 2>&1 ||
    fail "xscreensaver-command $1: $(tail -n 3 "$work/commands.log")"
}

# Blanks the screen with the daemon and checks that the show draws, slide after slide, in the
# daemon's window and no window of its own, with its private folder.
activate_and_look() {
  tell_daemon -activate
  wait_for_player
  expect_first_picture
  # The window the daemon gave the player: XScreenSaver's, on the screen, covering it.
  local window
  window=$(tr '\0' '\n' < "/proc/$player_pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
  [ -n "$window" ] || fail "the player was given no XSCREENSAVER_WINDOW"
  xwininfo -id "$window" > "$work/window.txt" 2>&1 || fail "no window $window: $(cat "$work/window.txt")"
  grep -q '"XScreenSaver"$' "$work/window.txt" || fail "window $window is not XScreenSaver's: $(head -n 2 "$work/window.txt")"
  grep -q 'Map State: IsViewable' "$work/window.txt" || fail "XScreenSaver's window $window is not on the screen"
  grep -q 'Width: 640$' "$work/window.txt" && grep -q 'Height: 480$' "$work/window.txt" ||
    fail "XScreenSaver's window $window does not cover the screen: $(grep -E 'Width|Height' "$work/window.txt")"
  [ -z "$(xdotool search --classname '^lanternslide$' 2> /dev/null || true)" ] ||
    fail "the player made a window of its own under XScreenSaver"
  # The next slide follows in that window.
  wait_for_pixel 320 240 "255,0,255" 40
  expect_private_folder
}

# The server must not reset when its last client goes: between the short-lived clients that
# ask whether the daemon is up, a reset would pull the display from under the starting daemon
# (it then ends with status 1 and no message).
start_xvfb -noreset
user_command
make_show
case "$scenario" in
  xscreensaver)
    # Only this one hack, at once, without fading, cycling, locking or power saving. The hack is
    # found by its full path.
    cat > "$work/home/.xscreensaver" <<EOT
mode:		one
selected:	0
lock:		False
timeout:	0:10:00
cycle:		0:00:00
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
programs:	\\
		"Lanternslide test"  $show -root \\n\\

EOT
    if [ "$(id -u)" = 0 ]; then chown "$user_name:" "$work/home/.xscreensaver"; fi
    # The daemon writes its own diagnostics and its hacks' error streams to its error stream.
    "${as_user[@]}" xscreensaver -no-splash -verbose > "$work/player.log" 2>&1 &
    tool_pid=$!
    for ((i = 0; i < 100; i++)); do
      "${as_user[@]}" xscreensaver-command -time > /dev/null 2>&1 && break
      running "$tool_pid" || fail "the XScreenSaver daemon ended: $(tail -n 5 "$work/player.log")"
      sleep 0.1
    done
    "${as_user[@]}" xscreensaver-command -time > /dev/null 2>&1 || fail "the XScreenSaver daemon does not answer"

    # Activated and deactivated by xscreensaver-command: the daemon ends the show with SIGTERM.
    activate_and_look
    tell_daemon -deactivate
    wait_for_player_end 20
    expect_clean
    [ -z "$(xscreensaver_window)" ] || fail "the screen is still blanked after -deactivate"
    running "$tool_pid" || fail "the XScreenSaver daemon ended"

    # Blanked again, and the user comes back: a pointer movement well past the daemon's
    # hysteresis unblanks the screen and ends the show. The daemon watches the input devices'
    # own (relative) motion, which a mouse makes and a warp of the pointer does not: the
    # movement is relative.
    activate_and_look
    xdotool mousemove_relative 60 60
    sleep 0.3
    xdotool mousemove_relative -- -90 -90
    wait_for_player_end 20
    expect_clean
    [ -z "$(xscreensaver_window)" ] || fail "the screen is still blanked after the pointer moved"
    running "$tool_pid" || fail "the XScreenSaver daemon ended"
    expect_no_sanitizer_report
    ;;
  xautolock)
    # The show as xautolock's "locker", started at once with -locknow instead of after a minute
    # without input. xautolock keeps its error stream open for the show.
    "${as_user[@]}" xautolock -time 1 -locker "$show /s" -nocloseout -nocloseerr \
      > "$work/player.log" 2>&1 &
    tool_pid=$!
    # -locknow fails until xautolock has announced itself on the display, and a -locknow that
    # comes while xautolock is still starting is lost: it is sent again until the show runs.
    for ((i = 0; i < 100; i++)); do
      "${as_user[@]}" xautolock -locknow > /dev/null 2>&1 && break
      running "$tool_pid" || fail "xautolock ended: $(tail -n 5 "$work/player.log")"
      sleep 0.1
    done
    wait_for_player "${as_user[@]}" xautolock -locknow
    # Full screen, in a window of its own.
    expect_first_picture
    [ -n "$(xdotool search --onlyvisible --classname '^lanternslide$' 2> /dev/null || true)" ] ||
      fail "the show has no window of its own"
    expect_private_folder
    # The user comes back: the first movement records where the pointer is, the second is
    # 3 pixels or more away in both directions.
    xdotool mousemove 100 100
    sleep 0.3
    xdotool mousemove 140 140
    wait_for_player_end 20
    expect_clean
    # xautolock goes on watching, and the shell it ran the show in has ended.
    running "$tool_pid" || fail "xautolock ended with the show"
    for ((i = 0; i < 50; i++)); do
      [ -z "$(running_children "$tool_pid")" ] && break
      sleep 0.1
    done
    [ -z "$(running_children "$tool_pid")" ] ||
      fail "xautolock's locker still runs: $(ps -o pid=,args= --ppid "$tool_pid" || true)"
    expect_no_sanitizer_report
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"
