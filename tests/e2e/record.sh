#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The record in a directory others share, through the real program: a
# lock held elsewhere, files that are no record, the record swapped for a link after the dialog
# read it, an append-only directory, a record mounted over its name, the
# record removed at the prompt, a full disk. The hand-over follows each
# time, and only the record read is ever written.
source "$(dirname "$0")/lib.sh"
PROBE=${PROBE:?path to the hand-over probe}
# An append-only directory would outlive the run's clean-up.
trap 'chattr -a "$WORK/append-only" 2>/dev/null || true; end_servers; rm -rf "$WORK"' EXIT

record_is() {  # FILE DATE WHAT
  [ "$(cat "$1")" = "$(printf '%s\r\n' "$2")" ] || fail "$3: $1 holds $(od -c "$1")"
}
handed_over() {  # WHAT: the main module ran, with nothing of ours left open
  [ "$(cat "$dir/handed.args")" = "1 VANTMAIN.TBC" ] || fail "$1: no hand-over"
  [ "$(cat "$dir/handed.fds")" = "0 1 2 carrier " ] || fail "$1: handed descriptors $(cat "$dir/handed.fds")"
}
nothing_left() {  # WHAT: no new record file beside the record
  local left
  left=$(find "$dir" -name '.LSTMPTS*')
  [ -z "$left" ] || fail "$1: left $left"
}
skipped() { echo "skipped: $*"; }

# Another program holds the record's lock: from before the start (the read
# waits 2 s, then reads without it and asks), or from the prompt on, with
# the record hard-linked (rewritten in place under its lock). Either way
# the write gives up after 2 s, the screen says so, the old record stays,
# and the hand-over follows within 5 s of Enter.
if command -v flock >/dev/null; then
  for when in start prompt; do
    setup "lock-$when"
    rm -f "$WORK/locked"
    hold_lock() {
      (exec 9<"$dir/LSTMPTS.TXT" && flock -x 9 && touch "$WORK/locked" && exec sleep 60) &
      holder=$!
      for _ in $(seq 100); do [ -e "$WORK/locked" ] && break; sleep 0.05; done
      [ -e "$WORK/locked" ] || fail "lock-$when: never held"
    }
    if [ "$when" = start ]; then hold_lock; else ln "$dir/LSTMPTS.TXT" "$dir/ALSO"; fi
    # A key typed while the notice stands is the next module's.
    BEFORE="export PROBE_INPUT_MS=1500" start_run "$dir"
    wait_for "DATE OF LAST REVISION 02-15-1993"
    wait_for " DATE FOR THIS REVISION ?"
    [ "$when" = prompt ] && hold_lock
    start=$(date +%s%N)
    keys "12/31/92" Enter
    wait_for "LSTMPTS.TXT NOT WRITTEN: IN USE ELSEWHERE"
    keys Q
    for _ in $(seq 250); do [ -e "$dir/handed.args" ] && break; sleep 0.02; done
    took=$((($(date +%s%N) - start) / 1000000))
    kill "$holder"
    wait "$holder" 2>/dev/null || true
    [ -e "$dir/handed.args" ] || fail "lock-$when: no hand-over"
    [ "$took" -le 5000 ] || fail "lock-$when: the hand-over came $took ms after Enter"
    [ "$took" -ge 1500 ] || fail "lock-$when: not waited for ($took ms)"
    echo "lock-$when: hand-over $took ms after Enter"
    wait_done
    [ "$(cat "$dir/handed.input")" = Q ] || fail "lock-$when: the key typed at the notice reached the next module as '$(cat "$dir/handed.input")'"
    record_is "$dir/LSTMPTS.TXT" 02-15-1993 "lock-$when"
    [ "$(cat "$WORK/status")" = 0 ] || fail "lock-$when: status $(cat "$WORK/status")"
    nothing_left "lock-$when"
    handed_over "lock-$when"
    check_mode_restored
  done
else
  skipped "lock: no flock(1) here"
fi

# Files that are no record: their first item is shown, and at Enter they
# are left byte for byte and the screen says so. The link leads to a decoy
# of many lines, as a link to a system file would.
for kind in lines nul link; do
  setup "not-a-record-$kind"
  case $kind in
    lines) printf '02-15-1993\r\nNOTES\r\nMORE\r\n' >"$dir/LSTMPTS.TXT" ;;
    nul) printf '02-15-1993\0\r\n' >"$dir/LSTMPTS.TXT" ;;
    link)
      mkdir "$dir/etc"
      { echo "02-15-1993"; for n in $(seq 29); do echo "line $n:x:$n:$n::/:/bin/sh"; done; } >"$dir/etc/passwd"
      rm "$dir/LSTMPTS.TXT"
      ln -s etc/passwd "$dir/LSTMPTS.TXT"
      ;;
  esac
  target=$dir/LSTMPTS.TXT
  [ "$kind" = link ] && target=$dir/etc/passwd
  cp "$target" "$WORK/before"
  start_run "$dir"
  wait_for "DATE OF LAST REVISION 02-15-1993"
  wait_for " DATE FOR THIS REVISION ?"
  keys "12/31/92" Enter
  wait_for "LSTMPTS.TXT NOT WRITTEN: NOT A DATE RECORD"
  wait_done
  cmp -s "$target" "$WORK/before" || fail "not-a-record-$kind: changed to $(od -c "$target" | head -3)"
  [ "$kind" != link ] || [ -L "$dir/LSTMPTS.TXT" ] || fail "not-a-record-link: the link was replaced"
  nothing_left "not-a-record-$kind"
  handed_over "not-a-record-$kind"
done

# The record swapped for a link to another file of the user's once the
# dialog has shown it: that file is not written, nor anything else.
setup swapped
mkdir "$dir/own"
printf 'PRIVATE\r\n' >"$dir/own/PRIVATE"
start_run "$dir"
wait_for "DATE OF LAST REVISION 02-15-1993"
rm "$dir/LSTMPTS.TXT"
ln -s own/PRIVATE "$dir/LSTMPTS.TXT"
keys "12/31/92" Enter
wait_done
record_is "$dir/own/PRIVATE" PRIVATE "swapped"
[ -L "$dir/LSTMPTS.TXT" ] || fail "swapped: the link was replaced"
nothing_left swapped
handed_over swapped
check_mode_restored

# An append-only directory takes no rename: the record is rewritten in
# place, and no new file is left that the directory would keep for good.
setup append-only
if chattr +a "$dir" 2>/dev/null; then
  start_run "$dir"
  wait_for " DATE FOR THIS REVISION ?"
  keys "12/31/92" Enter
  wait_done
  record_is "$dir/LSTMPTS.TXT" 12/31/92 "append-only"
  nothing_left append-only
  handed_over append-only
  chattr -a "$dir"
else
  skipped "append-only: this file system takes no chattr +a"
fi

# A record bind-mounted over LSTMPTS.TXT, in a mount namespace of the run's
# own: the file mounted there is written; the one under the mount stays.
setup mounted
printf '02-15-1993\r\n' >"$WORK/host-record"
printf 'UNDER THE MOUNT\r\n' >"$dir/LSTMPTS.TXT"
if unshare -m true 2>/dev/null; then
  start_run "$dir" "unshare -m sh -c 'mount --make-rprivate / && mount --bind $WORK/host-record LSTMPTS.TXT && exec $VANTSTART'"
  wait_for "DATE OF LAST REVISION 02-15-1993"
  keys "12/31/92" Enter
  wait_done
  record_is "$WORK/host-record" 12/31/92 "mounted"
  record_is "$dir/LSTMPTS.TXT" "UNDER THE MOUNT" "mounted: under the mount"
  nothing_left mounted
  handed_over mounted
else
  skipped "mounted: no private mount namespace here"
fi
# The record removed while the prompt waits: made again, in the mode the
# umask gives a new file, so that the next run asks again.
setup removed
BEFORE='umask 027' start_run "$dir"
wait_for " DATE FOR THIS REVISION ?"
rm "$dir/LSTMPTS.TXT"
keys "12/31/92" Enter
wait_done
record_is "$dir/LSTMPTS.TXT" 12/31/92 "removed"
[ "$(stat -c %a "$dir/LSTMPTS.TXT")" = 640 ] || fail "removed: made with mode $(stat -c %a "$dir/LSTMPTS.TXT")"
nothing_left removed
handed_over removed
check_mode_restored

# A full file system (a 12 KB tmpfs, filled up, in a mount namespace of the
# run's own) has no room for a new file: the date goes into the record's
# own block, and the run goes on to the hand-over (53: no main module fits
# there). What the tmpfs held is copied out before the namespace goes.
setup full
rm "$dir/VANTMAIN.TBC"
if unshare -m true 2>/dev/null; then
  # shellcheck disable=SC2016
  full_run='mount --make-rprivate / && mount -t tmpfs -o size=12k vant-full "$1" && cd "$1" &&
    printf "02-15-1993\r\n" >LSTMPTS.TXT && stat -c %i LSTMPTS.TXT >"$2/full.ino" &&
    { cat /dev/zero >FILLER 2>/dev/null; true; } && "$3"; s=$?
    cp LSTMPTS.TXT "$2/full.record"; stat -c %i LSTMPTS.TXT >>"$2/full.ino"; ls -A >"$2/full.names"; exit $s'
  start_run "$dir" "unshare -m sh -c '$full_run' sh '$dir' '$WORK' '$VANTSTART'"
  wait_for " DATE FOR THIS REVISION ?"
  keys "12/31/92" Enter
  wait_done
  [ "$(cat "$WORK/status")" = 53 ] || fail "full: status $(cat "$WORK/status"), not the hand-over's 53"
  record_is "$WORK/full.record" 12/31/92 "full"
  [ "$(sort -u "$WORK/full.ino" | wc -l)" = 1 ] || fail "full: not written in place ($(cat "$WORK/full.ino"))"
  [ "$(cat "$WORK/full.names")" = "$(printf 'FILLER\nLSTMPTS.TXT')" ] || fail "full: left $(cat "$WORK/full.names")"
  check_mode_restored
else
  skipped "full: no private mount namespace here"
fi
echo "record: ok"
