# SPDX-License-Identifier: MIT
# What an end-to-end test needs from this machine, checked before it
# starts: where something is missing the test ends as skipped (77) and says
# why. Sourced by the scripts.

# needs TOOL...: every TOOL on the PATH.
needs() {
  local tool
  for tool; do
    type -P "$tool" >/dev/null || { echo "skipped: no $tool on the PATH"; exit 77; }
  done
}

# can_give_away: whether this process may give a file to another user and
# group. The superuser may, but not in a user namespace that maps only its
# own uid (unshare -r): there the uid is 0 and every chown to another id
# fails. So the ability is tried, never read from the uid.
can_give_away() {
  local probe given=1
  probe=$(mktemp)
  chown 4242:4242 "$probe" 2>/dev/null && given=0
  rm -f "$probe"
  return $given
}

# needs_terminals_as_root: terminal emulators run by the superuser give
# their pty to the tty group (xterm, GNU screen) and stop where they cannot.
needs_terminals_as_root() {
  [ "$(id -u)" != 0 ] || can_give_away ||
    { echo "skipped: the superuser here cannot chown (a user namespace?), so emulators cannot own their pty"; exit 77; }
}

# screen_runs: whether GNU screen can start a window here at all.
screen_runs() {
  type -P screen >/dev/null || return 1  # not the screen() of lib.sh
  local flag status=1
  flag=$(mktemp -d)
  timeout 10 screen -D -m sh -c ": >'$flag/ran'" >/dev/null 2>&1 || true
  [ -e "$flag/ran" ] && status=0
  rm -rf "$flag"
  return $status
}
