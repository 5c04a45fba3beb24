#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Linux console's keyboard in key codes, for real: this machine's Debian
# kernel under QEMU with a busybox initramfs, console-keys-probe (a session
# writing the INKEY codes of each key) on tty1, keys typed with the QEMU
# monitor's sendkey. Checked: the BIOS's codes for the 32 keys the console's
# bytes lose (as in console_keys_test.cpp), Alt-F2 switching no console, and
# tty1's keyboard mode as it was before after a normal end, after the
# hand-over and the next module's end, after Ctrl-C (SIGINT, sent by the
# program itself), after SIGTERM, SIGHUP and SIGKILL to
# the program, and after SIGKILL to its whole process group; show-keys
# saying how it reads the keyboard, in key codes and where told to read
# bytes.
#
# QEMU uses KVM where it can, else TCG. Skipped (77) where QEMU, the kernel
# image, busybox, cpio or the linux terminfo entry are missing.
set -euo pipefail
PROBE=${CONSOLE_KEYS_PROBE:?path to console-keys-probe}
SHOW_KEYS=${SHOW_KEYS:?path to show-keys}
here=$(dirname "$0")

source "$here/qemu_guest.sh"

# --- The initramfs -----------------------------------------------------
with_libraries "$PROBE" console-keys-probe
with_libraries "$SHOW_KEYS" show-keys
add_linux_entry
[ -d /usr/lib/locale/C.utf8 ] && cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
# The guest's users: root, and the one the probe runs as.
echo 'root:x:0:0::/:/bin/sh' >"$root/etc/passwd"
echo 'vant:x:1000:1000::/:/bin/sh' >>"$root/etc/passwd"
printf 'root:x:0:\nvant:x:1000:\n' >"$root/etc/group"
cp "$here/console_keyboard_init.sh" "$root/init"
chmod +x "$root/init"
for name in keys end handover ctrl-c term hup kill group show-keys show-bytes; do mkdir -p "$root/cases/$name"; done
# The next module: notes the keyboard's mode it was handed.
cat >"$root/cases/handover/NEXT" <<'SH'
#!/bin/sh
/bin/console-keys-probe mode /dev/tty1 >next.mode
SH
chmod +x "$root/cases/handover/NEXT"

# --- The guest ---------------------------------------------------------
boot_guest

# --- The checks --------------------------------------------------------
before=$(ask mode) || fail "cannot read tty1's keyboard mode"
echo "tty1's keyboard mode before: $before"

# The mode becomes WANT within 20 s.
mode_becomes() {
  local want=$1 now="" deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    now=$(ask mode)
    [ "$now" = "$want" ] && return 0
    sleep 0.1
  done
  echo "$now"
  return 1
}

# start CASE [NEXT]: the probe running, the keyboard in key codes, the
# main line begun (it opens its log).
start() {
  ask start "$@" >/dev/null
  for _ in $(seq 100); do [ -n "$(ask file "/cases/$1/pid")" ] && break; sleep 0.1; done
  local now
  if now=$(mode_becomes mediumraw); then
    for _ in $(seq 100); do ask file "/cases/$1/keys.log" >/dev/null && return 0; sleep 0.1; done
    failed "$1: the main line never began"
    return 1
  fi
  failed "$1: the keyboard never went to key codes (mode $now); stderr: $(ask file "/cases/$1/stderr" | head -3)"
  return 1
}

mode_is_back() {
  local now
  now=$(mode_becomes "$before") && { echo "$1: the keyboard's mode back ($before)"; return 0; }
  failed "$1: the keyboard's mode is $now, not $before"
}

# The 32 keys, each sendkey's codes as console_keys_test.cpp has them,
# and Alt-F2, which would switch to tty2 were the keyboard the kernel's.
keys=(f1 shift-f1 ctrl-f1 alt-f1 f10 shift-f10 ctrl-f10 alt-f10 f11 f12 shift-f12 ctrl-f12 alt-f12
  up ctrl-up alt-up left ctrl-left alt-left ctrl-right home ctrl-home ctrl-end ctrl-pgdn
  insert delete ctrl-delete shift-tab ctrl-tab alt-x alt-ret ctrl-a alt-f2)
expected=("0 59" "0 84" "0 94" "0 104" "0 68" "0 93" "0 103" "0 113" "0 133" "0 134" "0 136" "0 138" "0 140"
  "0 72" "0 141" "0 152" "0 75" "0 115" "0 155" "0 116" "0 71" "0 119" "0 117" "0 118"
  "0 82" "0 83" "0 147" "0 15" "0 148" "0 45" "0 28" "1" "0 105")
# Each key typed once the one before is in the log: a guest slowed by a
# loaded machine under TCG drains its keyboard slowly, and QEMU drops
# scancodes its PS/2 queue has no room for.
typed_in_turn() {
  local key n=0 lines
  for key in "$@"; do
    printf 'sendkey %s\n' "$key" >&7
    n=$((n + 1))
    for _ in $(seq 100); do
      lines=$(ask file /cases/keys/keys.log | wc -l)
      ((lines >= n)) && break
      sleep 0.1
    done
  done
}
if start keys; then
  typed_in_turn "${keys[@]}"
  printf 'sendkey esc\n' >&7
  status=$(ask wait keys) || true
  [ "$status" = 0 ] || failed "keys: status '$status'; stderr: $(ask file /cases/keys/stderr | head -3)"
  mapfile -t got < <(ask file /cases/keys/keys.log)
  right=0
  for i in "${!keys[@]}"; do
    if [ "${got[i]-}" = "${expected[i]}" ]; then
      right=$((right + 1))
    else
      failed "keys: ${keys[i]} gave '${got[i]-nothing}', not '${expected[i]}'"
    fi
  done
  ((${#got[@]} == ${#keys[@]})) || failed "keys: ${#got[@]} keys read, ${#keys[@]} typed"
  echo "keys: $right of ${#keys[@]} give the BIOS's codes"
  [ "$(ask active)" = tty1 ] || failed "keys: Alt-F2 switched the console to $(ask active)"
  mode_is_back keys
fi

if start end; then
  printf 'sendkey esc\n' >&7
  [ "$(ask wait end)" = 0 ] || failed "end: the run failed"
  mode_is_back "normal end"
fi

if start handover NEXT; then
  printf 'sendkey esc\n' >&7
  [ "$(ask wait handover)" = 0 ] || failed "handover: the next module failed"
  handed=$(ask file /cases/handover/next.mode) || handed=nothing
  [ "$handed" = "$before" ] || failed "handover: the next module was handed the keyboard in mode $handed"
  mode_is_back "hand-over and the next module's end"
fi

# Ctrl-C comes as a key code, no byte: the program sends itself SIGINT, as
# the terminal would have.
if start ctrl-c; then
  printf 'sendkey ctrl-c\n' >&7
  status=$(ask wait ctrl-c) || true
  [ "$status" = 130 ] || failed "ctrl-c: status '$status', not 130 (SIGINT)"
  mode_is_back "Ctrl-C"
fi

for signal in TERM:term HUP:hup KILL:kill; do
  name=${signal#*:}
  if start "$name"; then
    ask kill "${signal%:*}" "$name" >/dev/null
    ask wait "$name" >/dev/null || true
    mode_is_back "SIG${signal%:*}"
  fi
done

# The whole job killed at once: the guardian, in a process group of its
# own, is not in it.
if start group; then
  ask kill -KILL group >/dev/null
  mode_is_back "SIGKILL to the process group"
fi

# show-keys: its line on the keyboard, and Shift-F1 as the BIOS has it in
# key codes; from the bytes, as the kernel's keymap sends it (F11's).
shows() {
  local deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    ask screen | tr -s ' ' | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  return 1
}
show_keys() {
  local name=$1 line=$2 key=$3
  ask show-keys "$name" ${4:+"$4"} >/dev/null
  if ! shows "Ctrl-C ends."; then
    failed "$name: show-keys did not start; stderr: $(ask file "/cases/$name/stderr" | head -3)"
    return
  fi
  shows "Keyboard: $line" || failed "$name: no line 'Keyboard: $line':"$'\n'"$(ask screen | fold -w 80 | grep -v '^ *$')"
  # Ctrl-C only once the key is shown: from bytes, its signal flushes what
  # is still unread.
  printf 'sendkey shift-f1\n' >&7
  shows "$key" || failed "$name: Shift-F1 not shown as '$key':"$'\n'"$(ask screen | fold -w 80 | grep -v '^ *$')"
  printf 'sendkey ctrl-c\n' >&7
  ask wait "$name" >/dev/null || true
  mode_is_back "$name"
}
show_keys show-keys "the console's key codes (medium-raw mode)" "-> Shift-F1 INKEY 0 84"
show_keys show-bytes "the bytes the console sends (VANTWIN_CONSOLE_KEYS=bytes)" "-> F11 INKEY 0 133" bytes

printf 'off\n' >&5
for _ in $(seq 100); do kill -0 "$qemu" 2>/dev/null || break; sleep 0.1; done
echo "guest run: $((SECONDS - started)) s"
((${#failures[@]} == 0)) || { echo "${#failures[@]} failures" >&2; exit 1; }
echo "console keyboard: ok"
