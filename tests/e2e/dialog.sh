#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole run through a real terminal: the dialog, the record, the hand-over.
source "$(dirname "$0")/lib.sh"
PROBE=${PROBE:?path to the hand-over probe}
today=$(date +%m-%d-%Y)

check_handed_over() {
  [ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "arguments: $(cat "$dir/handed.args")"
  [ "$(cat "$dir/handed.fds")" = "0 1 2 carrier " ] || fail "descriptors: $(cat "$dir/handed.fds")"
  [ "$(cat "$dir/handed.env")" = "inherited" ] || fail "environment: $(cat "$dir/handed.env")"
  cmp -s "$dir/handed.mode" "$WORK/mode.before" || fail "mode at the hand-over: $(cat "$dir/handed.mode")"
}

# Enter takes today's date.
setup normal
start_run "$dir" "VANT_PROBE=inherited $VANTSTART"
wait_for " DATE FOR THIS REVISION ?"
[ "$(screen_row 13)" = "        ║     DATE OF LAST REVISION 02-15-1993 TODAY $today    ║" ] || fail "row 13: $(screen_row 13)"
[ "$(screen_row 16)" = "        ║         OR TYPE A COMPLETE NEW DATE                      ║" ] || fail "row 16: $(screen_row 16)"
keys Enter
wait_done
[ "$(od -An -c "$dir/LSTMPTS.TXT" | tr -s ' ')" = "$(printf '%s\r\n' "$today" | od -An -c | tr -s ' ')" ] || fail "record: $(od -c "$dir/LSTMPTS.TXT")"
for row in 5 6 7 8 12 13 18; do [ -z "$(screen_row $row | tr -d ' ')" ] || fail "row $row not restored: $(screen_row $row)"; done
[ "$(screen_row 2)" = "    ORBANDEL  93.02.15" ] || fail "credit line gone"
[ "$(cat "$WORK/status")" = 0 ] || fail "status $(cat "$WORK/status")"
check_handed_over
check_mode_restored

# A typed date, keys typed ahead of the prompt.
setup typed
start_run "$dir" "VANT_PROBE=inherited $VANTSTART"
keys "12/31/92" Enter
wait_done
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '12/31/92\r\n')" ] || fail "typed record: $(od -c "$dir/LSTMPTS.TXT")"
[ "$(screen_row 20)" = "              DATE FOR THIS REVISION ? 12/31/92" ] || fail "row 20: $(screen_row 20)"
check_handed_over

# Keys from a pipe: Esc then Enter at once clears the line, and Enter counts.
setup piped
start_run "$dir" "printf 'xyz\\033\\r' | $VANTSTART"
wait_done
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '%s\r\n' "$today")" ] || fail "piped Esc, Enter: $(od -c "$dir/LSTMPTS.TXT")"
[ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "piped Esc, Enter: no hand-over"

# Files as a DOS package often arrives with them: in lower case. Found
# ignoring case, read, written and run under their own names.
setup lower-case
rm "$dir/LSTMPTS.TXT"
mv "$dir/VANTMAIN.TBC" "$dir/vantmain.tbc"
printf '02-15-1993\r\n' >"$dir/lstmpts.txt"
start_run "$dir" "VANT_PROBE=inherited $VANTSTART"
wait_for "DATE OF LAST REVISION 02-15-1993"
keys "12/31/92" Enter
wait_done
[ "$(cat "$dir/lstmpts.txt")" = "$(printf '12/31/92\r\n')" ] || fail "lower case: $(od -c "$dir/lstmpts.txt")"
[ ! -e "$dir/LSTMPTS.TXT" ] || fail "lower case: a second record was made"
[ "$(cat "$dir/handed.args")" = "1 vantmain.tbc" ] || fail "lower case: $(cat "$dir/handed.args" 2>/dev/null)"
# Two that match are as good as none: no dialog.
setup two-that-match
rm "$dir/LSTMPTS.TXT"
printf '02-15-1993\r\n' >"$dir/lstmpts.txt"
printf '01-01-1990\r\n' >"$dir/Lstmpts.txt"
start_run "$dir"
wait_done
[ -z "$(screen_row 20 | tr -d ' ')" ] || fail "two that match: the user was asked"
[ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "two that match: no hand-over"

# No record: no dialog, no file, the title window stays, the main module runs.
setup missing-record
rm "$dir/LSTMPTS.TXT"
start_run "$dir" "VANT_PROBE=inherited $VANTSTART"
wait_done
[ ! -e "$dir/LSTMPTS.TXT" ] || fail "a record was created"
[ "$(screen_row 6)" = "                │                VANTRELLO               │" ] || fail "title window gone"
[ -z "$(screen_row 20 | tr -d ' ')" ] || fail "the user was asked"
check_handed_over

# No main module: the record is written, then the fatal-error report; what
# the shell writes next is in the terminal's own colours, not the report's.
setup missing-main
rm "$dir/VANTMAIN.TBC"
start_run "$dir" "$VANTSTART; s=\$?; printf AFTER; (exit \$s)"
wait_for " DATE FOR THIS REVISION ?"
keys "12/31/92" Enter
wait_done
[ "$(cat "$WORK/status")" = 53 ] || fail "status $(cat "$WORK/status")"
screen | grep -qx "Error 53 at pgm-ctr:23" || fail "no error report"
after=$(coloured_screen | grep -F AFTER)
[[ $after == *$'\e[39m'*AFTER* && $after == *$'\e[49m'*AFTER* ]] || [[ $after == *$'\e[0m'*AFTER* ]] ||
  fail "the report's colours stayed: $(cat -v <<<"$after")"
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '12/31/92\r\n')" ] || fail "record not written first"
check_mode_restored
echo "dialog: ok"
