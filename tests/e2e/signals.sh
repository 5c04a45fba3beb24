#!/usr/bin/env bash
# Signals, stops, resizes and a closed input: the terminal's mode always
# comes back, the cursor is shown, and the record is never damaged.
source "$(dirname "$0")/lib.sh"
PROBE=${PROBE:?path to the hand-over probe}

setup() {
  dir="$WORK/$1"
  mkdir -p "$dir"
  cp "$PROBE" "$dir/VANTMAIN.TBC"
  printf '02-15-1993\r\n' >"$dir/LSTMPTS.TXT"
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
}

record_unchanged() {
  [ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '02-15-1993\r\n')" ] || fail "$1: record changed: $(od -c "$dir/LSTMPTS.TXT")"
}

declare -A number=([INT]=2 [TERM]=15 [HUP]=1 [QUIT]=3 [SEGV]=11)
for sig in INT TERM HUP QUIT SEGV; do
  for moment in prompt growth; do
    setup "$sig-$moment"
    start_run "$dir"
    if [ "$moment" = prompt ]; then wait_for " DATE FOR THIS REVISION ?"; else sleep 0.15; fi
    kill -"$sig" "$(program_pid)"
    wait_done
    [ "$(cat "$WORK/status")" = $((128 + ${number[$sig]})) ] || fail "SIG$sig at the $moment: status $(cat "$WORK/status")"
    check_mode_restored
    record_unchanged "SIG$sig at the $moment"
    [ ! -e "$dir/handed.args" ] || fail "SIG$sig at the $moment: handed over"
  done
done

# Stopped at the prompt, scribbled over, continued: repainted whole, typing goes on.
setup stop
start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
keys "12/"
sleep 0.2
pid=$(program_pid)
kill -TSTP "$pid"
sleep 0.2
[ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] || fail "not stopped"
scribble $'\e[0m\e[2J\e[HJUNK'
kill -CONT "$pid"
wait_for "DATE OF LAST REVISION 02-15-1993"
screen | grep -q JUNK && fail "not repainted whole after SIGCONT"
[ "$(screen_row 6)" = "                │                VANTRELLO               │" ] || fail "title not repainted"
keys "31/92" Enter
wait_done
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '12/31/92\r\n')" ] || fail "typing after SIGCONT: $(od -c "$dir/LSTMPTS.TXT")"
check_mode_restored

# Below 80x25 and back: nothing drawn while small, then the whole screen.
setup resize
start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
tmux -L "$SOCKET" resize-window -t e2e -x 70 -y 20
sleep 0.3
scribble $'\e[0m\e[2J\e[HJUNK'
tmux -L "$SOCKET" resize-window -t e2e -x 80 -y 25
wait_for "DATE OF LAST REVISION 02-15-1993"
sleep 0.2
screen | grep -q JUNK && fail "not repainted whole after the resize"
[ "$(screen_row 2)" = "    ORBANDEL  93.02.15" ] || fail "credit line not repainted"
[ "$(screen_row 6)" = "                │                VANTRELLO               │" ] || fail "title not repainted"
keys Enter
wait_done
check_mode_restored

# Input at its end, or closed, at the prompt: error 62 is trapped, the
# record stays, the hand-over follows.
for input in "</dev/null" "<&-"; do
  setup "input $input"
  start_run "$dir" "$VANTSTART $input"
  wait_done
  record_unchanged "input $input"
  [ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "no hand-over with input $input"
  check_mode_restored
done
echo "signals: ok"
