#!/usr/bin/env bash
# Runs the Windows player under Wine on a virtual X server of its own and looks at it as a user
# would: the show with /s (screenshots, the next slide, a nudge, a move, a key, a second start),
# the preview with /p in a window of a small Win32 host program, the setup dialog with /c, and
# the demo show's first picture against the Linux player's (the show rebased between them). Wine's prefix is made in the test's
# work folder; every process is ended by its id (Wine's own through its server), and nothing
# is left behind.
# Usage: windows_test.sh SCENARIO TOOL PLAYER_EXE HOST_EXE
#   SCENARIO: slides | keys | preview | setup | same-picture | music (tracks in list order,
#             each after the one before has ended, as Wine's trace of the files opened shows) |
#             mute (CONTROL.INI's mute: no track is opened) | no-sound-device (the show runs on,
#             silent, without spinning) | movie (frames change; a one-pixel move ends it
#             through the whole-screen watch) | movie-key | movie-quit (a Flash movie's quit
#             command ends it)
#   TOOL: the Linux lanternslide-tool (the Linux player beside it is the one compared)
set -euo pipefail
scenario=$1
tool=$2
player=$3
host=$4

label="windows-$scenario"
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
host_pid=
stop_helpers() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
  # Wine's own processes of the test's prefix (its server, services, the desktop).
  if [ -d "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  [ -n "${host_in:-}" ] && exec 7>&- 2>/dev/null || true
}

# Wine's server keeps its socket in a folder under TMPDIR: the work folder's, so that it goes
# with the rest. (Every Wine command of the prefix must see the same TMPDIR.)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export TMPDIR="$work/wine-tmp"
mkdir "$TMPDIR"
show="$work/show.scr"

# The temporary folders of the player's runs, in the prefix's folder for temporary files.
expect_clean_windows() {
  local left
  left=$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -name 'lanternslide-*' 2>/dev/null | head -n 5)
  [ -z "$left" ] || fail "left behind: $left"
}

# The show of the three test pictures (see write_picture_show), ended by any input.
make_show() {
  write_picture_show "Windows test" "${1:-1500}" true
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}

# Wine makes its prefix on first use; made here, before the clock of any wait starts.
make_prefix() {
  wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot: $(tail -n 5 "$work/wineboot.log")"
  # No window manager runs on the virtual server: Wine is told not to wait for one (it would
  # wait two seconds whenever a window is hidden).
  # The first "reg" of a new prefix has been seen to fail once in a while while Wine's own
  # start-up processes still run: it is asked again before the test gives up.
  local try
  for try in 1 2 3; do
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      >> "$work/wineboot.log" 2>&1 && return 0
    echo "reg add failed (try $try)" >> "$work/wineboot.log"
    sleep 1
  done
  fail "cannot set up Wine's display driver: $(tail -n 5 "$work/wineboot.log")"
}

start_show() {
  wine "$show" "$@" >> "$work/player.log" 2>&1 &
  show_pid=$!
}

# Wine plays sound through ALSA: a null device stands in for a sound card. (Without it, the
# machine's own configuration, which has no card: no sound device under Wine.)
sound_device() {
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$work/asound.conf"
  export ALSA_CONFIG_PATH="$work/asound.conf"
}

# Starts the show with Wine's trace of the files its process opens, in "$work/files.log".
start_traced_show() {
  WINEDEBUG=-all,trace+file wine "$show" "$@" > "$work/files.log" 2>&1 &
  show_pid=$!
}

# The media files the show has opened so far, in order, each run of one name once: the loader
# writes every track first, then each track the music plays is opened for reading.
files_opened() {
  grep -ao 'CreateFileW L"[^"]*lanternslide-[^"]*"' "$work/files.log" 2>/dev/null |
    sed 's/.*\\//; s/"$//' | uniq | tr '\n' ' ' || true
}

# The show of the test pictures with music: the tracks named, in list order.
make_music_show() {
  write_picture_show "Windows music" 60000 true
  printf '\n[music]\nfiles = [%s]\norder = "list"\n' "$1" >> "$work/show.toml"
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}

# Tones of one second, 44.1 kHz mono, as WAV or MP3: NAME FREQUENCY.
make_tone() {
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=$2:duration=1:sample_rate=44100" \
    -ac 1 "$work/media/$1"
}

# The processor time of the player's process so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$show_pid/stat"; }

# A movie show: the files, whether the movie's quit command ends it, and the input that ends it.
make_movie_show() {
  cat > "$work/show.toml" <<EOT
[show]
kind = "flash"
title = "Windows movie"
interval = 1000
effects = [0]
show_mouse_cursor = false

[movies]
files = [$1]
quit_command_exits = $2

[exit]
mouse_move = true
mouse_click = true
key_press = true
EOT
  "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
}


start_xvfb
make_prefix
case "$scenario" in
  music)
    mkdir -p "$work/media"
    make_tone low.wav 440
    make_tone middle.mp3 880
    make_tone high.wav 1760
    make_music_show '"media/low.wav", "media/middle.mp3", "media/high.wav"'
    sound_device
    start_traced_show /s
    wait_for_pixel 160 120 "255,0,0" 60
    started=$SECONDS
    # Each track follows the one before when it has ended: twice round the list, after the
    # loader wrote them out. Tracks of a second each: two rounds take more than four seconds.
    want="low.wav middle.mp3 high.wav low.wav middle.mp3 high.wav low.wav middle.mp3 high.wav"
    for ((i = 0; i < 300; i++)); do
      [[ "$(files_opened)" == "$want"* ]] && break
      sleep 0.1
    done
    [[ "$(files_opened)" == "$want"* ]] || fail "files opened: $(files_opened)"
    ((SECONDS - started >= 4)) || fail "two rounds of one-second tracks in $((SECONDS - started)) s"
    xdotool key a
    wait_for_end 10
    expect_clean_windows
    ;;
  mute)
    mkdir -p "$work/media"
    make_tone low.wav 440
    make_music_show '"media/low.wav"'
    printf '[Setup]\r\nmute=1\r\n' > "$work/CONTROL.INI"
    sound_device
    start_traced_show /s
    wait_for_pixel 160 120 "255,0,0" 60
    sleep 3
    # Written out by the loader, and never opened again.
    [ "$(files_opened)" = "low.wav " ] || fail "files opened: $(files_opened)"
    xdotool key a
    wait_for_end 10
    expect_clean_windows
    ;;
  no-sound-device)
    # The machine's own ALSA configuration: no card, so no sound device under Wine.
    unset ALSA_CONFIG_PATH
    mkdir -p "$work/media"
    make_tone low.wav 440
    make_tone middle.mp3 880
    write_picture_show "Windows music" 1500 true
    printf '\n[music]\nfiles = ["media/low.wav", "media/middle.mp3"]\n' >> "$work/show.toml"
    "$tool" build "$work/show.toml" -o "$show" --player "$player" > /dev/null
    start_show /s
    wait_for_pixel 160 120 "255,0,0" 60
    # Silent, the show goes on to its next picture; and the music does not go round and round
    # without a device: over three seconds the player uses far less than a processor.
    before=$(cpu_ticks)
    wait_for_pixel 320 240 "255,0,255" 10
    sleep 3
    used=$(($(cpu_ticks) - before))
    ticks=$(getconf CLK_TCK)
    ((used * 10 < ticks * 45)) || fail "the player used $used ticks of $((ticks * 45 / 10)) meanwhile"
    xdotool key a
    wait_for_end 10
    expect_clean_windows
    ;;
  movie)
    mkdir -p "$work/media"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=20 \
      -c:v libx264 -pix_fmt yuv420p "$work/media/clip.mp4"
    make_movie_show '"media/clip.mp4"' false
    sound_device
    xdotool mousemove 200 200
    start_show /s
    wait_for_movie
    # The movie fills the screen (scaled from 320 by 240), and its frames change.
    expect_frames_change 0.7
    corner=$(convert "$work/later.png" -format "%[fx:int(255*p{600,40}.r)]" info:)
    [ "$corner" -gt 200 ] || fail "the movie does not cover the screen"
    # One pixel: the whole-screen watch takes any movement from where the pointer was.
    xdotool mousemove_relative 1 0
    wait_for_end 10
    expect_clean_windows
    ;;
  movie-key)
    mkdir -p "$work/media"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=20 \
      -c:v mjpeg -q:v 5 "$work/media/clip.avi"
    make_movie_show '"media/clip.avi"' false
    sound_device
    start_show /s
    wait_for_movie
    xdotool key space
    wait_for_end 10
    expect_clean_windows
    ;;
  movie-quit)
    mkdir -p "$work/media"
    make_quit_swf "$work/media/quit.swf" 15 mjpeg
    make_movie_show '"media/quit.swf"' true
    sound_device
    start_show /s
    wait_for_movie
    alive || fail "ended before its quit frame"
    # Frame 15 at 10 frames a second: the show ends by itself after about a second and a half.
    wait_for_end 15
    expect_clean_windows
    ;;
  slides)
    make_show 1500
    start_show /s
    # The first picture over the whole screen, then the next one at the interval.
    wait_for_pixel 160 120 "255,0,0" 60
    screenshot "$work/first.png"
    [ "$(pixel "$work/first.png" 480 120)" = "0,255,0" ] || fail "top right quadrant"
    [ "$(pixel "$work/first.png" 160 360)" = "0,0,255" ] || fail "bottom left quadrant"
    [ "$(pixel "$work/first.png" 480 360)" = "255,255,255" ] || fail "bottom right quadrant"
    wait_for_pixel 320 240 "255,0,255" 10
    # A nudge of one pixel is no movement of the user's.
    xdotool mousemove_relative 1 0
    sleep 1.5
    alive || fail "a one-pixel nudge ended the show"
    xdotool mousemove_relative 10 10
    wait_for_end 10
    expect_clean_windows
    ;;
  keys)
    make_show 60000
    start_show /s
    wait_for_pixel 160 120 "255,0,0" 60
    # A second start of the same program file ends at once and leaves the first running.
    wine "$show" /s >> "$work/player.log" 2>&1 &
    second=$!
    for ((i = 0; i < 100; i++)); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$second" 2>/dev/null; then
      kill -KILL "$second"
      fail "a second start of the same show did not end"
    fi
    wait "$second" || fail "the second start ended with status $?"
    alive || fail "the second start ended the first show"
    xdotool key a
    wait_for_end 10
    expect_clean_windows
    ;;
  preview)
    make_show 1500
    # The host prints its window's handle and takes commands on its standard input.
    mkfifo "$work/host-in"
    wine "$host" 152 112 40 30 < "$work/host-in" > "$work/host-out" 2>>"$work/player.log" &
    host_pid=$!
    exec 7> "$work/host-in"
    host_in=1
    for ((i = 0; i < 300; i++)); do [ -s "$work/host-out" ] && break; sleep 0.1; done
    handle=$(head -n 1 "$work/host-out" | tr -d '\r')
    [ -n "$handle" ] || fail "the host window gave no handle"
    # The first picture stretched into the host's 152 x 112 pixels: its quadrants.
    start_show /p "$handle"
    wait_for_pixel $((40 + 38)) $((30 + 28)) "255,0,0" 60
    screenshot "$work/preview.png"
    [ "$(pixel "$work/preview.png" $((40 + 114)) $((30 + 28)))" = "0,255,0" ] || fail "top right"
    [ "$(pixel "$work/preview.png" $((40 + 38)) $((30 + 84)))" = "0,0,255" ] || fail "bottom left"
    [ "$(pixel "$work/preview.png" $((40 + 151)) $((30 + 111)))" = "255,255,255" ] ||
      fail "bottom right corner"
    [ "$(pixel "$work/preview.png" $((40 + 152)) $((30 + 50)))" = "0,0,0" ] ||
      fail "drawn outside the host window"
    # The host hides its window: the preview ends.
    echo hide >&7
    wait_for_end 10
    # Again with the handle attached to the switch; the host destroys its window.
    echo show >&7
    start_show "/p:$handle"
    wait_for_pixel $((40 + 38)) $((30 + 28)) "255,0,0" 60
    echo destroy >&7
    wait_for_end 10
    echo quit >&7
    ;;
  setup)
    make_show 1500
    start_show /c
    dialog=
    for ((i = 0; i < 600; i++)); do
      dialog=$(xdotool search --onlyvisible --name '^Setup \[Windows test\]$' 2>/dev/null |
        head -n 1 || true)
      [ -n "$dialog" ] && break
      sleep 0.1
    done
    [ -n "$dialog" ] || fail "no setup dialog with the show's title on the screen"
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    # The window has the 305 x 259 client area inside an even frame with the caption on top.
    border=$(((WIDTH - 305) / 2))
    X=$((X + border))
    Y=$((Y + HEIGHT - 259 - border))
    sleep 0.5
    screenshot "$work/dialog.png"
    [ "$(pixel "$work/dialog.png" $((X + 5)) $((Y + 5)))" = "255,247,231" ] ||
      fail "the dialog's background is not where its client area should be"
    [ ! -e "$work/CONTROL.INI" ] || fail "CONTROL.INI before anything was chosen"
    # The mute box, then OK: the choice is written and the program ends.
    xdotool mousemove $((X + 30)) $((Y + 80)) click 1
    sleep 0.3
    xdotool mousemove $((X + 253)) $((Y + 204 + 28)) click 1
    wait_for_end 10
    [ -f "$work/CONTROL.INI" ] || fail "no CONTROL.INI beside the program"
    tr -d '\r' < "$work/CONTROL.INI" | grep -qx 'mute=1' ||
      fail "CONTROL.INI holds: $(cat "$work/CONTROL.INI")"
    ;;
  same-picture)
    # The demo show's pictures, its first one (a JPEG of 1280 x 720, decoded at a reduced
    # scale and stretched) on the screen without a transition or a text line: the Linux
    # player and the Windows player under Wine (the show rebased onto it) show the same
    # pixels.
    root=$(cd "$(dirname "$0")/../.." && pwd)
    "$root/demo/make-media" "$work/media" > /dev/null
    sed -e 's/^effects = .*/effects = [0]/' -e 's/^interval = .*/interval = 60000/' \
      -e '/^\[text\]/,/^\[/{/^line = /d}' "$root/demo/show.toml" > "$work/show.toml"
    linux_player="$(dirname "$tool")/lanternslide"
    "$tool" build "$work/show.toml" -o "$work/linux.scr" --player "$linux_player" > /dev/null
    # The same show moved onto the Windows player, and back again: the round trip gives the
    # Linux show byte for byte.
    "$tool" rebase "$work/linux.scr" -o "$show" --player "$player" > /dev/null
    "$tool" rebase "$show" -o "$work/back.scr" --player "$linux_player" > /dev/null
    cmp -s "$work/linux.scr" "$work/back.scr" || fail "the show changed on its way back to Linux"
    mkdir -p "$work/tmp"
    TMPDIR="$work/tmp" "$work/linux.scr" /s 2>>"$work/player.log" &
    show_pid=$!
    sleep 1
    # The picture is up once two screenshots a moment apart agree and are not black.
    wait_for_steady() {
      local end=$((SECONDS + 60))
      while ((SECONDS < end)); do
        screenshot "$work/a.png"
        sleep 0.5
        screenshot "$work/b.png"
        if [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = 0 ] &&
          [ "$(pixel "$work/b.png" 320 240)" != "0,0,0" ]; then
          cp "$work/b.png" "$1"
          return 0
        fi
      done
      fail "the picture did not settle"
    }
    wait_for_steady "$work/linux.png"
    xdotool key a
    wait_for_end 10
    expect_clean
    start_show /s
    sleep 1
    wait_for_steady "$work/windows.png"
    differing=$(compare -metric AE "$work/linux.png" "$work/windows.png" null: 2>&1 || true)
    [ "$differing" = 0 ] || fail "$differing pixels differ between the Linux and the Windows show"
    xdotool key a
    wait_for_end 10
    expect_clean_windows
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS ($label)"
