#!/usr/bin/env bash
# Runs the real player's setup dialog on a virtual X server of its own, looks at it and uses it
# as a user would: a screenshot, a click on the mute box and on OK, the accelerator, and what
# CONTROL.INI holds afterwards. Every process it starts is ended by its process id, and nothing
# is left behind.
# Usage: setup_test.sh TOOL PLAYER
set -euo pipefail
tool=$1
player=$2

label="setup"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
show="$work/setup.scr"

# Starts the dialog and waits for its window; its client area's corner goes to X, Y.
open_dialog() {
  "$show" /c 2>>"$work/player.log" &
  show_pid=$!
  dialog=
  local end=$((SECONDS + 30))
  while ((SECONDS < end)); do
    dialog=$(xdotool search --onlyvisible --name '^Setup \[Setup test\]$' 2>/dev/null | head -n 1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  if [ -z "$dialog" ]; then
    local state=ended
    alive && state=running
    fail "no setup dialog on screen (the player has $state; windows: $(xwininfo -root -children | grep -c '^ *0x' || true))"
  fi
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  [ "$WIDTH" = 305 ] && [ "$HEIGHT" = 259 ] || fail "the dialog is ${WIDTH}x$HEIGHT"
  sleep 0.3
}

start_xvfb
mkdir -p "$work/media"
convert -size 32x24 xc:red BMP3:"$work/media/red.bmp"
cat > "$work/show.toml" <<EOT
[show]
title = "Setup test"
author = "Ann Example"
email = "ann@example.com"
web = "www.example.com"

[pictures]
files = ["media/red.bmp"]

[build]
store_pictures_as = "bitmap"
EOT
"$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null

open_dialog
screenshot "$work/dialog.png"
# The designed colour around the texts, blue link text, and the title's dark bold text.
[ "$(pixel "$work/dialog.png" $((X + 5)) $((Y + 5)))" = "255,247,231" ] || fail "background"
link_pixels=$(convert "$work/dialog.png" -crop "120x14+$((X + 26))+$((Y + 106))" +repage \
  -fill black +opaque "rgb(0,0,255)" -format "%[fx:int(mean*w*h*3)]" info:)
[ "$link_pixels" -gt 20 ] || fail "the e-mail link is not drawn in blue"
dark=$(convert "$work/dialog.png" -crop "150x16+$((X + 26))+$((Y + 23))" +repage -colorspace gray \
  -threshold 40% -negate -format "%[fx:int(mean*w*h)]" info:)
[ "$dark" -gt 60 ] || fail "no title text"
[ ! -e "$work/CONTROL.INI" ] || fail "CONTROL.INI before anything was chosen"

# The mute box, then OK: the choice is written and the dialog ends the program.
xdotool mousemove $((X + 30)) $((Y + 80)) click 1
sleep 0.3
xdotool mousemove $((X + 253)) $((Y + 204 + 28)) click 1
wait_for_end 5
grep -qx 'mute=1' "$work/CONTROL.INI" || fail "CONTROL.INI holds: $(cat "$work/CONTROL.INI")"
[ "$(grep -c '^\[Setup\]' "$work/CONTROL.INI")" = 1 ] || fail "no Setup section"

# Opened again: the box is checked; unchecked and closed with the accelerator, 0 is written.
open_dialog
screenshot "$work/again.png"
xdotool mousemove $((X + 30)) $((Y + 80)) click 1
sleep 0.3
xdotool key alt+o
wait_for_end 5
grep -qx 'mute=0' "$work/CONTROL.INI" || fail "CONTROL.INI holds: $(cat "$work/CONTROL.INI")"
# The second dialog drew the box checked.
convert "$work/dialog.png" -crop "20x17+$((X + 24))+$((Y + 72))" +repage "$work/box-off.png"
convert "$work/again.png" -crop "20x17+$((X + 24))+$((Y + 72))" +repage "$work/box-on.png"
differing=$(compare -metric AE "$work/box-off.png" "$work/box-on.png" null: 2>&1 || true)
[ "${differing%%.*}" -gt 5 ] || fail "the box was not drawn checked when the dialog opened again"
# The display goes away under an open dialog: the program ends quietly, with status 0.
open_dialog
kill -TERM "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
unset DISPLAY
wait_for_end 5
echo "PASS (setup)"
