# SPDX-License-Identifier: MIT
# What the Linux console's tests under QEMU share, sourced: the checks for
# what every one needs (QEMU, a kernel image, busybox, cpio), the work
# directory and its clean-up, the initramfs's programs with their
# libraries, and the guest: this machine's Debian kernel, booted once and
# asked over its second serial port (its answer: lines up to "END status").
# Sets WORK, root (the initramfs's tree) and kernel; boot_guest takes the
# extra QEMU arguments the test wants (a clock, say).

skip() { echo "skipped: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64 (qemu-system-x86)"
kernel=$(find /boot -maxdepth 1 -name 'vmlinuz-*' 2>/dev/null | sort -V | tail -1)
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no readable kernel image in /boot (linux-image-amd64)"
command -v busybox >/dev/null || skip "no busybox (busybox-static)"
command -v cpio >/dev/null || skip "no cpio"

WORK=$(mktemp -d)
qemu=""
drain=""
cleanup() {
  [ -z "$qemu" ] || kill "$qemu" 2>/dev/null || true  # it may have ended already
  [ -z "$drain" ] || kill "$drain" 2>/dev/null || true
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
mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp,cases,usr/share/terminfo,usr/lib/locale}

# FILE and the shared libraries it loads, each at its own path, as NAME.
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

# The linux entry, compiled into the initramfs.
add_linux_entry() {
  infocmp -x linux >"$WORK/linux.ti" 2>/dev/null || skip "no linux terminfo entry"
  tic -x -o "$root/usr/share/terminfo" "$WORK/linux.ti" || fail "tic could not compile the linux entry"
}

# --- The guest ---------------------------------------------------------
# KVM where the processor shows it can run guests; a KVM that boots nothing
# (nested, or refused) is caught by the boot's deadline and TCG tried.
accel=tcg
[ -w /dev/kvm ] && grep -qwE 'vmx|svm' /proc/cpuinfo && accel=kvm
guest_options=()
# no_timer_check: under TCG on a loaded machine the kernel's check that
# the timer ticks through the IO-APIC can miss its window, and it panics.
boot() {
  local fifo
  for fifo in ctl.in ctl.out mon.in mon.out; do rm -f "$WORK/$fifo" && mkfifo "$WORK/$fifo"; done
  qemu-system-x86_64 -nodefaults -no-user-config -accel "$accel" -m 512 -no-reboot \
    -kernel "$kernel" -initrd "$WORK/initrd" \
    -append "console=ttyS0 loglevel=4 panic=-1 consoleblank=0 no_timer_check" \
    -vga std -display none "${guest_options[@]}" \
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
# ask COMMAND...: the guest's answer to it. A command the guest read
# otherwise (a loaded machine's serial port has lost bytes of one) is
# answered and set aside, and sent again.
ask() {
  last_command="$*"
  local try reply status
  for try in 1 2 3; do
    printf '%s\n' "$*" >&5
    reply=$(answer)
    status=$?
    if [ "${reply%%$'\n'*}" = "GOT $*" ]; then
      [ "$reply" = "GOT $*" ] || printf '%s\n' "${reply#*$'\n'}"
      return $status
    fi
    echo "the guest read '${reply%%$'\n'*}' for '$*' (try $try): sent again" >&2
  done
  fail "the guest never read '$*' whole"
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

# boot_guest [QEMU OPTION...]: the initramfs packed and the guest booted,
# on KVM where it boots, else on TCG.
boot_guest() {
  guest_options=("$@")
  (cd "$root" && find . | cpio -o -H newc --quiet) >"$WORK/initrd" || fail "cpio failed"
  started=$SECONDS  # the guest run is timed from here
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
}
