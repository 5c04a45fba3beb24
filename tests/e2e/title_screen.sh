#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The title screen stands after the start-up, and the terminal is usable.
source "$(dirname "$0")/lib.sh"

dir="$WORK/run"
mkdir -p "$dir"
start_run "$dir"
wait_done
[ "$(screen_row 1)" = "" ] || fail "row 1 not blank"
[ "$(screen_row 2)" = "    ORBANDEL  93.02.15" ] || fail "credit line: $(screen_row 2)"
[ "$(screen_row 5)" = "                ╒════════════════════════════════════════╕" ] || fail "row 5: $(screen_row 5)"
[ "$(screen_row 6)" = "                │                VANTRELLO               │" ] || fail "row 6: $(screen_row 6)"
[ "$(screen_row 7)" = "                ╘════════════════════════════════════════╛" ] || fail "row 7: $(screen_row 7)"
check_mode_restored

# Not a terminal, or one too small: one line on standard error, status 2, nothing drawn.
status=0
"$VANTSTART" </dev/null >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" = 2 ] || fail "status $status without a terminal"
[ ! -s "$WORK/out" ] || fail "drew on a file"
[ "$(wc -l <"$WORK/err")" = 1 ] && grep -q "80x25" "$WORK/err" || fail "message: $(cat "$WORK/err")"
tmux -L "$SOCKET" kill-server
start_run "$dir" "stty cols 70 rows 20; $VANTSTART 2>$WORK/err.small"
wait_done
[ "$(cat "$WORK/status")" = 2 ] || fail "status $(cat "$WORK/status") on 70x20"
grep -q "found 70x20" "$WORK/err.small" || fail "message: $(cat "$WORK/err.small")"

# --help and --version answer on standard output and touch nothing else.
opts="$WORK/options"
mkdir -p "$opts"
printf '02-15-1993\r\n' >"$opts/LSTMPTS.TXT"
for option in --help --version; do
  status=0
  (cd "$opts" && "$VANTSTART" "$option" >"$WORK/out" 2>"$WORK/err") || status=$?
  [ "$status" = 0 ] || fail "$option: status $status"
  [ ! -s "$WORK/err" ] || fail "$option wrote to standard error: $(cat "$WORK/err")"
  [ "$(ls "$opts")" = LSTMPTS.TXT ] && [ "$(cat "$opts/LSTMPTS.TXT")" = "$(printf '02-15-1993\r\n')" ] || fail "$option touched a file"
done
"$VANTSTART" --help | head -1 | grep -q "^Usage: vantstart" || fail "--help: $("$VANTSTART" --help)"
# A write that fails is said, and fails the command.
for option in --help --version; do
  status=0
  "$VANTSTART" "$option" >/dev/full 2>"$WORK/err" || status=$?
  [ "$status" = 1 ] || fail "$option >/dev/full: status $status"
  [ "$(cat "$WORK/err")" = "vantstart: write error: No space left on device" ] || fail "$option >/dev/full: $(cat "$WORK/err")"
done
"$VANTSTART" --version | head -1 | grep -qx "vantstart [0-9]*\.[0-9]*\.[0-9]*" || fail "--version: $("$VANTSTART" --version)"
# In a terminal too: the mode stays and nothing is drawn.
tmux -L "$SOCKET" kill-server
start_run "$opts" "$VANTSTART --version"
wait_done
[ "$(cat "$WORK/status")" = 0 ] || fail "--version on a terminal: status $(cat "$WORK/status")"
screen | grep -q "VANTRELLO" && fail "--version drew the title screen"
check_mode_restored

echo "title screen: ok"
