#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Emulators as users run them, under a virtual X server: xterm, rxvt-unicode,
# st and mlterm, each with its own TERM and none of them setting COLORTERM
# (mlterm once with it), in a UTF-8 locale and in LANG=C; PuTTY logged in
# over SSH to a private sshd (TERM=xterm, its default), in a UTF-8 locale,
# with the far side's LANG unset (also behind links of 160 and 300 ms round
# trip), and with tmux on the far side; xterm with
# TERM=xterm and no XTERM_VERSION, as over SSH; GNU screen with
# `term screen-256color` behind TERM=xterm. At the prompt a screenshot is
# read back cell by cell (background and whether a glyph shows) against the
# page libvterm shows, then: brown sampled as brown (the 256-colour entry
# 130, not the palette's yellow), or at worst as the palette's ANSI 3 where
# a multiplexer passes the terminal no 256 colours, never red; in xterm with
# TERM=xterm the double lines as two strokes and bright white brighter than
# light grey (bright without bold); the frames as lines, never letters, and
# in xterm in UTF-8 with the program in LC_ALL=C the double lines its probe
# finds it takes. Every case runs and every failure is listed. Skipped (77)
# where Xvfb, the emulators, the multiplexers or PuTTY and sshd are not
# installed, or the emulators cannot own their pty.
#
# A loaded machine makes a window slow to show and the program slow to
# grow its windows: each wait lasts as long as it must (up to 120 s), since
# only a real failure ever waits that long. The display is this test's own.
#
# VANT_MEASURE_ANSWERS=1 also prints PuTTY's and xterm's answers to the
# start-up queries (terminal-answers).
set -euo pipefail
VANTSTART=${VANTSTART:?path to vantstart}
OUTER_TERMINAL=${OUTER_TERMINAL:?path to outer-terminal}
SCREENSHOT_CHECK=${SCREENSHOT_CHECK:?path to screenshot-check}
SLOW_LINK=${SLOW_LINK:?path to slow-link}
here=$(dirname "$0")
source "$here/needs.sh"
needs Xvfb xterm urxvt mlterm stterm xwd xwdtopnm xwininfo putty puttygen ssh-keygen /usr/sbin/sshd tmux screen
needs_terminals_as_root
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE COLORTERM

WORK=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ ! -S "$WORK/tmux.sock" ] || tmux -S "$WORK/tmux.sock" kill-server 2>/dev/null || true
  for session in "$WORK"/screens/*; do
    [ ! -e "$session" ] || SCREENDIR=$WORK/screens screen -S "${session##*/}" -X quit 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
failures=()
failed() { failures+=("$1"); echo "FAIL: $1" >&2; }

# The emulators' own settings from this test, not from the user's home.
export HOME=$WORK/home
mkdir -p "$HOME" "$WORK/screens"
chmod 700 "$WORK/screens"

# A display of our own: Xvfb writes which number it took. Without -noreset
# it resets whenever its last client leaves (between two windows), and
# refuses the next emulator meanwhile ("Can't open display").
Xvfb -displayfd 3 -screen 0 1100x700x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$WORK/display")

source "$here/sshd.sh"
start_sshd || fail "no sshd"
pids+=("$sshd_pid")

# The page at the prompt, as libvterm shows it.
mkdir -p "$WORK/expected"
printf '02-15-1993\r\n' >"$WORK/expected/LSTMPTS.TXT"
(cd "$WORK/expected" && "$OUTER_TERMINAL" 80x25 " DATE FOR THIS REVISION ?" "" -- "$VANTSTART") >"$WORK/expected.cells" ||
  fail "libvterm never showed the prompt"

# putty_over_ssh TITLE -e COMMAND...: PuTTY with its default settings
# (TERM=xterm, UTF-8) logged in to the private sshd, running COMMAND there
# in the current directory.
# With LINK_MS set, through a link that holds every chunk that long each way
# (slow-link as PuTTY's proxy command).
putty_over_ssh() {
  local title=$1 proxy=()
  shift 2
  printf 'cd %q && exec %s\n' "$PWD" "$(printf '%q ' "$@")" >"$WORK/$title.remote"
  # PuTTY proxies no connection to the local host: the far side is named
  # as another, which only the proxy command reaches.
  local host=127.0.0.1
  [ -z "${LINK_MS:-}" ] || proxy=(-proxycmd "$SLOW_LINK $LINK_MS 127.0.0.1 $sshd_port") host=far-side.invalid
  exec putty -ssh -P "$sshd_port" -l "$(id -un)" -i "$client_key" -hostkey "$host_fingerprint" -t \
    "${proxy[@]}" -m "$WORK/$title.remote" -title "$title" -geometry 80x25+0+0 -sb- "$host"
}

# A window maps at the size of one cell (6x13) first: only one of 80 columns will do.
window_geometry() {
  xwininfo -root -tree 2>/dev/null | grep -F "\"$1\":" | grep -oE '[0-9]+x[0-9]+\+0\+0' |
    awk -Fx '$1 >= 400' | sort -n | tail -1 || true
}

# shot_shows_page NAME WIDTH HEIGHT: a screenshot shows the page, and one
# half a second later is the same (so a redraw has been drawn).
shot_shows_page() {
  local ppm=$WORK/$1.ppm
  xwd -root -silent | xwdtopnm >"$ppm" 2>/dev/null
  shot=("$SCREENSHOT_CHECK" "$ppm" "$2" "$3" "$WORK/expected.cells" 20 40)
  "${shot[@]}" >"$WORK/$1.diff" || return 1
  sleep 0.5
  xwd -root -silent | xwdtopnm >"$ppm.again" 2>/dev/null
  cmp -s "$ppm" "$ppm.again"
}

# shows NAME [CHECK...] -- COMMAND...: the emulator's window at the prompt
# against the page, with screenshot-check's CHECKs; COMMAND is given
# `-e PROGRAM...`, the program run with PROGRAM_ENV's changes to its
# environment (env arguments) and inside WRAP (a multiplexer), if set.
shows() {
  local name=$1 checks=()
  shift
  while [ "$1" != -- ]; do checks+=("$1"); shift; done
  shift
  local dir="$WORK/$name"
  mkdir -p "$dir"
  printf '02-15-1993\r\n' >"$dir/LSTMPTS.TXT"
  local program=(env -u TMUX -u STY ${PROGRAM_ENV:-} ASAN_OPTIONS=detect_leaks=0 ${WRAP:-} "$VANTSTART")
  if declare -F "$1" >/dev/null; then
    (cd "$dir" && "$@" -e "${program[@]}" >"$WORK/$name.log" 2>&1) &
  else
    (cd "$dir" && exec "$@" -e "${program[@]}" >"$WORK/$name.log" 2>&1) &
  fi
  local pid=$! geometry="" deadline=$((SECONDS + 120))
  pids+=("$pid")
  until geometry=$(window_geometry "$name"); [ -n "$geometry" ]; do
    kill -0 "$pid" 2>/dev/null || { failed "$name: ended before its window showed: $(tail -5 "$WORK/$name.log")"; return 1; }
    ((SECONDS < deadline)) || { failed "$name: no window in 120 s"; end "$pid"; return 1; }
    sleep 0.2
  done
  local width=${geometry%%x*} rest=${geometry#*x}
  local height=${rest%%+*}
  deadline=$((SECONDS + 120))
  until shot_shows_page "$name" "$width" "$height"; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= deadline)); then
      failed "$name does not show the page: $(head -20 "$WORK/$name.diff")"
      end "$pid"
      return 1
    fi
    sleep 0.2
  done
  ((${#checks[@]} == 0)) || "${shot[@]}" "${checks[@]}" >"$WORK/$name.checks" ||
    failed "$name: $(grep -v '^#' "$WORK/$name.checks" | head -12)"
  end "$pid"
}
end() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# near SHOWN RRGGBB: within 16 of RRGGBB on each channel.
near() {
  local shown=$1 want=$2 i
  for i in 0 2 4; do
    local a=$((16#${shown:1+i:2})) b=$((16#${want:i:2}))
    ((a - b <= 16 && b - a <= 16)) || return 1
  done
}
# background NAME ROW COLUMN: the cell's background in NAME's last screenshot.
background() { "${shot[@]}" --background "$2" "$3" | tail -1; }
brown_is_brown() {  # the title window's background
  local shown
  shown=$(background "$1" 6 20)
  near "$shown" AA5500 || failed "$1: row 6 column 20 shows $shown, not near #AA5500"
}
# brown_or_ansi_3 NAME RRGGBB: where a multiplexer passes the terminal no
# 256 colours, brown comes as ANSI 3 (the palette's RRGGBB) at worst.
brown_or_ansi_3() {
  local shown
  shown=$(background "$1" 6 20)
  near "$shown" AA5500 || near "$shown" "$2" ||
    failed "$1: row 6 column 20 shows $shown, neither brown (#AA5500) nor the palette's ANSI 3 (#$2)"
}

shows xterm --strokes ║ -- xterm -T xterm -b 0 -bw 0 +sb -geometry 80x25+0+0 && brown_is_brown xterm
# xterm's own TERM=xterm without XTERM_VERSION, as over SSH: bright by SGR
# 97, and brown from the palette xterm reports.
if PROGRAM_ENV="-u XTERM_VERSION" shows xterm-16 --strokes ║ -- xterm -T xterm-16 -b 0 -bw 0 +sb -geometry 80x25+0+0; then
  bright=$("${shot[@]}" --ink f | tail -1) grey=$("${shot[@]}" --ink 7 | tail -1)
  [ "$bright" = "#FFFFFF" ] && [ "$grey" != "$bright" ] || failed "xterm-16: bright white shows $bright, light grey $grey"
  brown_is_brown xterm-16
fi
shows urxvt -- urxvt -T urxvt -fn 6x13 -b 0 -w 0 +sb -geometry 80x25+0+0 && brown_is_brown urxvt
shows st -- stterm -t st -g 80x25+0+0 && brown_is_brown st
shows mlterm -- mlterm -T mlterm --sb=false -g 80x25+0+0 && brown_is_brown mlterm
COLORTERM=truecolor shows mlterm-truecolor -- mlterm -T mlterm-truecolor --sb=false -g 80x25+0+0 &&
  brown_is_brown mlterm-truecolor
# A locale that is not UTF-8: lines through the line-drawing set.
LANG=C shows xterm-c --lines -- xterm -T xterm-c -b 0 -bw 0 +sb -geometry 80x25+0+0 || true
LANG=C shows urxvt-c --lines -- urxvt -T urxvt-c -fn 6x13 -b 0 -w 0 +sb -geometry 80x25+0+0 || true
# The program in LC_ALL=C, the emulator in UTF-8 (a login that sets no
# LANG): the probe finds a UTF-8 terminal, which gets its double lines.
PROGRAM_ENV="LC_ALL=C" shows xterm-probe --strokes ║ -- xterm -T xterm-probe -b 0 -bw 0 +sb -geometry 80x25+0+0 &&
  brown_is_brown xterm-probe

# PuTTY over SSH: TERM=xterm, the far side in UTF-8 and with no LANG at all
# (the C locale, while PuTTY decodes UTF-8 and ignores the line-drawing set).
PROGRAM_ENV="LANG=C.UTF-8" shows putty --lines -- putty_over_ssh putty && brown_is_brown putty
shows putty-c --lines -- putty_over_ssh putty-c && brown_is_brown putty-c
# Behind links of 160 and 300 ms round trip (intercontinental SSH) the
# answers come after the deadline, and still count: brown, frames as lines.
for round_trip in 160 300; do
  LINK_MS=$((round_trip / 2)) shows "putty-c-$round_trip" --lines -- putty_over_ssh "putty-c-$round_trip" &&
    brown_is_brown "putty-c-$round_trip"
done
# tmux on the far side, TERM=xterm outside: tmux passes an 8-colour client
# no entry 130 (it makes it red), so ANSI 3 at worst.
printf 'set -g status off\n' >"$WORK/tmux.conf"
PROGRAM_ENV="LANG=C.UTF-8" WRAP="tmux -S $WORK/tmux.sock -f $WORK/tmux.conf new-session" \
  shows putty-tmux --lines -- putty_over_ssh putty-tmux && brown_or_ansi_3 putty-tmux BBBB00
tmux -S "$WORK/tmux.sock" kill-server 2>/dev/null || true
# GNU screen whose screenrc sets the TERM inside, behind xterm's TERM=xterm
# (8 colours): as with tmux, ANSI 3 at worst.
printf 'term screen-256color\nautodetach off\nstartup_message off\n' >"$WORK/screenrc"
PROGRAM_ENV="TERM=xterm SCREENDIR=$WORK/screens SYSSCREENRC=/dev/null" WRAP="screen -U -c $WORK/screenrc" \
  shows screen --lines -- xterm -T screen -b 0 -bw 0 +sb -geometry 80x25+0+0 && brown_or_ansi_3 screen CDCD00

# answers NAME COMMAND...: the terminal's answers (COMMAND given -e and
# terminal-answers, as shows does), as a table.
answers() {
  local name=$1
  shift
  (cd "$WORK" && "$@" -e env -u XTERM_VERSION "$TERMINAL_ANSWERS" "$WORK/$name.answers" >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  end "$pid"
  echo "--- what $name answers:"
  cat "$WORK/$name.answers" 2>/dev/null || echo "nothing"
}
if [ -n "${VANT_MEASURE_ANSWERS:-}" ]; then
  TERMINAL_ANSWERS=${TERMINAL_ANSWERS:?path to terminal-answers}
  answers putty-answers putty_over_ssh putty-answers
  answers xterm-answers xterm -T xterm-answers -geometry 80x25+0+0
fi

((${#failures[@]} == 0)) || { echo "${#failures[@]} failures" >&2; exit 1; }
echo "x terminals: ok"
