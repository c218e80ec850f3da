#!/usr/bin/env bash
# Makes the Debian package from this build folder with its own configuration (cpack; no separate
# Release build), unpacks it into a temporary root with dpkg -x, and uses the unpacked tool to
# build, inspect and rebase a show onto the unpacked player, which is found beside the tool.
# Usage: package_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" > "$work/cpack.txt" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.txt")"
debs=("$work"/package/lanternslide_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package: $(ls "$work/package")"
deb=${debs[0]}

# The dependencies come from the binaries: the C library and the X library at least.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libx11-6 libjpeg62-turbo; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The media libraries, which the player opens only when a show needs them, come by default.
recommends=$(dpkg-deb -f "$deb" Recommends)
for library in libmpv2 libfluidsynth3; do
  grep -q "$library" <<<"$recommends" || fail "Recommends lacks $library: $recommends"
done

root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
for file in "$bin/lanternslide" "$bin/lanternslide-tool"; do
  [ -x "$file" ] || fail "$file is missing or not executable"
done
for file in share/man/man6/lanternslide.6.gz share/man/man1/lanternslide-tool.1.gz \
            share/doc/lanternslide/README.md share/doc/lanternslide/design.md; do
  [ -s "$root/usr/$file" ] || fail "/usr/$file is missing"
done
# The Flash helper and Ruffle's files (its script and WebAssembly, with their licences), where
# the player looks for them; the helper's WebKitGTK comes with the package.
[ -x "$root/usr/lib/lanternslide/lanternslide-flash" ] || fail "the Flash helper is missing"
ruffle="$root/usr/share/lanternslide/ruffle"
for file in ruffle.js LICENSE_MIT LICENSE_APACHE; do
  [ -s "$ruffle/$file" ] || fail "Ruffle's $file is missing"
done
compgen -G "$ruffle/*.wasm" > /dev/null || fail "Ruffle's WebAssembly is missing"
grep -q libwebkit2gtk-4.1 <<<"$depends" || fail "Depends lacks WebKitGTK: $depends"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$root/usr/share/man/man1/lanternslide-tool.1.gz" 2>/dev/null |
    grep -q "rebase" || fail "the tool's manual page does not render"
fi

# A show of two small pictures, built with no --player: the tool finds the unpacked player.
mkdir "$work/show"
convert -size 64x48 xc:'#1060c0' "$work/show/blue.png"
convert -size 48x64 xc:'#c03010' "$work/show/red.jpg"
cat > "$work/show/show.toml" <<'TOML'
[show]
title = "Packaged"
interval = 1000
[pictures]
files = ["blue.png", "red.jpg"]
TOML
(cd "$work" && "$bin/lanternslide-tool" build show/show.toml -o show.scr) > "$work/build.txt" ||
  fail "build with the unpacked tool: $(cat "$work/build.txt")"
player_size=$(stat -c %s "$bin/lanternslide")
cmp -n "$player_size" "$bin/lanternslide" "$work/show.scr" ||
  fail "the show does not start with the unpacked player"
"$bin/lanternslide-tool" inspect "$work/show.scr" > "$work/inspect.txt" ||
  fail "inspect: $(cat "$work/inspect.txt")"
grep -q "OK: 3 records read" "$work/inspect.txt" || fail "inspect report: $(cat "$work/inspect.txt")"
grep -q '"Title": "Packaged"' "$work/inspect.txt" || fail "settings missing from the report"

# The same show on another player part (a copy of the tool), then back onto the unpacked player.
"$bin/lanternslide-tool" rebase "$work/show.scr" -o "$work/other.scr" --player "$bin/lanternslide-tool" \
  > /dev/null || fail "rebase onto another program file"
"$bin/lanternslide-tool" rebase "$work/other.scr" -o "$work/back.scr" > /dev/null ||
  fail "rebase back onto the unpacked player"
cmp "$work/show.scr" "$work/back.scr" || fail "the show did not come back unchanged"

# The unpacked player runs: without a display every mode ends at once with status 0.
for mode in /c /s; do
  env -u DISPLAY timeout 20 "$work/show.scr" $mode || fail "the unpacked player exited with $? for $mode"
done
echo "package test passed: $(basename "$deb")"
