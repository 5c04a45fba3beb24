#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Emulators as users run them, under a virtual X server: xterm, rxvt-unicode
# and mlterm (with and without 24-bit colour), each with its own TERM. At
# the prompt a screenshot is read back cell by cell (background and whether
# a glyph shows) against the page libvterm shows. Skipped (77) where Xvfb or
# the emulators are not installed.
set -euo pipefail
VANTSTART=${VANTSTART:?path to vantstart}
OUTER_TERMINAL=${OUTER_TERMINAL:?path to outer-terminal}
SCREENSHOT_CHECK=${SCREENSHOT_CHECK:?path to screenshot-check}
for tool in Xvfb xterm urxvt mlterm xwd xwdtopnm xwininfo; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

WORK=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own: Xvfb writes which number it took.
Xvfb -displayfd 3 -screen 0 1100x700x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$WORK/display")

# The page at the prompt, as libvterm shows it.
mkdir -p "$WORK/expected"
printf '02-15-1993\r\n' >"$WORK/expected/LSTMPTS.TXT"
(cd "$WORK/expected" && "$OUTER_TERMINAL" 80x25 " DATE FOR THIS REVISION ?" "" -- "$VANTSTART") >"$WORK/expected.cells" ||
  fail "libvterm never showed the prompt"

# shows NAME COMMAND...: the emulator's window at the prompt against the page.
shows() {
  local name=$1
  shift
  local dir="$WORK/$name"
  mkdir -p "$dir"
  printf '02-15-1993\r\n' >"$dir/LSTMPTS.TXT"
  (cd "$dir" && exec "$@" -e env -u TMUX -u STY ASAN_OPTIONS=detect_leaks=0 "$VANTSTART" >/dev/null 2>&1) &
  local pid=$!
  pids+=("$pid")
  local geometry=""
  for _ in $(seq 50); do
    geometry=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$name\":" | grep -oE '[0-9]+x[0-9]+\+0\+0' | head -1) || true
    [ -n "$geometry" ] && break
    sleep 0.1
  done
  [ -n "$geometry" ] || fail "$name: no window"
  # The growth goes at the adapter's pace: wait until two screenshots agree.
  local previous=""
  for _ in $(seq 40); do
    sleep 0.4
    xwd -root -silent | xwdtopnm >"$WORK/$name.ppm" 2>/dev/null
    [ -n "$previous" ] && cmp -s "$previous" "$WORK/$name.ppm" && break
    cp "$WORK/$name.ppm" "$WORK/$name.before.ppm"
    previous=$WORK/$name.before.ppm
  done
  local width=${geometry%%x*} rest=${geometry#*x}
  local height=${rest%%+*}
  "$SCREENSHOT_CHECK" "$WORK/$name.ppm" "$width" "$height" "$WORK/expected.cells" 20 40 >"$WORK/$name.diff" ||
    fail "$name does not show the page: $(head -20 "$WORK/$name.diff")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

shows xterm xterm -T xterm -fn 6x13 -b 0 -bw 0 +sb -geometry 80x25+0+0
shows urxvt urxvt -T urxvt -fn 6x13 -b 0 -w 0 +sb -geometry 80x25+0+0
shows mlterm mlterm -T mlterm --sb=false -g 80x25+0+0
COLORTERM=truecolor shows mlterm-truecolor mlterm -T mlterm-truecolor --sb=false -g 80x25+0+0
echo "x terminals: ok"
