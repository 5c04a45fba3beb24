#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program of the shared install, run as installed (no LD_LIBRARY_PATH:
# it finds libvantwin.so.<N> from where it lies) through a whole dialog in
# a tmux pane: the title screen, a typed date, the record, the hand-over.
# Skipped (77) without tmux.
export VANTSTART=${2:?work directory with the installed prefixes}/prefix-shared/bin/vantstart
source "$(dirname "$0")/../e2e/lib.sh"
PROBE=${PROBE:?path to the hand-over probe}
[ -x "$VANTSTART" ] || fail "no installed program at $VANTSTART"

setup shared
start_run "$dir" "env -u LD_LIBRARY_PATH $VANTSTART"
wait_for " DATE FOR THIS REVISION ?"
[ "$(screen_row 6)" = "                │                VANTRELLO               │" ] || fail "row 6: $(screen_row 6)"
keys "12/31/92" Enter
wait_done
[ "$(cat "$WORK/status")" = 0 ] || fail "status $(cat "$WORK/status")"
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '12/31/92\r\n')" ] || fail "record: $(od -c "$dir/LSTMPTS.TXT")"
[ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "no hand-over"
check_mode_restored
echo "shared program: ok"
