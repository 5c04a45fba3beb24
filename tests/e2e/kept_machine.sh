#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A next module on the library takes the start-up's machine over: the keys
# typed before the start beyond the date's Enter reach its INKEY in order;
# its console goes on in the start-up's colours at row 21; a window it
# opens over the start-up's screen puts that screen back when closed; a
# resize repaints the screen handed on, credit line and prompt and all.
source "$(dirname "$0")/lib.sh"
MACHINE_PROBE=${MACHINE_PROBE:?path to the machine probe}
credit="    ORBANDEL  93.02.15"
prompt="              DATE FOR THIS REVISION ? 12/31/92"

kept_screen_shown() {  # WHEN: the start-up's rows, and the console's first print
  for _ in $(seq 50); do
    [ "$(screen_row 2)" = "$credit" ] && [ "$(screen_row 20)" = "$prompt" ] && break
    sleep 0.1
  done
  [ "$(screen_row 2)" = "$credit" ] || fail "$1: row 2: $(screen_row 2)"
  [ "$(screen_row 20)" = "$prompt" ] || fail "$1: row 20: $(screen_row 20)"
  [ "$(screen_row 21)" = "HERE" ] || fail "$1: row 21: $(screen_row 21)"
  # Bright white on blue, as the start-up left the console. tmux's capture
  # names a colour only where it changes, from row to row.
  local upto here
  upto=$(coloured_screen | sed -n 1,21p)
  here=${upto%%HERE*}
  [ "$(grep -oE $'\e\\[(3[0-9]|9[0-7])m' <<<"$here" | tail -1)" = $'\e[97m' ] || fail "$1: HERE not bright white"
  [ "$(grep -oE $'\e\\[(4[0-9]|10[0-7])m' <<<"$here" | tail -1)" = $'\e[44m' ] || fail "$1: HERE not on blue"
}

setup kept
cp "$MACHINE_PROBE" "$dir/VANTMAIN.TBC"
start_run "$dir"
keys "12/31/92" Enter Q w
wait_for "PROBE WINDOW"
[ "$(cat "$dir/machine.txt")" = "21 1 31 keys: Q w " ] || fail "handed on: $(cat "$dir/machine.txt")"
screen_row 2 | grep -q ORBANDEL && fail "the window does not cover the credit line"
keys c
kept_screen_shown "the window closed"
tmux -L "$SOCKET" resize-window -t e2e -x 100 -y 30
sleep 0.5
kept_screen_shown "at 100x30"
tmux -L "$SOCKET" resize-window -t e2e -x 80 -y 25
sleep 0.5
kept_screen_shown "back at 80x25"
keys x
wait_done
[ "$(cat "$WORK/status")" = 0 ] || fail "status $(cat "$WORK/status")"
check_mode_restored
echo "kept machine: ok"
