#!/usr/bin/env bash
# Builds the demo show with the real tool, inspects and extracts it, starts the real player in
# each run mode, and checks that a damaged show is reported.
# Usage: demo_show_test.sh TOOL PLAYER DEMO_FOLDER
set -euo pipefail
tool=$1
player=$2
demo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$demo/make-media" "$work/media" >/dev/null
cp "$demo/show.toml" "$work/show.toml"

"$tool" build "$work/show.toml" -o "$work/demo.scr" --player "$player" > "$work/build.txt"
grep -q "6 pictures, 1 music files" "$work/build.txt" || fail "build report: $(cat "$work/build.txt")"
[ -x "$work/demo.scr" ] || fail "the show lost the player's run bit"
cmp -n "$(stat -c %s "$player")" "$player" "$work/demo.scr" || fail "the player was not copied as is"

"$tool" inspect "$work/demo.scr" > "$work/inspect.txt" || fail "inspect: $(cat "$work/inspect.txt")"
grep -q "OK: 8 records read" "$work/inspect.txt" || fail "inspect report: $(cat "$work/inspect.txt")"
grep -q '"Title": "Lanternslide demo"' "$work/inspect.txt" || fail "settings missing from the report"
"$tool" inspect --json "$work/demo.scr" > "$work/inspect.json"
grep -q '"error": null' "$work/inspect.json" || fail "JSON report: $(head -c 2000 "$work/inspect.json")"
# The sideways photo went in upright: 480 wide, 720 high.
grep -q 'TJPEGImage 480x720' "$work/inspect.txt" || fail "the EXIF-rotated photo was not turned upright"

"$tool" extract "$work/demo.scr" -o "$work/out" > /dev/null
cmp "$work/media/tone.wav" "$work/out/tone.wav" || fail "extracted music differs"
cmp "$work/media/dusk.jpg" "$work/out/dusk.jpg" || fail "extracted JPEG differs"

# Without a display every mode ends at once, quietly, with status 0 (the show itself runs in
# screen_test.sh, on a display of its own).
for mode in "" /c -C c:1234 "/p 1234" /p "/a 12" /s; do
  # shellcheck disable=SC2086
  env -u DISPLAY timeout 20 "$work/demo.scr" $mode || fail "the player exited with $? for '$mode'"
done

# A cut-off show: the reader's message and exit status 1.
head -c 200000 "$work/demo.scr" > "$work/cut.scr"
tail -c 40 "$work/demo.scr" >> "$work/cut.scr"
if "$tool" inspect "$work/cut.scr" > "$work/cut.txt" 2> "$work/cut.err"; then
  fail "a damaged show was reported as whole"
fi
grep -q "Stream read error\|Invalid stream format" "$work/cut.err" || fail "damage message: $(cat "$work/cut.err")"

"$tool" --help | grep -q "build" || fail "--help"
for command in build inspect extract; do
  "$tool" $command --help | grep -q "Usage" || fail "$command --help"
done
