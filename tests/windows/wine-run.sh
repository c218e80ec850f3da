#!/usr/bin/env bash
# Runs one Windows test program under Wine: on a virtual X server of its own (the programs
# make windows), with a null sound device, in the Wine prefix of the build folder (made on
# first use, under a lock, so that tests running side by side share one), with the program's
# status as its own. Every
# process it started has ended when it returns: the X server by its id, Wine's own through
# its server's wait.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

work=$(mktemp -d)
xvfb_pid=
finish() {
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r -t 20 number < "$work/displayfd" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"

# Wine plays sound through ALSA: a null device stands in for a sound card, so that players
# open it, and nothing is heard. (It takes the samples faster than they would play: the
# players keep real time themselves.)
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

# Wine's server keeps its socket in a folder under TMPDIR. The prefix's own temporary folder,
# beside it, goes with the prefix, and every program of the prefix finds the same server there.
export TMPDIR="$prefix.tmp"
mkdir -p "$(dirname "$prefix")" "$TMPDIR"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    # No window manager runs on the virtual server: Wine is told not to wait for one (it would
    # wait two seconds whenever a window is hidden).
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
  fi
) 9>"$prefix.lock"

status=0
wine "$@" || status=$?
# Wine's server and its helper processes end shortly after the last program of the prefix.
wineserver -w || true
exit "$status"
