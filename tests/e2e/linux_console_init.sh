#!/bin/sh
# SPDX-License-Identifier: MIT
# /init of the guest that linux_console.sh boots: it serves the test's
# commands, a line each on the second serial port, and ends each answer
# with "END <status>". What touches tty1 runs in a session of its own, so
# that tty1 is the controlling terminal of the program run on it.
#
#   run CASE      starts vantstart on tty1 in /cases/CASE with the
#                 environment in its file env (run-case)
#   wait CASE     waits until the run has ended (at most 100 s); prints
#                 its status
#   stop CASE     ends the run's process group
#   screen        prints /dev/vcsa1, base64
#   file PATH     prints the file, base64
#   show PATH     writes the file to tty1
#   answers       the console's answers to the queries (terminal-answers)
#   fbcon         loads the bochs DRM driver, whose frame buffer fbcon then
#                 takes the consoles over with
#   off           powers off
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
dmesg -n 1

# run-case NAME: what a login on tty1 would run, the mode recorded first.
cat >/bin/run-case <<'SH'
#!/bin/sh
cd "/cases/$1" || exit 1
exec </dev/tty1 >/dev/tty1 2>stderr
stty -g >mode.before
env -i PATH=/bin HOME=/ $(cat env) /bin/vantstart
echo $? >status
SH
chmod +x /bin/run-case

on_tty1() { setsid sh -c "exec </dev/tty1 >/dev/tty1 2>&1; $1"; }

fbcon() {
  for module in /modules/*.ko; do insmod "$module" || return 1; done
  for _ in $(seq 200); do
    [ -e /sys/class/graphics/fb0 ] && [ "$(head -c 2 /dev/vcsa1 | od -An -tu1 | tr -s ' ')" != " 25 80" ] && return 0
    sleep 0.1
  done
  return 1
}

serve() {
  case $1 in
    run) setsid /bin/run-case "$2" & echo $! >"/cases/$2/pid" ;;
    wait) for _ in $(seq 1000); do [ -s "/cases/$2/status" ] && break; sleep 0.1; done; cat "/cases/$2/status" ;;
    stop) kill -KILL "-$(cat "/cases/$2/pid")" ;;
    screen) base64 /dev/vcsa1 ;;
    file) base64 "$2" ;;
    show) on_tty1 "cat $2" ;;
    answers) on_tty1 "/bin/terminal-answers --console /dev/vcsa1 /tmp/answers" && cat /tmp/answers ;;
    fbcon) fbcon ;;
    off) poweroff -f ;;
    *) echo "no command $1"; false ;;
  esac
}

stty -F /dev/ttyS1 raw -echo
exec </dev/ttyS1 >/dev/ttyS1
echo "END 0"
# Each command said back as read, so that a line the serial port lost
# bytes of is sent again rather than served as another command.
while read -r line; do
  echo "GOT $line"
  command=${line%% *}
  argument=${line#"$command"}
  serve "$command" "${argument# }"
  echo "END $?"
done
