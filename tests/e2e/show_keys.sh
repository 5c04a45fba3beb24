#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# show-keys in a tmux pane: each key typed is shown with its bytes and what
# the decoder made of it, the Esc wait as ESCDELAY sets it; Ctrl-C ends it
# with the terminal's mode as it was.
set -euo pipefail
source "$(dirname "$0")/needs.sh"
needs tmux
SHOW_KEYS=${SHOW_KEYS:?path to show-keys}
export LC_ALL=C.UTF-8
SOCKET=vant-show-keys-$$
WORK=$(mktemp -d)
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tmux -L "$SOCKET" -f /dev/null new-session -d -s keys -x 100 -y 20 \
  "trap : INT; stty -a >$WORK/mode.before; ESCDELAY=250 VANTWIN_MACHINE=three $SHOW_KEYS; stty -a >$WORK/mode.after; sleep 30"
shown() { tmux -L "$SOCKET" capture-pane -t keys -p; }
for _ in $(seq 50); do shown | grep -q "Ctrl-C ends" && break; sleep 0.1; done
shown | grep -q "Esc wait 250 ms (ESCDELAY =250), typed in UTF-8" || fail "header: $(shown | head -1)"
# What the program makes of the terminal, before the keys: tmux's rule applies in its pane.
tmux -L "$SOCKET" capture-pane -t keys -p -J -S - | grep -q "^  + tmux: tmux 3.3a erases" || fail "no tmux rule: $(shown)"
tmux -L "$SOCKET" capture-pane -t keys -p -J -S - | grep -q "^Ways of writing a run: glyphs, erase" ||
  fail "no ways: $(shown)"
# A machine handed on that is none is ignored, and said so.
tmux -L "$SOCKET" capture-pane -t keys -p -J -S - |
  grep -qF "Machine handed on (VANTWIN_MACHINE): VANTWIN_MACHINE=three names no descriptor it may be." ||
  fail "no word of the carrier: $(shown)"
# What the terminal (tmux) answered, the entry chosen and the rules on it.
tmux -L "$SOCKET" capture-pane -t keys -p -J -S - | grep -qF "Entry: tmux (tmux-256color). Answered: DA1 ?" ||
  fail "entry: $(shown | head -1)"
tmux -L "$SOCKET" capture-pane -t keys -p -J -S - | grep -q "^  + tmux's colours: " || fail "no tmux colour rule: $(shown)"
tmux -L "$SOCKET" send-keys -t keys a Left
tmux -L "$SOCKET" send-keys -t keys -l 'é'
tmux -L "$SOCKET" send-keys -t keys Up Enter
sleep 0.5
for line in "61 -> character 97 (U+0061) a" "1b 5b 44 -> Left  INKEY 0 75" "c3 a9 -> character 130 (U+00E9) é" \
  "1b 5b 41 -> Up  INKEY 0 72" "0d -> Enter"; do
  shown | grep -qF "  $line" || fail "no line '$line' in: $(shown)"
done
tmux -L "$SOCKET" send-keys -t keys C-c
for _ in $(seq 50); do [ -s "$WORK/mode.after" ] && break; sleep 0.1; done
cmp -s "$WORK/mode.before" "$WORK/mode.after" || fail "the terminal's mode was not put back"
echo "show-keys: ok"
