#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The PC keys a terminal's bytes may lose, typed into inkey-probe (a module
# writing each INKEY code) in tmux (send-keys), xterm and rxvt-unicode
# (xdotool under a virtual X server of this test's own), each checked
# against the one table of BIOS codes in pc_keys.table. Where the table
# says a terminal cannot send a key at all, the key is still typed and what
# it gives is shown, but it counts as known, not as a failure. Each key is
# followed by a plain z, so that a key giving nothing or two codes is seen
# as such and the next key's code is never taken for it. Each terminal's
# part is skipped (with the reason) where its tools are missing; the whole
# test is skipped (77) where all three are.
set -euo pipefail
INKEY_PROBE=$(realpath "${INKEY_PROBE:?path to inkey-probe}")
here=$(dirname "$0")
source "$here/needs.sh"
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE COLORTERM
E2E_WAIT=${E2E_WAIT:-60}

WORK=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done  # may have ended already
  [ ! -S "$WORK/tmux.sock" ] || tmux -S "$WORK/tmux.sock" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=()
failed() { failures+=("$1"); echo "FAIL: $1" >&2; }
export HOME=$WORK/home
mkdir -p "$HOME"

names=() tmux_keys=() x_keys=() codes=()
declare -A cannot=()
while read -r kind a b c d; do
  case $kind in
    key) names+=("$a") tmux_keys+=("$b") x_keys+=("$c") codes+=("$d") ;;
    cannot) cannot[$a:$b]=$c${d:+ $d} ;;
  esac
done <"$here/pc_keys.table"

# INKEY's bytes as the probe writes them (hexadecimal) in decimal.
decimal() {
  local byte out=()
  for byte in $1; do out+=($((16#$byte))); done
  echo "${out[*]}"
}

# The probe's lines that are the sentinel z.
sentinels() { grep -cx '7a ' "$1" 2>/dev/null || true; }

# probe_ready DIR: until the probe in DIR waits for keys.
probe_ready() {
  local deadline=$((SECONDS + E2E_WAIT))
  until grep -q '^ready' "$1/inkey.txt" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# check TERMINAL DIR SEND: types each key with SEND KEY-INDEX (which also
# types the z), waits for the z's line, and checks what came before it.
check() {
  local terminal=$1 dir=$2 send=$3 i got lines right=0 known=0 deadline
  local wrong=() known_list=()
  probe_ready "$dir" || { failed "$terminal: the probe never waited for a key"; return; }
  for i in "${!names[@]}"; do
    "$send" "$i"
    deadline=$((SECONDS + E2E_WAIT))
    until (($(sentinels "$dir/inkey.txt") > i)); do
      ((SECONDS < deadline)) || { failed "$terminal: nothing read after ${names[i]}"; return; }
      sleep 0.02
    done
    # The lines between the last two z's (the ready line before the first).
    mapfile -t lines < <(awk -v n="$i" '$0 == "7a " { z++; next } z == n && !/^ready/' "$dir/inkey.txt")
    got=nothing
    ((${#lines[@]} == 0)) || got=$(for l in "${lines[@]}"; do decimal "$l"; done | paste -sd '|')
    if [ "$got" = "${codes[i]}" ]; then
      right=$((right + 1))
    elif [ -n "${cannot[$terminal:${names[i]}]-}" ]; then
      known=$((known + 1))
      known_list+=("${names[i]} gives $got (${cannot[$terminal:${names[i]}]})")
    else
      wrong+=("${names[i]} gave '$got', not '${codes[i]}'")
    fi
  done
  echo "$terminal: $right/${#names[@]} keys give the BIOS's codes, $known the terminal cannot send"
  local line
  for line in "${known_list[@]}"; do echo "  $terminal cannot: $line"; done
  for line in "${wrong[@]}"; do failed "$terminal: $line"; done
}

ran=0

# --- tmux --------------------------------------------------------------
tmux_send() { tmux -S "$WORK/tmux.sock" send-keys -t keys "${tmux_keys[$1]}" z; }
if type -P tmux >/dev/null; then
  ran=$((ran + 1))
  mkdir -p "$WORK/tmux"
  printf 'set -g status off\nset -g default-terminal screen\n' >"$WORK/tmux.conf"
  tmux -S "$WORK/tmux.sock" -f "$WORK/tmux.conf" new-session -d -s keys -x 80 -y 25 \
    "cd '$WORK/tmux' && '$INKEY_PROBE' 1000; exec sleep 600"
  check tmux "$WORK/tmux" tmux_send
  tmux -S "$WORK/tmux.sock" kill-server 2>/dev/null || true
else
  echo "tmux: skipped (no tmux on the PATH)"
fi

# --- X terminals ---------------------------------------------------------
x_missing=""
for tool in Xvfb xdotool; do type -P "$tool" >/dev/null || x_missing+="${x_missing:+, }no $tool"; done
[ "$(id -u)" != 0 ] || can_give_away ||
  x_missing+="${x_missing:+, }the superuser here cannot chown, so emulators cannot own their pty"
if [ -z "$x_missing" ]; then
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  pids+=($!)
  deadline=$((SECONDS + E2E_WAIT))
  until [ -s "$WORK/display" ]; do
    ((SECONDS < deadline)) || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  export DISPLAY=:$(head -1 "$WORK/display")
fi

window=""
x_send() { xdotool key --window "$window" "${x_keys[$1]}" z; }
# x_terminal NAME COMMAND...: the probe run by COMMAND's emulator, checked.
x_terminal() {
  local name=$1 dir=$WORK/$1 pid
  shift
  mkdir -p "$dir"
  "$@" -title "pc-keys-$name" -geometry 80x25+0+0 -e sh -c "cd '$dir' && exec '$INKEY_PROBE' 1000" &
  pid=$!
  pids+=("$pid")
  if ! probe_ready "$dir"; then failed "$name: the probe never started"; return; fi
  window=$(xdotool search --name "pc-keys-$name" | head -1)
  timeout "$E2E_WAIT" xdotool windowfocus --sync "$window" 2>/dev/null || true  # no window manager: best effort
  check "$name" "$dir" x_send
  kill "$pid" 2>/dev/null || true
}
for terminal in xterm:xterm rxvt-unicode:urxvt; do
  name=${terminal%%:*} program=${terminal#*:}
  if [ -n "$x_missing" ]; then
    echo "$name: skipped ($x_missing)"
  elif ! type -P "$program" >/dev/null; then
    echo "$name: skipped (no $program on the PATH)"
  else
    ran=$((ran + 1))
    x_terminal "$name" "$program"
  fi
done

((ran > 0)) || { echo "skipped: no tmux, and no X terminal to type into"; exit 77; }
((${#failures[@]} == 0)) || { echo "${#failures[@]} failures" >&2; exit 1; }
echo "PC keys: ok"
