#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Emulators as users run them, under a virtual X server: xterm, rxvt-unicode,
# st and mlterm, each with its own TERM and none of them setting COLORTERM
# (mlterm once with it), in a UTF-8 locale and in LANG=C. At the prompt a
# screenshot is read back cell by cell (background and whether a glyph
# shows) against the page libvterm shows, then: brown sampled as brown (the
# 256-colour entry 130, not the palette's yellow); in xterm with TERM=xterm
# the double lines as two strokes and bright white brighter than light grey
# (bright without bold) and brown from its palette's answer; in LANG=C the
# frames as lines, and in xterm in UTF-8 with the program in LC_ALL=C the
# double lines its probe finds it takes. Skipped (77) where Xvfb or the
# emulators are not installed, or cannot own their pty.
set -euo pipefail
VANTSTART=${VANTSTART:?path to vantstart}
OUTER_TERMINAL=${OUTER_TERMINAL:?path to outer-terminal}
SCREENSHOT_CHECK=${SCREENSHOT_CHECK:?path to screenshot-check}
source "$(dirname "$0")/needs.sh"
needs Xvfb xterm urxvt mlterm stterm xwd xwdtopnm xwininfo
needs_terminals_as_root
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE COLORTERM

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

# shows NAME [CHECK...] -- COMMAND...: the emulator's window at the prompt
# against the page, with screenshot-check's CHECKs; the program runs with
# PROGRAM_ENV's changes to its environment (env arguments).
shows() {
  local name=$1 checks=()
  shift
  while [ "$1" != -- ]; do checks+=("$1"); shift; done
  shift
  local dir="$WORK/$name"
  mkdir -p "$dir"
  printf '02-15-1993\r\n' >"$dir/LSTMPTS.TXT"
  # shellcheck disable=SC2086
  (cd "$dir" && exec "$@" -e env -u TMUX -u STY ${PROGRAM_ENV:-} ASAN_OPTIONS=detect_leaks=0 "$VANTSTART" >/dev/null 2>&1) &
  local pid=$!
  pids+=("$pid")
  local geometry=""
  for _ in $(seq 600); do  # a loaded machine may take a minute to map it
    # A window maps at the size of one cell (6x13) first: only one of 80 columns will do.
    geometry=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$name\":" | grep -oE '[0-9]+x[0-9]+\+0\+0' |
      awk -Fx '$1 >= 400' | sort -n | tail -1) || true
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
  shot=("$SCREENSHOT_CHECK" "$WORK/$name.ppm" "$width" "$height" "$WORK/expected.cells" 20 40)
  "${shot[@]}" "${checks[@]}" >"$WORK/$name.diff" || fail "$name does not show the page: $(head -20 "$WORK/$name.diff")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# near NAME ROW COLUMN RRGGBB: the cell's background within 16 of RRGGBB on
# each channel (of the last screenshot of NAME).
near() {
  local name=$1 shown want=$4
  shown=$("${shot[@]}" --background "$2" "$3" | tail -1)
  for i in 0 2 4; do
    local a=$((16#${shown:1+i:2})) b=$((16#${want:i:2}))
    (( a - b <= 16 && b - a <= 16 )) || fail "$name: row $2 column $3 shows $shown, not near #$want"
  done
}
brown_is_brown() { near "$1" 6 20 AA5500; }  # the title window's background

shows xterm --strokes ║ -- xterm -T xterm -b 0 -bw 0 +sb -geometry 80x25+0+0
brown_is_brown xterm
# xterm's own TERM=xterm without XTERM_VERSION (as over SSH): 16 colours by
# the entry, bright by SGR 97; its palette's answer for entry 130 gives brown.
PROGRAM_ENV="-u XTERM_VERSION" shows xterm-16 --strokes ║ -- xterm -T xterm-16 -b 0 -bw 0 +sb -geometry 80x25+0+0
bright=$("${shot[@]}" --ink f | tail -1) grey=$("${shot[@]}" --ink 7 | tail -1)
[ "$bright" = "#FFFFFF" ] && [ "$grey" != "$bright" ] || fail "xterm-16: bright white shows $bright, light grey $grey"
brown_is_brown xterm-16
shows urxvt -- urxvt -T urxvt -fn 6x13 -b 0 -w 0 +sb -geometry 80x25+0+0
brown_is_brown urxvt
shows st -- stterm -t st -g 80x25+0+0
brown_is_brown st
shows mlterm -- mlterm -T mlterm --sb=false -g 80x25+0+0
brown_is_brown mlterm
COLORTERM=truecolor shows mlterm-truecolor -- mlterm -T mlterm-truecolor --sb=false -g 80x25+0+0
near mlterm-truecolor 6 20 AA5500
# A locale that is not UTF-8: lines through the line-drawing set.
LANG=C shows xterm-c --lines -- xterm -T xterm-c -b 0 -bw 0 +sb -geometry 80x25+0+0
LANG=C shows urxvt-c --lines -- urxvt -T urxvt-c -fn 6x13 -b 0 -w 0 +sb -geometry 80x25+0+0
# The program in LC_ALL=C, the emulator in UTF-8 (a login that sets no
# LANG): the probe finds a UTF-8 terminal, which gets its double lines.
PROGRAM_ENV="LC_ALL=C" shows xterm-probe --strokes ║ -- xterm -T xterm-probe -b 0 -bw 0 +sb -geometry 80x25+0+0
brown_is_brown xterm-probe
echo "x terminals: ok"
