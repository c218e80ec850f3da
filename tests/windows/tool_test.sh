#!/usr/bin/env bash
# lanternslide-tool.exe under Wine against the Linux lanternslide-tool, from the same files: the
# show each builds from one description (pictures of every format both decode, music, the
# settings) must be the same bytes; inspect (text and JSON) must print the same report; extract
# must write the same files; rebase must make the same show; render must write the same PNG
# frames; and a picture no decoder takes must stop the Windows build with its name and no
# output file. The Windows side writes under names outside every narrow code page (its
# arguments reach it as UTF-16), and finds its player beside itself. Wine's prefix is made in
# the test's work folder (tests/windows/wine-run.sh, which ends every process it starts);
# nothing is left behind.
# Usage: tool_test.sh LINUX_TOOL WINDOWS_TOOL WINDOWS_PLAYER
#   WINDOWS_PLAYER must be lanternslide.exe beside WINDOWS_TOOL.
set -euo pipefail
linux_tool=$1
windows_tool=$2
player=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
cleanup() {
  # Wine's processes of the test's prefix, should the test be stopped half-way through a run.
  if [ -f "$work/wine/system.reg" ]; then
    WINEPREFIX="$work/wine" TMPDIR="$work/wine.tmp" wineserver -k 2>/dev/null || true
    WINEPREFIX="$work/wine" TMPDIR="$work/wine.tmp" wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL (windows tool): $*" >&2
  exit 1
}

# Runs lanternslide-tool.exe in the case folder; its standard output goes to the file $1.
windows() {
  local out=$1
  shift
  (cd "$work/case" && bash "$here/wine-run.sh" "$work/wine" "$windows_tool" "$@") \
    > "$out" 2> "$work/windows.err" || { cat "$work/windows.err" >&2; return 1; }
}
linux() {
  local out=$1
  shift
  (cd "$work/case" && "$linux_tool" "$@") > "$out"
}
# Windows writes text with CR LF line ends, as its programs do; the rest must be equal.
same_text() {
  tr -d '\r' < "$1" | cmp -s - "$2" || {
    diff <(tr -d '\r' < "$1") "$2" | head -n 20 >&2
    fail "$3"
  }
}

# The pictures: one file of each format both tools decode (palette and true-colour PNG, 24-bit
# BMP, JPEG, 8-bit TIFF, GIF), sizes and colours of their own so that a picture stored out of
# place or decoded differently changes the show.
mkdir -p "$work/case/media"
cd "$work/case"
convert -size 64x48 gradient:red-blue media/gradient.png
convert -size 40x30 gradient:yellow-navy PNG8:media/palette.png
convert -size 56x40 gradient:green-white BMP3:media/green.bmp
convert -size 50x36 gradient:white-purple -quality 90 "media/café.jpg"
convert -size 44x32 gradient:orange-teal -depth 8 -compress LZW media/teal.tif
convert -size 36x28 gradient:pink-black media/pink.gif
# A short MIDI file: the header and one empty track.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\4\0\377\57\0' > media/tune.mid
cat > show.toml <<'EOF'
[show]
title = "Windows tool test"
author = "Tester"
interval = 2500
effects = [5, 17, 118]
random_effects = false
stretch = true
descriptions = ["Made by both tools"]
[text]
line = "Façade — ünïcode"
color = "#FF8000"
[pictures]
files = [
  "media/gradient.png",
  "media/palette.png",
  { file = "media/green.bmp", name = "grün.bmp" },
  "media/café.jpg",
  "media/teal.tif",
  "media/pink.gif",
]
[music]
files = ["media/tune.mid"]
order = "random"
[build]
jpeg_quality = 85
EOF

# build: the same bytes. The Windows tool finds lanternslide.exe beside itself.
linux "$work/linux-build.txt" build show.toml -o linux.scr --player "$player" ||
  fail "the Linux tool cannot build the show"
windows "$work/windows-build.txt" build show.toml -o "show-日本.scr" ||
  fail "lanternslide-tool.exe cannot build the show"
[ -f "show-日本.scr" ] || fail "lanternslide-tool.exe wrote no show-日本.scr: $(ls)"
cmp linux.scr "show-日本.scr" >&2 || fail "the two tools built different shows"

# inspect: the same report of the same file, as text and as JSON.
cp linux.scr show.scr
linux "$work/linux-inspect.txt" inspect show.scr
windows "$work/windows-inspect.txt" inspect show.scr
same_text "$work/windows-inspect.txt" "$work/linux-inspect.txt" "inspect printed other reports"
grep -q "OK: 8 records read" "$work/linux-inspect.txt" ||
  fail "the show does not hold 6 pictures, 1 music file and the settings: $(tail -n 3 "$work/linux-inspect.txt")"
linux "$work/linux-inspect.json" inspect show.scr --json
windows "$work/windows-inspect.json" inspect show.scr --json
same_text "$work/windows-inspect.json" "$work/linux-inspect.json" "inspect --json printed other reports"

# extract: the same files, into a folder of a name outside the narrow code pages.
linux "$work/linux-extract.txt" extract show.scr -o linux-files
windows "$work/windows-extract.txt" extract show.scr -o "files-日本"
[ "$(find "files-日本" -type f | wc -l)" -ge 8 ] || fail "extract wrote too few files: $(ls "files-日本")"
diff -r linux-files "files-日本" >&2 || fail "extract wrote other files"

# rebase: the same show, moved onto the player.
linux "$work/linux-rebase.txt" rebase show.scr -o linux-rebased.scr --player "$player"
windows "$work/windows-rebase.txt" rebase show.scr -o "rebased-日本.scr"
cmp linux-rebased.scr "rebased-日本.scr" >&2 || fail "rebase made other shows"

# render: the same PNG frames of a transition between two pictures of the same size.
convert -size 64x48 gradient:navy-gold media/gold.png
linux "$work/linux-render.txt" render --style 17 --from media/gradient.png --to media/gold.png \
  --progress 48,100 --out "linux-%d.png"
windows "$work/windows-render.txt" render --style 17 --from media/gradient.png \
  --to media/gold.png --progress 48,100 --out "frame-日本-%d.png"
for p in 48 100; do
  [ -f "frame-日本-$p.png" ] || fail "render wrote no frame-日本-$p.png: $(ls)"
  cmp "linux-$p.png" "frame-日本-$p.png" >&2 || fail "render wrote another frame $p"
done
[ "$(identify -format '%wx%h' "frame-日本-48.png")" = 64x48 ] || fail "the frame is no 64x48 PNG"

# A picture no decoder takes stops the build with its name, leaving no show.
printf 'not a picture' > media/broken.png
printf '[pictures]\nfiles = ["media/gradient.png", "media/broken.png"]\n' > broken.toml
if windows "$work/broken.txt" build broken.toml -o broken.scr 2> /dev/null; then
  fail "lanternslide-tool.exe built a show of a broken picture"
fi
grep -q "broken.png" "$work/windows.err" || fail "the failure does not name the picture: $(cat "$work/windows.err")"
[ ! -e broken.scr ] || fail "a failed build left broken.scr"
left=$(find . -name '.broken.scr.part*' | head -n 1)
[ -z "$left" ] || fail "a failed build left $left"

echo "PASS: lanternslide-tool.exe built, inspected, extracted, rebased and rendered as the Linux tool"
