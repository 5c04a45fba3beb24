#!/bin/sh
# SPDX-License-Identifier: MIT
# /init of the guests that netfs.sh boots, server and clients alike: it
# runs the test's command lines, one a line on the second serial port, each
# in a subshell, and ends each answer with "END <status>". What a guest is (its modules, its
# links, its servers or mounts) is all said by those commands.
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
mount -t tmpfs tmp /tmp
mount -t tmpfs run /run
dmesg -n 1
for module in /modules/*.ko; do [ -e "$module" ] && insmod "$module" 2>/dev/null; done

stty -F /dev/ttyS1 raw -echo
exec </dev/ttyS1 >/dev/ttyS1 2>&1
echo "END 0"
# Each line comes with its MD5 sum first: one that a byte of went astray
# on the way is asked for again (AGAIN), never run.
while IFS= read -r line; do
  sum=${line%% *} line=${line#* }
  set -- $(printf '%s' "$line" | md5sum)
  [ "$1" = "$sum" ] || { echo AGAIN; continue; }
  (eval "$line")
  echo "END $?"
done
