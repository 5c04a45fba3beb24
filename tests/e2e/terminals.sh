#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What real terminals show: tmux by what it is whatever TERM says, GNU screen
# inside a tmux pane, a pane larger than the page, one too small for a
# while, a terminal that cannot be drawn on, and present-frames on a pane.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8  # lengths in characters, not bytes
PROBE=${PROBE:?path to the hand-over probe}
RECORD_FRAMES=${RECORD_FRAMES:?path to record-frames}
PRESENT_FRAMES=${PRESENT_FRAMES:?path to present-frames}

OUTER_TERMINAL=${OUTER_TERMINAL:?path to outer-terminal}

# tmux_shows NAME PANE_TERM COMMAND: every cell tmux shows at the prompt
# with COMMAND in its pane, as a terminal emulator running tmux's client
# sees them (glyphs, backgrounds, foregrounds); then Enter, and the hand-over.
tmux_shows() {
  local name=$1 pane_term=$2 cmd=$3
  setup "$name"
  printf 'set -g status off\nset -g default-terminal %s\n' "$pane_term" >"$WORK/outer.conf"
  (cd "$dir" && "$OUTER_TERMINAL" 80x25 " DATE FOR THIS REVISION ?" $'\r' -- \
    env -u TMUX tmux -L "$SOCKET-outer-$name" -f "$WORK/outer.conf" new-session "$cmd") >"$WORK/$name.cells" ||
    fail "$name: the prompt never showed"
  tmux -L "$SOCKET-outer-$name" kill-server 2>/dev/null || true
  [ "$(cat "$dir/handed.args" 2>/dev/null)" = "1 VANTMAIN.TBC" ] || fail "$name: no hand-over"
}

same_as_reference() {
  cmp -s "$WORK/reference.cells" "$WORK/$1.cells" ||
    fail "$1 shows other cells than tmux with its own TERM: $(diff "$WORK/reference.cells" "$WORK/$1.cells" | head -20)"
}

cells_row() { sed -n "$(($2))p" "$WORK/$1.cells"; }                # glyphs of row N
background_row() { sed -n "$((25 + $2))p" "$WORK/$1.cells"; }     # backgrounds of row N

# tmux with its own TERM is the reference; tmux decides by what it is, so
# any TERM it is given shows the same, and so does GNU screen inside it.
tmux_shows reference tmux-256color "$VANTSTART"
[ "$(cells_row reference 6 | sed "s/ *$//")" = "                │                VANTRELLO               │" ] ||
  fail "reference: row 6 is $(cells_row reference 6)"
[ "$(background_row reference 1)" = "$(printf '1%.0s' $(seq 80))" ] || fail "reference: row 1 not blue"
[ "$(background_row reference 6)" = "$(printf '1%.0s' $(seq 16))$(printf '6%.0s' $(seq 42))00$(printf '1%.0s' $(seq 20))" ] ||
  fail "reference: row 6 backgrounds $(background_row reference 6)"
for name in xterm-term empty-term unset-term; do
  case $name in
    xterm-term) cmd="TERM=xterm-256color $VANTSTART" ;;
    empty-term) cmd="TERM= $VANTSTART" ;;
    unset-term) cmd="env -u TERM $VANTSTART" ;;
  esac
  tmux_shows "$name" tmux-256color "$cmd"
  same_as_reference "$name"
done
if screen_runs; then
  tmux_shows screen tmux-256color "screen -U -q $VANTSTART"
  same_as_reference screen
  tmux_shows screen-truecolor tmux-256color "screen -U -q env COLORTERM=truecolor $VANTSTART"
  same_as_reference screen-truecolor
else
  echo "skipped: GNU screen (missing, or it cannot start a window here)"
fi

# A larger pane full of the shell's output: after the start and after a
# repaint nothing of it shows, and beyond the page only the pane's own blank.
beyond_the_page_is_blank() {
  local capture
  capture=$(coloured_screen)
  sed 's/\x1b\[[0-9;]*m//g' <<<"$capture" | grep -q "old output" && fail "$1: the old output shows"
  local line row=0
  while IFS= read -r line; do
    row=$((row + 1))
    (( ${#line} <= 80 )) || fail "$1: text right of column 80 on row $row: $line"
  done < <(sed 's/\x1b\[[0-9;]*m//g' <<<"$capture")
  [ -z "$(sed -n '26,$p' <<<"$capture" | tr -d '\n')" ] || fail "$1: rows below 25 hold $(sed -n '26,$p' <<<"$capture" | cat -v)"
}
setup large
BEFORE='for i in $(seq 40); do printf "old output %03d %s\n" $i "$(printf "%0.s#" $(seq 85))"; done' \
  PANE_COLUMNS=100 PANE_ROWS=30 start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
beyond_the_page_is_blank "after the start"
scribble $'\e[28;10Hold output\e[3;90Hold output'
tmux -L "$SOCKET" resize-window -t e2e -x 110 -y 32
sleep 0.4
beyond_the_page_is_blank "after a resize"
[ "$(screen_row 6)" = "                │                VANTRELLO               │" ] || fail "title not repainted: $(screen_row 6)"
keys Enter
wait_done
check_mode_restored

# Too small for a while: the notice, the keys still read, the hand-over
# held back until the page can be shown whole, and shown first.
setup small
start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
tmux -L "$SOCKET" resize-window -t e2e -x 70 -y 20
wait_for "This needs a terminal of at least 80x25, not 70x20. Ctrl-C quits."
keys "12/31/92" Enter
sleep 0.5
[ ! -e "$dir/handed.args" ] || fail "handed over while the terminal was too small"
[ "$(cat "$dir/LSTMPTS.TXT")" = "$(printf '12/31/92\r\n')" ] || fail "keys were not read while too small"
tmux -L "$SOCKET" resize-window -t e2e -x 80 -y 25
wait_done
[ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "no hand-over after the terminal grew"
screen | grep -q "This needs" && fail "the notice stayed under the main module"
for row in 5 6 7 12 13 17; do [ -z "$(screen_row $row | tr -d ' ')" ] || fail "row $row not the closed page: $(screen_row $row)"; done
[ "$(screen_row 20)" = "              DATE FOR THIS REVISION ? 12/31/92" ] || fail "row 20: $(screen_row 20)"
check_mode_restored

# No cursor addressing: refused like a terminal too small, nothing drawn,
# no file touched.
setup dumb
rm "$dir/LSTMPTS.TXT"
start_run "$dir" "env -u TMUX TERM=dumb $VANTSTART 2>$WORK/dumb.err"
wait_done
[ "$(cat "$WORK/status")" = 2 ] || fail "TERM=dumb: status $(cat "$WORK/status")"
[ "$(wc -l <"$WORK/dumb.err")" = 1 ] && grep -q "found the terminal dumb, which has none" "$WORK/dumb.err" || fail "TERM=dumb: $(cat "$WORK/dumb.err")"
[ -z "$(screen | tr -d ' \n')" ] || fail "TERM=dumb: something was drawn"
[ "$(ls "$dir")" = VANTMAIN.TBC ] || fail "TERM=dumb: a file was touched"
check_mode_restored

# present-frames on a pane: output processing off for the run, so the pane
# shows the last frame exactly, then the pane's mode as it was.
setup frames
"$RECORD_FRAMES" "$dir" >/dev/null
start_run "$dir" "$PRESENT_FRAMES $dir/startup.frames 2>/dev/null"
wait_done
[ "$(screen_row 2)" = "    ORBANDEL  93.02.15" ] || fail "present-frames: row 2 is $(screen_row 2)"
[ "$(screen_row 20)" = "              DATE FOR THIS REVISION ? 12/31/92" ] || fail "present-frames: row 20 is $(screen_row 20)"
cmp -s "$WORK/mode.before" "$WORK/mode.after" || fail "present-frames left the mode changed"
echo "terminals: ok"
