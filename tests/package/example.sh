#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's manual installed; the example modules (examples/) built
# against the installed package, static and shared, and each run in a tmux
# pane: the menu (the arrows move the bar, Enter chooses, F10 or Esc end
# it), the data-entry field (a wrong date said and mended, Esc, a timeout),
# the help window over the kept screen (what the terminal showed stays
# around it) and the clock on row 25 (it ticks while a command is typed,
# and nothing scrolls).
set -euo pipefail
source=${1:?source tree} work=${2:?work directory with the installed prefixes}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v tmux >/dev/null || { echo "no tmux: skipped"; exit 77; }
export LC_ALL=C.UTF-8
dir=$work/example
rm -rf "$dir"
mkdir -p "$dir"
examples="menu field help_window clock"
# A tmux server of its own for each run: a new server on the socket of one
# still shutting down fails now and then ("server exited unexpectedly").
runs=0
SOCKET=vant-example-$$-0
trap 'for n in $(seq 0 "$runs"); do tmux -L "vant-example-$$-$n" kill-server 2>/dev/null || true; done' EXIT

for kind in static shared; do
  prefix=$work/prefix-$kind
  for page in vantwin vantwin_windows vantwin_video vantwin_keys vantwin_session vantwin_text vantwin_errors \
              vantwin_console vantwin_line_input vantwin_clock vantwin_key_types vantwin_machine; do
    [ -e "$prefix/share/man/man3/$page.3" ] || fail "$kind: $page(3) is not installed"
  done
  [ -e "$prefix/share/man/man1/vantwin-keys.1" ] || fail "$kind: vantwin-keys(1) is not installed"
  [ -x "$prefix/bin/vantwin-keys" ] || fail "$kind: vantwin-keys is not installed"
  for example in $examples; do
    cmake -S "$source/examples/$example" -B "$dir/$example-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
      fail "$kind: examples/$example did not configure against the installed package"
    cmake --build "$dir/$example-$kind" >/dev/null || fail "$kind: examples/$example did not build"
  done
done

shown() { tmux -L "$SOCKET" capture-pane -t ex -p; }
# As long as a busy machine may take: only a failure waits 60 s.
wait_for() {
  local deadline=$((SECONDS + 60))
  until shown | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || fail "no '$1' on the screen: $(shown)"
    sleep 0.05
  done
}
keys() { tmux -L "$SOCKET" send-keys -t ex "$@"; }

# Runs an example in a pane of a server of its own: kind, example, the
# result file, then what the pane runs before it and the example's
# further arguments.
run() {
  local kind=$1 example=$2 result=$3 before=${4:-true} args=${5:-}
  rm -f "$result"
  runs=$((runs + 1))
  SOCKET=vant-example-$$-$runs
  tmux -L "$SOCKET" -f /dev/null new-session -d -s ex -x 80 -y 25 \
    "$before; LD_LIBRARY_PATH=$work/prefix-$kind/lib ASAN_OPTIONS=detect_leaks=0 $dir/$example-$kind/$example $result $args; sleep 30"
}
finish() {
  local deadline=$((SECONDS + 60))
  until [ -s "$1" ] || ((SECONDS >= deadline)); do sleep 0.05; done
  [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "$3 ended with '$(cat "$1" 2>/dev/null)', not '$2'"
  tmux -L "$SOCKET" kill-server
}

for kind in static shared; do
  # The menu.
  run $kind menu "$dir/result-menu-$kind-f10"
  wait_for "► Quotes"
  shown | grep -qF "Main menu" || fail "no caption: $(shown)"
  shown | grep -qF "╔" || fail "no frame: $(shown)"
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
  finish "$dir/result-menu-$kind-f10" "F10 Portfolio" "$kind: the menu"

  run $kind menu "$dir/result-menu-$kind-esc"
  wait_for "► Quotes"
  keys Up
  wait_for "► Settings"
  keys Escape
  finish "$dir/result-menu-$kind-esc" "Esc nothing" "$kind: the menu"

  # The field: letters are not taken, a wrong date is said and mended.
  run $kind field "$dir/result-field-$kind-enter"
  wait_for "Date (mm-dd-yyyy):"
  keys -l "13-x01-1993"
  wait_for "13-01-1993"
  keys Enter
  wait_for "No month 13"
  keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
  keys -l "02-29-1992"
  wait_for "02-29-1992"
  keys Enter
  finish "$dir/result-field-$kind-enter" "Enter 02-29-1992" "$kind: the field"

  run $kind field "$dir/result-field-$kind-esc"
  wait_for "Date (mm-dd-yyyy):"
  keys -l "02-30"
  wait_for "02-30"
  keys Escape
  finish "$dir/result-field-$kind-esc" "Esc" "$kind: the field"

  run $kind field "$dir/result-field-$kind-timeout" true 1
  wait_for "Date (mm-dd-yyyy):"
  finish "$dir/result-field-$kind-timeout" "timeout" "$kind: the field"

  # The help window over what the pane showed before it.
  run $kind help_window "$dir/result-help-$kind" "printf 'THE MAIN MENU WAS HERE\\n'; seq -f 'line %g of the module before' 2 24"
  wait_for "Esc or F1 closes"
  wait_for "Enter      open what the bar is on"
  shown | grep -qF "THE MAIN MENU WAS HERE" || fail "$kind: the help window did not keep the screen: $(shown)"
  shown | grep -qF "line 24 of the module before" || fail "$kind: the help window did not keep row 24: $(shown)"
  keys F1
  finish "$dir/result-help-$kind" "F1" "$kind: the help window"

  # The clock on row 25, ticking while a command is typed.
  run $kind clock "$dir/result-clock-$kind"
  wait_for "Command:"
  first=$(shown | sed -n 25p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}$') || fail "$kind: no clock on row 25: $(shown)"
  keys -l "quo"
  wait_for "Command: quo"
  for _ in $(seq 60); do
    now=$(shown | sed -n 25p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}$' || true)
    [ -n "$now" ] && [ "$now" != "$first" ] && break
    sleep 0.05
  done
  [ -n "$now" ] && [ "$now" != "$first" ] || fail "$kind: the clock stood at $first: $(shown)"
  keys -l "tes"
  keys Enter
  wait_for "Last command: quotes"
  shown | sed -n 25p | grep -qE '^ Command: +[0-9]{2}:[0-9]{2}:[0-9]{2}$' ||
    fail "$kind: the bar after Enter: $(shown | sed -n 25p)"
  ! shown | sed -n 1,24p | grep -qF "Command:" || fail "$kind: row 25 scrolled: $(shown)"
  keys Escape
  finish "$dir/result-clock-$kind" "Esc quotes" "$kind: the clock"
done
echo "example: ok"
