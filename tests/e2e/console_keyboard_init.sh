#!/bin/sh
# SPDX-License-Identifier: MIT
# /init of the guest that console_keyboard.sh boots: it serves the test's
# commands, a line each on the second serial port, and ends each answer
# with "END <status>".
#
#   start CASE [NEXT]  runs console-keys-probe in /cases/CASE on tty1 as the
#                      user vant, who owns tty1, in a session of its own
#                      (tty1 its controlling terminal),
#                      its keys to keys.log, handing over to NEXT if given
#   show-keys CASE [HOW]  runs show-keys there, VANTWIN_CONSOLE_KEYS=HOW if
#                      given
#   screen             the text tty1 shows, its rows on one line
#   mode               tty1's keyboard mode (xlate, unicode, mediumraw ...)
#   active             the console shown (tty1, tty2 ...)
#   kill SIG CASE      sends SIG to the run's process (-SIG: to its whole
#                      process group, the shell waiting for it too)
#   wait CASE          waits until the run has ended (at most 20 s); prints
#                      its status
#   file PATH          prints the file
#   off                powers off
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
dmesg -n 1
chown 1000:1000 /dev/tty1
chown -R 1000:1000 /cases

# run-case NAME COMMAND...: the command as a login shell's would run, the
# shell waiting for it.
cat >/bin/run-case <<'SH'
#!/bin/sh
cd "/cases/$1" || exit 1
shift
rm -f status keys.log pid
echo $$ >pgid
# As the user who owns tty1, not root (whom the kernel lets set any
# console's mode); in the foreground, as a shell runs a command (an
# asynchronous one would ignore SIGINT), under its own pid for the kills.
su -s /bin/sh vant -c "echo \$\$ >pid; exec env -i PATH=/bin HOME=/ TERM=linux LANG=C.UTF-8 \
  ASAN_OPTIONS=detect_leaks=0 $*" </dev/tty1 >/dev/tty1 2>stderr
echo $? >status
SH
chmod +x /bin/run-case

# A session of its own, and SIGINT as a login's command has it.
login() { setsid /bin/console-keys-probe as-login "$@"; }

serve() {
  case $1 in
    start) login /bin/run-case "$2" /bin/console-keys-probe run keys.log $3 & ;;
    show-keys) login /bin/run-case "$2" ${3:+VANTWIN_CONSOLE_KEYS=$3} /bin/show-keys & ;;
    screen) cat /dev/vcs1; echo ;;
    mode) /bin/console-keys-probe mode /dev/tty1 ;;
    active) cat /sys/class/tty/tty0/active ;;
    kill)
      case $2 in
        -*) kill "-${2#-}" "-$(cat "/cases/$3/pgid")" ;;
        *) kill "-$2" "$(cat "/cases/$3/pid")" ;;
      esac
      ;;
    wait) for _ in $(seq 200); do [ -s "/cases/$2/status" ] && break; sleep 0.1; done; cat "/cases/$2/status" ;;
    file) cat "$2" ;;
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
  set -f
  set -- $line
  set +f
  serve "$@"
  echo "END $?"
done
