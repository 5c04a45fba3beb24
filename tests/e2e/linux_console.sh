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
skip() { echo "skipped: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64 (qemu-system-x86)"
kernel=$(find /boot -maxdepth 1 -name 'vmlinuz-*' 2>/dev/null | sort -V | tail -1)
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no readable kernel image in /boot (linux-image-amd64)"
version=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$version" ] || skip "no modules for $version"
fbcon_modules=$(modprobe --show-depends -S "$version" bochs 2>/dev/null | awk '$1 == "insmod" { print $2 }') ||
  skip "no bochs DRM module for $version"
[ -n "$fbcon_modules" ] || skip "no bochs DRM module for $version"
command -v busybox >/dev/null || skip "no busybox (busybox-static)"
command -v cpio >/dev/null || skip "no cpio"
locale_dir=/usr/lib/locale/C.utf8
[ -d "$locale_dir" ] || skip "no C.UTF-8 locale in $locale_dir"

WORK=$(mktemp -d)
qemu=""
cleanup() {
  [ -z "$qemu" ] || kill "$qemu" 2>/dev/null || true  # it may have ended already
  [ -z "${drain:-}" ] || kill "$drain" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' TERM
failures=()
failed() { failures+=("$*"); echo "FAIL: $*" >&2; }
fail() {
  echo "FAIL: $*" >&2
  echo "--- the kernel's log:" >&2
  tail -20 "$WORK/kernel.log" >&2 || true
  kill -TERM $$  # from a command substitution too
  exit 1
}

# --- The initramfs -----------------------------------------------------
root=$WORK/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,cases,modules,usr/share/terminfo,usr/lib/locale}

# FILE and the shared libraries it loads, each at its own path.
with_libraries() {
  cp "$1" "$root/bin/$2"
  local lib
  for lib in $(ldd "$1" 2>/dev/null | grep -oE '/[^ ]+'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}
with_libraries "$(command -v busybox)" busybox
for applet in $(busybox --list); do [ -e "$root/bin/$applet" ] || ln -s busybox "$root/bin/$applet"; done
# The sanitizer build, as every other test runs it: its sanitizers then
# guard the console run too, at the cost of their libraries' size.
with_libraries "$VANTSTART" vantstart
with_libraries "$TERMINAL_ANSWERS" terminal-answers
infocmp -x linux >"$WORK/linux.ti" 2>/dev/null || skip "no linux terminfo entry"
tic -x -o "$root/usr/share/terminfo" "$WORK/linux.ti" || fail "tic could not compile the linux entry"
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
(cd "$root" && find . | cpio -o -H newc --quiet) >"$WORK/initrd" || fail "cpio failed"

# --- The guest ---------------------------------------------------------
# KVM where the processor shows it can run guests; a KVM that boots nothing
# (nested, or refused) is caught by the boot's deadline and TCG tried.
accel=tcg
[ -w /dev/kvm ] && grep -qwE 'vmx|svm' /proc/cpuinfo && accel=kvm
boot() {
  local fifo
  for fifo in ctl.in ctl.out mon.in mon.out; do rm -f "$WORK/$fifo" && mkfifo "$WORK/$fifo"; done
  qemu-system-x86_64 -nodefaults -no-user-config -accel "$accel" -m 512 -no-reboot \
    -kernel "$kernel" -initrd "$WORK/initrd" \
    -append "console=ttyS0 loglevel=4 panic=-1 consoleblank=0" \
    -vga std -display none -rtc base=1993-03-01T12:00:00 \
    -serial "file:$WORK/kernel.log" -chardev "pipe,id=ctl,path=$WORK/ctl" -serial chardev:ctl \
    -chardev "pipe,id=mon,path=$WORK/mon" -mon chardev=mon,mode=readline &
  qemu=$!
  # Opened read-write, so that no open waits for QEMU.
  exec 5<>"$WORK/ctl.in" 6<>"$WORK/ctl.out" 7<>"$WORK/mon.in"
  cat "$WORK/mon.out" >"$WORK/monitor.log" &
  drain=$!
}

# answer [SECONDS]: the guest's lines up to its END line (by default within
# 120 s, time for a loaded machine under TCG); returns the status there.
# No answer in time ends the test: the guest's next lines could not be
# told from the answers to later commands.
last_command=boot
answer() {
  local line="" part="" deadline=$((SECONDS + ${1:-120}))
  for (( ; ; )); do
    if IFS= read -r -t 1 line <&6; then
      line=$part$line part=""
      [[ $line == "END "* ]] && return "${line#END }"
      printf '%s\n' "$line"
    else
      part=$part$line
      kill -0 "$qemu" 2>/dev/null || fail "QEMU ended during '$last_command'"
      ((SECONDS < deadline)) || fail "the guest did not answer '$last_command' in ${1:-120} s"
    fi
  done
}
ask() {
  last_command="$*"
  printf '%s\n' "$*" >&5
  answer
}

# booted SECONDS: the guest's first END line came in time.
booted() {
  local line="" part="" deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)) && kill -0 "$qemu" 2>/dev/null; do
    if IFS= read -r -t 1 line <&6; then
      [ "$part$line" = "END 0" ] && return 0
      part=""
    else
      part=$part$line
    fi
  done
  return 1
}

started=$SECONDS
boot
if ! booted "$([ "$accel" = kvm ] && echo 30 || echo 300)"; then
  [ "$accel" = kvm ] || fail "the guest did not start"
  kill "$qemu" "$drain" 2>/dev/null || true
  wait "$qemu" 2>/dev/null || true
  accel=tcg
  boot
  booted 300 || fail "the guest did not start (TCG)"
fi
echo "booted with $accel in $((SECONDS - started)) s"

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
