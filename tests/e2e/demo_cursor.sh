#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The next module finds the cursor where the start-up left it. The demo main
# module, built on the library, runs as VANTMAIN.TBC after the dialog: while
# it waits for its key, its cursor stands at row 21, column 1 (below the
# prompt, where the dialog left it), and what it drew went only into its
# own window: the rest is the page the start-up closed.
source "$(dirname "$0")/lib.sh"
DEMO=${DEMO:?path to the demo main module}

setup demo
cp "$DEMO" "$dir/VANTMAIN.TBC"
start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
keys "12/31/92" Enter
wait_for "Press any key to end."
where=""
for _ in $(seq 50); do
  where=$(tmux -L "$SOCKET" display -p -t e2e '#{cursor_y},#{cursor_x},#{cursor_flag}')
  [ "$where" = "20,0,1" ] && break
  sleep 0.1
done
IFS=, read -r y x shown <<<"$where"
[ "$where" = "20,0,1" ] ||
  fail "the demo module's cursor stands at row $((y + 1)), column $((x + 1)) (shown: $shown), not at row 21, column 1"
[ "$(screen_row 2)" = "    ORBANDEL  93.02.15" ] || fail "row 2: $(screen_row 2)"
[ "$(screen_row 20)" = "              DATE FOR THIS REVISION ? 12/31/92" ] || fail "row 20: $(screen_row 20)"
for row in 1 3 4 5 6 7 15 16 17 18 19 21 22 23 24 25; do
  [ -z "$(screen_row $row | tr -d ' ')" ] || fail "row $row holds what neither module meant: $(screen_row $row)"
done
keys x
wait_done
[ "$(cat "$WORK/status")" = 0 ] || fail "status $(cat "$WORK/status")"
check_mode_restored
echo "demo cursor: ok"
