#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Linux console for real: this machine's Debian kernel under QEMU, booted
# once, with an initramfs holding busybox, the program with its libraries,
# the linux terminfo entry, the C.UTF-8 locale and a fixture per case. The
# program runs on tty1 with TERM=linux, in a UTF-8 locale, in LANG=C and
# with COLORTERM=truecolor, first on the VGA text console and then on fbcon
# (the bochs DRM driver's frame buffer). /dev/vcsa1, read back over the
# second serial port, must show every cell (glyph and attribute) of the page
# that the program's own run on the memory adapter shows (record-frames) at
# the prompt, and again after 12/31/92 and Enter are typed through the QEMU
# monitor's sendkey, once the main module has been handed over to: the
# record written, the environment and the terminal's mode handed on, the
# cursor at row 21, column 1. The console's answers to the queries a
# program might send (terminal-answers) are printed as a table.
#
# The guest's clock starts at noon on 1 March 1993, the day record-frames'
# run takes as today. QEMU uses KVM where it can, else TCG. Skipped (77)
# where QEMU, the kernel image, its modules, busybox, the linux entry or
# the C.UTF-8 locale are missing.
set -euo pipefail
VANTSTART=${VANTSTART:?path to vantstart}
RECORD_FRAMES=${RECORD_FRAMES:?path to record-frames}
CONSOLE_PAGE=${CONSOLE_PAGE:?path to console-page}
TERMINAL_ANSWERS=${TERMINAL_ANSWERS:?path to terminal-answers}
here=$(dirname "$0")

export PATH=$PATH:/usr/sbin:/sbin  # modprobe, for users whose PATH lacks them
source "$here/qemu_guest.sh"
version=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$version" ] || skip "no modules for $version"
fbcon_modules=$(modprobe --show-depends -S "$version" bochs 2>/dev/null | awk '$1 == "insmod" { print $2 }') ||
  skip "no bochs DRM module for $version"
[ -n "$fbcon_modules" ] || skip "no bochs DRM module for $version"
locale_dir=/usr/lib/locale/C.utf8
[ -d "$locale_dir" ] || skip "no C.UTF-8 locale in $locale_dir"

# --- The initramfs -----------------------------------------------------
mkdir -p "$root/modules"
# The sanitizer build, as every other test runs it: its sanitizers then
# guard the console run too, at the cost of their libraries' size.
with_libraries "$VANTSTART" vantstart
with_libraries "$TERMINAL_ANSWERS" terminal-answers
add_linux_entry
cp -r "$locale_dir" "$root/usr/lib/locale/"
n=0
for module in $fbcon_modules; do
  n=$((n + 1))
  cp "$module" "$root/modules/$n-$(basename "$module")"
done
cp "$here/linux_console_init.sh" "$root/init"
chmod +x "$root/init"
"$CONSOLE_PAGE" glyphs >"$root/glyphs"

"$RECORD_FRAMES" "$WORK/frames" >/dev/null || fail "record-frames failed"
frames=$WORK/frames/startup.frames

# case NAME ENV...: a directory with the record and a main module that
# notes what it was handed.
cases=()
case_dir() {
  local name=$1
  shift
  cases+=("$name")
  mkdir -p "$root/cases/$name"
  printf '02-15-1993\r\n' >"$root/cases/$name/LSTMPTS.TXT"
  echo "TERM=linux ASAN_OPTIONS=detect_leaks=0 $*" >"$root/cases/$name/env"
  cat >"$root/cases/$name/VANTMAIN.TBC" <<'SH'
#!/bin/sh
echo "$# TERM=$TERM LANG=${LANG-} COLORTERM=${COLORTERM-}" >handed.env
stty -g >handed.mode
SH
  chmod +x "$root/cases/$name/VANTMAIN.TBC"
}
case_dir utf8 LANG=C.UTF-8
case_dir c LANG=C
case_dir truecolor LANG=C.UTF-8 COLORTERM=truecolor
for name in "${cases[@]}"; do cp -r "$root/cases/$name" "$root/cases/fb-$name"; done

# --- The guest ---------------------------------------------------------
boot_guest -rtc base=1993-03-01T12:00:00

# --- The checks --------------------------------------------------------
screen() { ask screen | base64 -d >"$1"; }

# At the prompt (nothing typed yet, so not the last run's closed page): the
# page stays as it is for half a second, so what the program redraws has
# been drawn.
wait_for_prompt() {
  local shot=$WORK/$1.shot deadline=$((SECONDS + 120))
  while ((SECONDS < deadline)); do
    screen "$shot"
    if [ "$("$CONSOLE_PAGE" text "$shot" | sed -n 20p)" = "              DATE FOR THIS REVISION ?" ]; then
      sleep 0.5
      screen "$shot.again"
      cmp -s "$shot" "$shot.again" && return 0
    fi
    sleep 0.2
  done
  return 1
}

keys_of() {
  local text=$1 i
  for ((i = 0; i < ${#text}; i++)); do
    case ${text:i:1} in
      /) echo slash ;;
      -) echo minus ;;
      *) echo "${text:i:1}" ;;
    esac
  done
  echo ret
}
type_keys() { for key in $(keys_of "$1"); do printf 'sendkey %s\n' "$key" >&7; done; }

page_is() {
  local name=$1 which=$2 shot=$WORK/$1.$2.vcsa
  screen "$shot"
  "$CONSOLE_PAGE" check "$shot" "$frames" "$which" >"$WORK/$name.$which.diff" && return 0
  failed "$name: the console does not show the $which page:"$'\n'"$(cat "$WORK/$name.$which.diff")"
  echo "--- the console shows:" >&2
  "$CONSOLE_PAGE" text "$shot" | head -25 >&2
}

run_case() {
  local name=$1 dir=/cases/$1 failed_before=${#failures[@]}
  ask run "$name" >/dev/null
  if ! wait_for_prompt "$name"; then
    failed "$name: the prompt never showed; stderr: $(ask file "$dir/stderr" | base64 -d | head -5)"
    "$CONSOLE_PAGE" text "$WORK/$name.shot" | head -25 >&2
    ask stop "$name" >/dev/null || true
    return
  fi
  page_is "$name" prompt
  type_keys 12/31/92
  status=$(ask wait "$name") || { failed "$name: the run did not end"; ask stop "$name" >/dev/null || true; return; }
  [ "$status" = 0 ] || failed "$name: status $status; stderr: $(ask file "$dir/stderr" | base64 -d | head -5)"
  page_is "$name" closed
  [ "$(ask file "$dir/LSTMPTS.TXT" | base64 -d | od -An -c)" = "$(printf '12/31/92\r\n' | od -An -c)" ] ||
    failed "$name: the record holds $(ask file "$dir/LSTMPTS.TXT" | base64 -d | od -An -c)"
  local env handed before
  env=$(tr ' ' '\n' <"$root/cases/$name/env" | grep -v ASAN | paste -sd' ')
  handed=$(ask file "$dir/handed.env" | base64 -d) || handed="nothing"
  [[ $handed == "0 TERM=linux "* ]] || failed "$name: no hand-over, or other arguments: $handed"
  before=$(ask file "$dir/mode.before" | base64 -d) handed=$(ask file "$dir/handed.mode" | base64 -d)
  [ "$handed" = "$before" ] || failed "$name: the mode at the hand-over is $handed, not $before"
  # Its standard error goes to a file, so that what it says there can be
  # read; on a console it would show.
  [ -z "$(ask file "$dir/stderr" | base64 -d)" ] || failed "$name: on stderr: $(ask file "$dir/stderr" | base64 -d)"
  local now=${#failures[@]}
  ((now == failed_before)) && echo "$name ($env): ok" || echo "$name ($env): $((now - failed_before)) failures"
}

console_glyphs() {
  ask show /glyphs >/dev/null
  screen "$WORK/$1.glyphs"
  "$CONSOLE_PAGE" font "$WORK/$1.glyphs" "$frames" >"$WORK/$1.font" ||
    failed "$1: glyphs of the page stored elsewhere than at their code:"$'\n'"$(cat "$WORK/$1.font")"
  if [ -s "$WORK/$1.font" ]; then
    echo "$1: codes the console's map stores elsewhere:" && cat "$WORK/$1.font"
  else
    echo "$1: every code page 437 glyph stored at its own code"
  fi
}

answers() {
  echo "--- what the $1 console answers (each query alone, 500 ms for the answer):"
  ask answers || failed "$1: terminal-answers failed"
}

console_glyphs vga
answers vga
for name in "${cases[@]}"; do run_case "$name"; done
ask fbcon >/dev/null || fail "fbcon did not take the console over"
screen "$WORK/fbcon.vcsa"
echo "fbcon: $(head -c 2 "$WORK/fbcon.vcsa" | od -An -tu1 | awk '{ print $2 "x" $1 }') cells"
console_glyphs fbcon
answers fbcon
for name in "${cases[@]}"; do run_case "fb-$name"; done
printf 'off\n' >&5
for _ in $(seq 100); do kill -0 "$qemu" 2>/dev/null || break; sleep 0.1; done
echo "guest run: $((SECONDS - started)) s"

((${#failures[@]} == 0)) || { echo "${#failures[@]} failures" >&2; exit 1; }
echo "linux console: ok"
