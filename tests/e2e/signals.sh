#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Signals, stops, resizes and a closed input: the terminal's mode always
# comes back, the cursor is shown, and the record is never damaged.
source "$(dirname "$0")/lib.sh"
PROBE=${PROBE:?path to the hand-over probe}

record_unchanged() {
  [ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '02-15-1993\r\n')" ] || fail "$1: record changed: $(od -c "$dir/LSTMPTS.TXT")"
}

declare -A number=([INT]=2 [TERM]=15 [HUP]=1 [QUIT]=3 [SEGV]=11 [ALRM]=14 [USR1]=10 [USR2]=12 [PIPE]=13
                  [XCPU]=24 [XFSZ]=25 [VTALRM]=26 [PWR]=30 [RTMIN]=$(kill -l RTMIN) [RTMAX]=$(kill -l RTMAX))
ended_by() {  # SIGNAL MOMENT: the mode is back, the cursor shown, the record and the hand-over untouched
  [ "$(cat "$WORK/status")" = $((128 + ${number[$1]})) ] || fail "SIG$1 at the $2: status $(cat "$WORK/status")"
  check_mode_restored
  record_unchanged "SIG$1 at the $2"
  [ ! -e "$dir/handed.args" ] || fail "SIG$1 at the $2: handed over"
  [ "$(ls -A "$dir" | grep -c '^\.LSTMPTS')" = 0 ] || fail "SIG$1 at the $2: a new record file was left"
}
for sig in INT TERM HUP QUIT SEGV; do
  for moment in prompt growth; do
    setup "$sig-$moment"
    start_run "$dir"
    if [ "$moment" = prompt ]; then wait_for " DATE FOR THIS REVISION ?"; else sleep 0.15; fi
    kill -"$sig" "$(program_pid)"
    wait_done
    ended_by "$sig" "$moment"
  done
done
# Every other signal whose default action ends the program does the same
# (signals_test raises each one up to SIGRTMAX; here a few, the last included).
for sig in ALRM USR1 USR2 PIPE XCPU XFSZ VTALRM PWR RTMIN RTMAX; do
  setup "$sig"
  start_run "$dir"
  wait_for " DATE FOR THIS REVISION ?"
  kill -"$sig" "$(program_pid)"
  wait_done
  ended_by "$sig" prompt
done

# The record's own write past the file size limit: it fails as a full disk
# does, trapped; nothing is left and the run goes on to the hand-over.
setup file-size-limit
rm "$dir/VANTMAIN.TBC"
start_run "$dir" "(ulimit -f 0; exec $VANTSTART)"
wait_for " DATE FOR THIS REVISION ?"
keys "12/31/92" Enter
wait_done
[ "$(cat "$WORK/status")" = 53 ] || fail "ulimit -f 0: status $(cat "$WORK/status"), not the hand-over's 53"
record_unchanged "ulimit -f 0"
[ "$(ls -A "$dir")" = LSTMPTS.TXT ] || fail "ulimit -f 0 left $(ls -A "$dir")"
check_mode_restored

# Stopped at the prompt, scribbled over, continued: repainted whole, typing goes on.
setup stop
start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
keys "12/"
sleep 0.2
pid=$(program_pid)
kill -STOP "$pid"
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

# Ctrl-Z under a shell with job control: the terminal back, then stopped
# as by the default action; the shell sees 148.
setup job-control
BEFORE='set -m' start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
keys C-z
wait_done
[ "$(cat "$WORK/status")" = 148 ] || fail "Ctrl-Z under job control: status $(cat "$WORK/status")"
check_mode_restored
record_unchanged "Ctrl-Z under job control"

# Ctrl-Z with no job-control shell above (an orphaned process group, as
# under sshd with exec or xterm -e): the kernel drops the stop, and the
# program goes on, repainted, reading keys.
setup orphaned
start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
keys "12/"
sleep 0.2
keys C-z
sleep 0.3
[ "$(ps -o stat= -p "$(program_pid)" | cut -c1)" != T ] || fail "stopped for good in an orphaned process group"
keys "31/92" Enter
wait_done
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '12/31/92\r\n')" ] || fail "typing after Ctrl-Z: $(od -c "$dir/LSTMPTS.TXT")"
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
