# What the tests of the real player on a virtual X server share: a work folder, a server of
# their own, screenshots and pixels, waiting for the player, test shows and movies, and a
# clean-up that ends every process by its id and removes the work folder. Sourced by a test
# script after it has set `label` (its name in failure messages). A script with helper
# processes of its own defines `stop_helpers`, which the clean-up calls.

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

# Reports the failure with the player's log (when the test keeps one), what the script's own
# `describe_failure` tells (when it defines one) and a screenshot (when the server runs), then
# ends the test.
fail() {
  echo "FAIL ($label): $*" >&2
  [ -f "$work/player.log" ] && tail -n 20 "$work/player.log" >&2
  if declare -F describe_failure > /dev/null; then describe_failure >&2 || true; fi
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
  # A player started as soon as the server had named its display once found no display (on a
  # busy machine): the player starts only once a client has connected.
  local try
  for ((try = 0; try < 200; try++)); do
    xdpyinfo > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "no client can connect to Xvfb on $DISPLAY: $(cat "$work/xvfb.log")"
}

# xwd looks at every window on the screen, and fails when one goes while it looks (a player
# making or ending its windows): it is asked again.
screenshot() {
  local try
  for try in 1 2 3 4; do
    xwd -root -silent 2> /dev/null | convert xwd:- "$1" 2> /dev/null && return 0
    sleep 0.05
  done
  xwd -root -silent | convert xwd:- "$1"
}

# The colour of one pixel of a screenshot, as "r,g,b".
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Fails unless more than 500 pixels of the screen change within `pause` seconds (a movie
# playing); the later screenshot stays in $work/later.png.
expect_frames_change() {
  local pause=$1 changed
  screenshot "$work/earlier.png"
  sleep "$pause"
  screenshot "$work/later.png"
  changed=$(compare -metric AE -fuzz 5% "$work/earlier.png" "$work/later.png" null: 2>&1 || true)
  [ "${changed%%.*}" -gt 500 ] || fail "the frames do not change ($changed pixels differ)"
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

# The picture of a movie covers the screen: the screenshot is not the black of the window.
wait_for_movie() {
  local mean=0
  for ((i = 0; i < 300; i++)); do
    screenshot "$work/look.png"
    mean=$(convert "$work/look.png" -colorspace gray -format "%[fx:int(1000*mean)]" info:)
    [ "$mean" -gt 100 ] && return 0
    sleep 0.1
  done
  fail "no movie on the screen (mean $mean)"
}

# A Flash movie of eight seconds at 10 frames a second written by ffmpeg's SWF writer with CODEC
# (flv1: a video stream; mjpeg: a JPEG picture a frame), and a GetURL "FSCommand:quit" action
# put into frame FRAME of its timeline, the frame count and file length mended.
# Usage: make_quit_swf OUT FRAME CODEC
make_quit_swf() {
  local out=$1 frame=$2 codec=$3
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=8 \
    -c:v "$codec" -q:v 5 -f swf "$work/plain.swf"
  python3 - "$work/plain.swf" "$out" "$frame" <<'PYEOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
frame = int(sys.argv[3])
assert data[:3] == b'FWS'
header = 8 + (5 + 4 * (data[8] >> 3) + 7) // 8
at = header + 4
shown = 0
insert = None
while at < len(data):
    head, = struct.unpack_from('<H', data, at)
    length, size = head & 0x3F, 2
    if length == 0x3F:
        length, = struct.unpack_from('<I', data, at + 2)
        size = 6
    if head >> 6 == 1:
        if shown == frame and insert is None:
            insert = at
        shown += 1
    if head >> 6 == 0:
        break
    at += size + length
url = b'FSCommand:quit\0\0'
actions = bytes([0x83]) + struct.pack('<H', len(url)) + url + b'\0'
tag = struct.pack('<H', (12 << 6) | len(actions)) + actions
data[insert:insert] = tag
struct.pack_into('<H', data, header + 2, shown)
struct.pack_into('<I', data, 4, len(data))
open(sys.argv[2], 'wb').write(data)
PYEOF
}
