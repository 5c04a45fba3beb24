#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Alt in xterm with its default resources (eightBitInput, no
# metaSendsEscape), under a virtual X server: Alt-x typed (xdotool) reaches
# a module as INKEY's NUL and 45, and xterm's metaSendsEscape (mode 1036,
# asked with DECRQM) is after the run as it was before, after a normal end
# and after a SIGTERM. Skipped (77) where Xvfb, xterm or xdotool is missing.
set -euo pipefail
INKEY_PROBE=${INKEY_PROBE:?path to inkey-probe}
here=$(dirname "$0")
source "$here/needs.sh"
needs Xvfb xterm xdotool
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
export HOME=$WORK/home
mkdir -p "$HOME"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$WORK/display")

# Inside xterm: the mode's report before, the probe, the report after.
cat >"$WORK/inside.sh" <<'INSIDE'
mode() {
  stty raw -echo
  printf '\033[?1036$p' >/dev/tty
  timeout --foreground 5 dd bs=1 count=11 2>/dev/null | od -An -c | tr -d ' \n'
  stty sane
}
cd "$1"
mode >before
"$2"
mode >after
echo done >finished
INSIDE

# run CASE ACTION: xterm running the probe; ACTION is alt-x or sigterm.
run() {
  local dir=$WORK/$1
  mkdir -p "$dir"
  xterm -T "alt-$1" -geometry 80x25+0+0 -e bash "$WORK/inside.sh" "$dir" "$INKEY_PROBE" &
  local xterm_pid=$!
  pids+=("$xterm_pid")
  for _ in $(seq 1200); do grep -q ready "$dir/inkey.txt" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$dir/inkey.txt" 2>/dev/null || fail "$1: the probe never waited for a key"
  sleep 0.5
  if [ "$2" = alt-x ]; then
    local window
    window=$(xdotool search --name "alt-$1" | head -1)
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key alt+x
  else
    kill -TERM "$(awk '{print $2}' "$dir/inkey.txt")"
  fi
  for _ in $(seq 1200); do [ -s "$dir/finished" ] && break; sleep 0.1; done
  [ -s "$dir/finished" ] || fail "$1: xterm's shell never finished"
  [ -s "$dir/before" ] || fail "$1: xterm did not report mode 1036"
  [ "$(cat "$dir/before")" = "$(cat "$dir/after")" ] ||
    fail "$1: mode 1036 was $(cat "$dir/before") before and $(cat "$dir/after") after"
}

run plain alt-x
[ "$(cat "$WORK/plain/inkey.txt")" = "00 2d " ] || fail "Alt-x gave $(cat "$WORK/plain/inkey.txt"), not NUL 45"
run ended sigterm
echo "Alt-x gave NUL 45; mode 1036 as before: $(cat "$WORK/plain/before") (after a SIGTERM too)"
