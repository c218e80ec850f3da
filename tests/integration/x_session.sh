# What the tests of the real player on a virtual X server share: a work folder, a server of
# their own, screenshots and pixels, waiting for the player, and a clean-up that ends every
# process by its id and removes the work folder. Sourced by a test script after it has set
# `label` (its name in failure messages). A script with helper processes of its own defines
# `stop_helpers`, which the clean-up calls.

work=$(mktemp -d)
xvfb_pid=
show_pid=

cleanup() {
  # A killed process makes wait fail: that must not end the clean-up under set -e.
  [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null && wait "$show_pid" 2>/dev/null || true
  if declare -F stop_helpers > /dev/null; then stop_helpers || true; fi
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Reports the failure with the player's log (when the test keeps one) and a screenshot (when
# the server runs), then ends the test.
fail() {
  echo "FAIL ($label): $*" >&2
  [ -f "$work/player.log" ] && tail -n 20 "$work/player.log" >&2
  if [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
    local out="${LANTERNSLIDE_TEST_OUTPUT:-/tmp}/$label-failed.png"
    mkdir -p "$(dirname "$out")"
    screenshot "$out" || true
    echo "screenshot: $out" >&2
  fi
  exit 1
}

# A virtual screen of 640 by 480 on a display number the server picks itself (-displayfd), so
# parallel tests never meet. Arguments are further options for the server (for example
# -noreset, for a test whose clients come and go while nothing else is connected).
start_xvfb() {
  local fifo="$work/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp "$@" 3>"$fifo" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local number
  read -r -t 20 number < "$fifo" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$number"
}

screenshot() { xwd -root -silent | convert xwd:- "$1"; }

# The colour of one pixel of a screenshot, as "r,g,b".
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Waits until pixel (x, y) of the screen has the colour, or fails after `seconds` (default 30:
# under the sanitizers, beside other tests on a busy machine, a first picture can take a while).
wait_for_pixel() {
  local x=$1 y=$2 want=$3 seconds=${4:-30} got=
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    screenshot "$work/look.png"
    got=$(pixel "$work/look.png" "$x" "$y")
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "pixel ($x, $y) is $got, not $want"
}

alive() { kill -0 "$show_pid" 2>/dev/null; }

# Waits for the player to end by itself with status 0; fails when it is still running after
# `seconds`.
wait_for_end() {
  local seconds=${1:-5}
  for ((i = 0; i < seconds * 10; i++)); do
    if ! alive; then
      wait "$show_pid" || fail "the player ended with status $?"
      show_pid=
      return 0
    fi
    sleep 0.1
  done
  fail "the player is still running after $seconds s"
}

# The player's temporary folders (under the test's TMPDIR, "$work/tmp") must be gone.
expect_clean() {
  local left
  left=$(find "$work/tmp" -mindepth 1 2>/dev/null | head -n 5)
  [ -z "$left" ] || fail "left behind: $left"
}

# The pictures the show tests use, stored as bitmaps by their shows (colours exact), in
# "$work/media": quadrants.bmp (320 x 240: red, lime / blue, white) and magenta.bmp.
make_test_pictures() {
  mkdir -p "$work/media"
  convert -size 320x240 xc:red \
    -fill lime -draw 'rectangle 160,0 319,119' \
    -fill blue -draw 'rectangle 0,120 159,239' \
    -fill white -draw 'rectangle 160,120 319,239' BMP3:"$work/media/quadrants.bmp"
  convert -size 160x120 xc:magenta BMP3:"$work/media/magenta.bmp"
}

# The description of a show of three pictures stored as bitmaps (colours exact): the quadrants,
# magenta and cyan, in "$work/show.toml". No transition (style 0), so each picture is on the
# screen at once; no text line; every kind of input ends it unless KEY_PRESS is false.
# Usage: write_picture_show TITLE INTERVAL KEY_PRESS
write_picture_show() {
  make_test_pictures
  convert -size 160x120 xc:cyan BMP3:"$work/media/cyan.bmp"
  cat > "$work/show.toml" <<EOT
[show]
title = "$1"
author = "Ann Example"
email = "ann@example.com"
web = "www.example.com"
interval = $2
effects = [0]
stretch = true
show_mouse_cursor = false

[pictures]
files = ["media/quadrants.bmp", "media/magenta.bmp", "media/cyan.bmp"]

[exit]
mouse_move = true
mouse_click = true
key_press = $3

[build]
store_pictures_as = "bitmap"
EOT
}
