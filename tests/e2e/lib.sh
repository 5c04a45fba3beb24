# SPDX-License-Identifier: MIT
# Helpers for end-to-end runs of vantstart inside a private tmux server.
# Each test sources this, then calls start_run, waits and inspects.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/needs.sh"
needs tmux

VANTSTART=${VANTSTART:?path to vantstart}
WORK=$(mktemp -d)
# Each run gets a tmux server of its own: a new server on the socket of one
# still shutting down fails now and then ("server exited unexpectedly").
runs=0
SOCKET="vant-e2e-$$-$runs"
end_servers() {
  for n in $(seq 0 "$runs"); do tmux -L "vant-e2e-$$-$n" kill-server 2>/dev/null || true; done
}
trap 'end_servers; rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  screen >&2 || true
  exit 1
}

# start_run DIR [COMMAND]: runs COMMAND (default: vantstart) in DIR inside a
# tmux pane of PANE_COLUMNS x PANE_ROWS (80x25), whose own TERM is
# PANE_TERM (screen), recording the terminal mode before and after and the
# exit status in DIR. BEFORE, if set, runs in the pane first.
start_run() {
  local dir=$1 cmd=${2:-"$VANTSTART"}
  rm -f "$WORK/mode.before" "$WORK/mode.after" "$WORK/status"
  cat >"$WORK/run.sh" <<SH
cd "$dir"
${BEFORE:-}
stty -g >"$WORK/mode.before"
$cmd
echo \$? >"$WORK/status"
stty -g >"$WORK/mode.after"
exec sleep 600
SH
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  runs=$((runs + 1))
  SOCKET="vant-e2e-$$-$runs"
  printf 'set -g status off\nset -g default-terminal %s\n' "${PANE_TERM:-screen}" >"$WORK/tmux.conf"
  tmux -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s e2e -x "${PANE_COLUMNS:-80}" -y "${PANE_ROWS:-25}" \
    "bash --norc --noprofile $WORK/run.sh"
}

# setup NAME: a fresh directory for a run, with the hand-over probe as the
# main module and a record of 02-15-1993, and no tmux server yet.
setup() {
  dir="$WORK/$1"
  mkdir -p "$dir"
  cp "${PROBE:?path to the hand-over probe}" "$dir/VANTMAIN.TBC"
  printf '02-15-1993\r\n' >"$dir/LSTMPTS.TXT"
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
}

keys() { tmux -L "$SOCKET" send-keys -t e2e "$@"; }

screen() { tmux -L "$SOCKET" capture-pane -t e2e -p; }
# The pane with its colours, as tmux holds them.
coloured_screen() { tmux -L "$SOCKET" capture-pane -t e2e -p -e; }
screen_row() { screen | sed -n "${1}p"; }

# The waits for what must come last as long as a builder whose every core
# is busy may take (E2E_WAIT seconds, 60): only a real failure waits that
# long, and what is timed is timed by the test itself.
E2E_WAIT=${E2E_WAIT:-60}

# wait_for TEXT: until the pane shows TEXT.
wait_for() {
  local deadline=$((SECONDS + E2E_WAIT))
  until screen | grep -qF -- "$1"; do
    ((SECONDS < deadline)) || { screen >&2; fail "never saw: $1"; }
    sleep 0.1
  done
}

# wait_done: until the program has ended and the pane's mode is recorded.
wait_done() {
  local deadline=$((SECONDS + E2E_WAIT))
  until [ -s "$WORK/mode.after" ]; do
    ((SECONDS < deadline)) || { screen >&2; fail "the program did not end"; }
    sleep 0.1
  done
}

cursor_visible() { tmux -L "$SOCKET" display -p -t e2e '#{cursor_flag}'; }

check_mode_restored() {
  cmp -s "$WORK/mode.before" "$WORK/mode.after" || fail "terminal mode changed: $(cat "$WORK/mode.before") -> $(cat "$WORK/mode.after")"
  [ "$(cursor_visible)" = 1 ] || fail "cursor left hidden"
}

# The pid of the program the pane runs (the child of the pane's shell).
program_pid() {
  local shell
  shell=$(tmux -L "$SOCKET" display -p -t e2e '#{pane_pid}')
  local deadline=$((SECONDS + E2E_WAIT))
  until pgrep -P "$shell" -n; do
    ((SECONDS < deadline)) || fail "no program running"
    sleep 0.05
  done
}

# Writes straight onto the pane's terminal, behind the program's back.
scribble() { printf '%s' "$1" >"$(tmux -L "$SOCKET" display -p -t e2e '#{pane_tty}')"; }
