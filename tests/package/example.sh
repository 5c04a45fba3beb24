#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's manual installed; the example module (examples/menu) built
# against the installed package, static and shared, and run in a tmux pane:
# the arrows move the bar, Enter chooses, F10 ends it; a second run ends
# with Esc.
set -euo pipefail
source=${1:?source tree} work=${2:?work directory with the installed prefixes}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v tmux >/dev/null || { echo "no tmux: skipped"; exit 77; }
export LC_ALL=C.UTF-8
dir=$work/example
rm -rf "$dir"
mkdir -p "$dir"
# A tmux server of its own for each run: a new server on the socket of one
# still shutting down fails now and then ("server exited unexpectedly").
runs=0
SOCKET=vant-example-$$-0
trap 'for n in $(seq 0 "$runs"); do tmux -L "vant-example-$$-$n" kill-server 2>/dev/null || true; done' EXIT

for kind in static shared; do
  prefix=$work/prefix-$kind
  for page in vantwin vantwin_windows vantwin_video vantwin_keys vantwin_session vantwin_text vantwin_errors; do
    [ -e "$prefix/share/man/man3/$page.3" ] || fail "$kind: $page(3) is not installed"
  done
  cmake -S "$source/examples/menu" -B "$dir/build-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
    fail "$kind: the example did not configure against the installed package"
  cmake --build "$dir/build-$kind" >/dev/null || fail "$kind: the example did not build"
done

shown() { tmux -L "$SOCKET" capture-pane -t menu -p; }
wait_for() {
  for _ in $(seq 100); do shown | grep -qF -- "$1" && return 0; sleep 0.05; done
  fail "no '$1' on the screen: $(shown)"
}
keys() { tmux -L "$SOCKET" send-keys -t menu "$@"; }

# Runs the menu, sends each group of keys, waiting for what it should show.
run() {
  local kind=$1 result=$dir/result-$1-$2
  rm -f "$result"
  runs=$((runs + 1))
  SOCKET=vant-example-$$-$runs
  tmux -L "$SOCKET" -f /dev/null new-session -d -s menu -x 80 -y 25 \
    "LD_LIBRARY_PATH=$work/prefix-$kind/lib ASAN_OPTIONS=detect_leaks=0 $dir/build-$kind/menu $result; sleep 30"
  wait_for "► Quotes"
  shown | grep -qF "Main menu" || fail "no caption: $(shown)"
  shown | grep -qF "╔" || fail "no frame: $(shown)"
}
finish() {
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.05; done
  [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "the menu ended with '$(cat "$1" 2>/dev/null)', not '$2'"
  tmux -L "$SOCKET" kill-server
}

for kind in static shared; do
  run $kind f10
  keys Down
  wait_for "► Charts"
  keys Down Down
  wait_for "► Reports"
  keys Up
  wait_for "► Portfolio"
  ! shown | grep -qF "► Quotes" || fail "the bar was left on Quotes: $(shown)"
  keys Enter
  wait_for "Chosen: Portfolio"
  keys F10
  finish "$dir/result-$kind-f10" "F10 Portfolio"

  run $kind esc
  keys Up
  wait_for "► Settings"
  keys Escape
  finish "$dir/result-$kind-esc" "Esc nothing"
done
echo "example: ok"
