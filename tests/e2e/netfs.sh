#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The record on a network share, for real: a server guest and two client
# guests under QEMU (this machine's Debian kernel, busybox and this
# machine's programs with their libraries in each initramfs), the clients
# racing the real program on one shared LSTMPTS.TXT. FS is nfs3 (NFSv3,
# its locks by lockd and statd), nfs4 (NFSv4.2) or smb3 (Samba, the
# kernel's cifs client, SMB 3.1.1).
#
# Each client runs vantstart NETFS_RUNS times (50 by default: 100 racing
# runs a file system, set higher for a longer race) on a pty of its
# own (record-racer: the screen kept by libvterm, a date typed at the
# prompt after a random pause), both at once. Every typed date must be
# written, or the screen must say it was not (LSTMPTS.TXT NOT WRITTEN: ...);
# what a dialog shows as the last revision must be a whole date one of
# them typed (a read cut short, or one that skips the dialog, shows
# otherwise); the run must hand over (status 0). Then, five times from each
# side, one client holds a run at its prompt while the other removes the
# record: the held run's date must make it again. The server watches the
# shared directory throughout: no name but LSTMPTS.TXT may be made there
# (no hidden new file). The figures are printed.
#
# The guests reach each other only over QEMU's own links: the server has a
# NIC per client, each a socket netdev listening on 127.0.0.1 (a free port,
# checked to be the server's own), which the client's NIC connects to. The
# addresses on those links are link-local ones that exist only there; no
# guest has a route beyond its link, and no host network is used. Each
# guest has one CPU and 384 MB.
#
# Skipped (77) where QEMU, the kernel image, its modules (the file
# system's, e1000) or a program the server or the clients need is missing.
set -euo pipefail
FS=${1:?usage: netfs.sh nfs3|nfs4|smb3}
VANTSTART=${VANTSTART:?path to vantstart}
RECORD_RACER=${RECORD_RACER:?path to record-racer}
RUNS=${NETFS_RUNS:-50}
here=$(dirname "$0")

export PATH=$PATH:/usr/sbin:/sbin
source "$here/qemu_guest.sh"
version=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$version" ] || skip "no modules for $version"
case $FS in
  nfs3) server_modules=(nfsd) client_modules=(nfsv3) server_tools=(rpcbind rpc.statd rpc.nfsd rpc.mountd exportfs)
        client_tools=(rpcbind rpc.statd mount.nfs) ;;
  nfs4) server_modules=(nfsd) client_modules=(nfsv4) server_tools=(rpcbind rpc.nfsd rpc.mountd exportfs)
        client_tools=(mount.nfs) ;;
  smb3) server_modules=() client_modules=(cifs ctr ghash_generic gcm ccm sha512 cmac ecb) server_tools=(smbd smbpasswd)
        client_tools=(mount.cifs) ;;
  *) echo "no file system $FS" >&2; exit 2 ;;
esac
for tool in "${server_tools[@]}" "${client_tools[@]}"; do
  command -v "$tool" >/dev/null || skip "no $tool (nfs-kernel-server, nfs-common, rpcbind, samba, cifs-utils)"
done

# The modules MODULE... need, in the order they load, into TREE/modules.
add_modules() {
  local tree=$1 n=0 module
  shift
  mkdir -p "$tree/modules"
  for name in e1000 "$@"; do
    local insmods
    insmods=$(modprobe --show-depends -S "$version" "$name" 2>/dev/null) || skip "no module $name for $version"
    for module in $(awk '$1 == "insmod" { print $2 }' <<<"$insmods"); do
      [ -n "$(find "$tree/modules" -name "*-$(basename "$module")")" ] && continue
      n=$((n + 1))
      cp "$module" "$tree/modules/$(printf %02d $n)-$(basename "$module")"
    done
  done
}

# --- The initramfs trees ---------------------------------------------------
# The common part (busybox, qemu_guest.sh's) gets the init, the users, the
# names of the three guests and what the RPC libraries read.
cp "$here/netfs_init.sh" "$root/init"
chmod +x "$root/init"
mkdir -p "$root"/{etc,run,var/lib,share,export}
printf 'root:x:0:0::/:/bin/sh\n_rpc:x:100:65534::/:/bin/false\nstatd:x:101:65534::/:/bin/false\nvant:x:1000:1000::/:/bin/false\nnobody:x:65534:65534::/:/bin/false\n' >"$root/etc/passwd"
printf 'root:x:0:\nvant:x:1000:\nnogroup:x:65534:\n' >"$root/etc/group"
printf '127.0.0.1 localhost\n169.254.1.1 server\n169.254.2.1 server-2\n169.254.1.2 client1\n169.254.2.2 client2\n' >"$root/etc/hosts"
printf 'passwd: files\ngroup: files\nhosts: files\n' >"$root/etc/nsswitch.conf"
for file in /etc/netconfig /etc/protocols /etc/services /etc/rpc; do [ -r "$file" ] && cp "$file" "$root/etc/"; done
with_libraries "$RECORD_RACER" record-racer

server=$WORK/server-tree client=$WORK/client-tree
cp -a "$root" "$server"
cp -a "$root" "$client"
add_modules "$server" "${server_modules[@]}"
add_modules "$client" "${client_modules[@]}"
for tool in "${server_tools[@]}"; do root=$server with_libraries "$(command -v "$tool")" "$tool"; done
for tool in "${client_tools[@]}"; do root=$client with_libraries "$(command -v "$tool")" "$tool"; done
root=$client with_libraries "$VANTSTART" vantstart
mkdir -p "$server"/var/lib/nfs/{sm,sm.bak,v4recovery} "$client"/var/lib/nfs/{sm,sm.bak}
if [ "$FS" = smb3 ]; then
  # The modules smbd loads as it starts, beside the libraries it links.
  samba_lib=$(dirname "$(ldd "$(command -v smbd)" | grep -oE '/[^ ]+/samba/[^ ]+' | head -1)")
  mkdir -p "$server$samba_lib"
  cp -r "$samba_lib/." "$server$samba_lib/"
  mkdir -p "$server"/etc/samba "$server"/var/lib/samba/private "$server"/var/cache/samba "$server"/var/log/samba
  cat >"$server/etc/samba/smb.conf" <<'CONF'
[global]
  server role = standalone server
  workgroup = VANT
  netbios name = SERVER
  disable netbios = yes
  smb ports = 445
  server min protocol = SMB3
  passdb backend = tdbsam
  private dir = /var/lib/samba/private
  state directory = /var/lib/samba
  cache directory = /var/cache/samba
  lock directory = /run/samba
  pid directory = /run/samba
  log file = /tmp/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[share]
  path = /export
  read only = no
CONF
fi

pack() { (cd "$1" && find . | cpio -o -H newc --quiet) >"$2" || fail "cpio failed"; }
pack "$server" "$WORK/server.initrd"
pack "$client" "$WORK/client.initrd"

# --- The guests ---------------------------------------------------------------
declare -A pid ctl_in ctl_out
cleanup() {
  local name
  for name in "${!pid[@]}"; do kill "${pid[$name]}" 2>/dev/null || true; done  # some may have ended
  rm -rf "$WORK"
}
trap cleanup EXIT

# Whether PORT on 127.0.0.1 is listened on by the process PID (and so by no
# other), from /proc/net/tcp and the process's descriptors.
listens() {
  local port inode
  port=$(printf '%04X' "$2")
  for inode in $(awk -v p="0100007F:$port" '$2 == p && $4 == "0A" { print $10 }' /proc/net/tcp); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}
in_use() { awk -v p="$(printf ':%04X' "$1")" 'substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' /proc/net/tcp; }

# start NAME INITRD QEMU-OPTION...: the guest booted (not yet waited for).
start() {
  local name=$1 initrd=$2 dir=$WORK/$1
  shift 2
  mkdir -p "$dir"
  rm -f "$dir"/ctl.in "$dir"/ctl.out
  mkfifo "$dir/ctl.in" "$dir/ctl.out"
  qemu-system-x86_64 -nodefaults -no-user-config -accel "$accel" -m 384 -smp 1 -no-reboot \
    -kernel "$kernel" -initrd "$initrd" -append "console=ttyS0 loglevel=4 panic=-1 no_timer_check" -display none \
    -serial "file:$dir/kernel.log" -chardev "pipe,id=ctl,path=$dir/ctl" -serial chardev:ctl "$@" \
    2>"$dir/qemu.err" &
  pid[$name]=$!
  local fd_in fd_out
  exec {fd_in}<>"$dir/ctl.in" {fd_out}<>"$dir/ctl.out"
  ctl_in[$name]=$fd_in ctl_out[$name]=$fd_out
}

guest_fail() {
  echo "FAIL: $2" >&2
  local name
  for name in server client1 client2; do
    [ -e "$WORK/$name/kernel.log" ] || continue
    echo "--- $name's kernel log:" >&2
    tail -15 "$WORK/$name/kernel.log" >&2
    [ -s "$WORK/$name/qemu.err" ] && cat "$WORK/$name/qemu.err" >&2
  done
  exit 1
}

# reply NAME SECONDS: the guest's lines up to its END line; its status.
reply() {
  local name=$1 line="" part="" deadline=$((SECONDS + $2))
  for (( ; ; )); do
    if IFS= read -r -t 1 line <&"${ctl_out[$name]}"; then
      line=$part$line part=""
      [[ $line == "END "* ]] && return "${line#END }"
      [ "$line" = AGAIN ] && { printf '%s\n' "$sent" >&"${ctl_in[$name]}"; continue; }
      printf '%s\n' "$line"
    else
      part=$part$line
      kill -0 "${pid[$name]}" 2>/dev/null || guest_fail "$name" "$name's QEMU ended during: $last"
      ((SECONDS < deadline)) || guest_fail "$name" "$name did not answer in $2 s: $last"
    fi
  done
}
# on NAME [-t SECONDS] COMMAND...: the command line run in the guest, sent
# with its MD5 sum (and again where the guest found it garbled).
last="" sent=""
on() {
  local name=$1 wait=300
  shift
  [ "$1" = -t ] && { wait=$2; shift 2; }
  last="$name: $*"
  sent="$(printf '%s' "$*" | md5sum | cut -d' ' -f1) $*"
  printf '%s\n' "$sent" >&"${ctl_in[$name]}"
  reply "$name" "$wait"
}
must() { on "$@" || guest_fail "$1" "failed: $last"; }
# fetch NAME PATH DEST: the guest's file, checked against its MD5 sum there
# (fetched again where a byte went astray).
fetch() {
  local try sum
  for try in 1 2 3; do
    on "$1" "base64 $2" | base64 -d >"$3" 2>/dev/null || true
    sum=$(on "$1" "md5sum <$2") || guest_fail "$1" "no $2 on $1"
    [ "${sum%% *}" = "$(md5sum <"$3" | cut -d' ' -f1)" ] && return 0
  done
  guest_fail "$1" "$2 never came whole from $1"
}

started=$SECONDS
# The server's two links, on ports that are free and then its own.
for try in 1 2 3 4 5; do
  port1=$((20000 + RANDOM % 20000)) port2=$((40000 + RANDOM % 20000))
  in_use "$port1" || in_use "$port2" && continue
  start server "$WORK/server.initrd" \
    -netdev "socket,id=c1,listen=127.0.0.1:$port1" -device e1000,netdev=c1,mac=52:54:00:00:01:01 \
    -netdev "socket,id=c2,listen=127.0.0.1:$port2" -device e1000,netdev=c2,mac=52:54:00:00:02:01
  for _ in $(seq 100); do
    listens "${pid[server]}" "$port1" && listens "${pid[server]}" "$port2" && break 2
    kill -0 "${pid[server]}" 2>/dev/null || break
    sleep 0.1
  done
  kill "${pid[server]}" 2>/dev/null || true
  wait "${pid[server]}" 2>/dev/null || true
  unset 'pid[server]'
done
[ -n "${pid[server]:-}" ] || fail "no free pair of ports for the server's links"
start client1 "$WORK/client.initrd" -netdev "socket,id=s,connect=127.0.0.1:$port1" \
  -device e1000,netdev=s,mac=52:54:00:00:01:02
start client2 "$WORK/client.initrd" -netdev "socket,id=s,connect=127.0.0.1:$port2" \
  -device e1000,netdev=s,mac=52:54:00:00:02:02
for name in server client1 client2; do reply "$name" 300 >/dev/null || guest_fail "$name" "$name did not start"; done
echo "$FS: three guests booted ($accel) in $((SECONDS - started)) s"

# --- The links, the server, the mounts -------------------------------------------
must server "hostname server; ip link set lo up; ip link set eth0 up; ip link set eth1 up;" \
  "ip addr add 169.254.1.1/24 dev eth0; ip addr add 169.254.2.1/24 dev eth1"
must client1 "hostname client1; ip link set lo up; ip link set eth0 up; ip addr add 169.254.1.2/24 dev eth0"
must client2 "hostname client2; ip link set lo up; ip link set eth0 up; ip addr add 169.254.2.2/24 dev eth0"
for name in client1 client2; do
  gateway=169.254.${name#client}.1
  on "$name" -t 60 "for i in \$(seq 50); do ping -c 1 -W 1 $gateway >/dev/null && exit 0; done; exit 1" ||
    guest_fail "$name" "$name cannot reach the server over its link"
done

must server "mount -t tmpfs -o size=16m export /export && printf '02-15-1993\\r\\n' >/export/LSTMPTS.TXT && printf '#!/bin/sh\\nexit 0\\n' >/export/VANTMAIN.TBC &&" \
  "chmod 755 /export/VANTMAIN.TBC && chmod 666 /export/LSTMPTS.TXT && chmod 777 /export"
case $FS in
  nfs3 | nfs4)
    # Short grace periods (the servers' least), so that the first locks do
    # not wait out a reboot's reclaims that never come.
    must server "mkdir -p /proc/fs/nfsd /run/rpcbind;" \
      "mount -t nfsd nfsd /proc/fs/nfsd && echo 10 >/proc/fs/nfsd/nfsv4leasetime && echo 10 >/proc/fs/nfsd/nfsv4gracetime &&" \
      "echo 3 >/proc/sys/fs/nfs/nlm_timeout && echo 3 >/proc/sys/fs/nfs/nlm_grace_period &&" \
      "echo '/export 169.254.0.0/16(rw,sync,no_root_squash,no_subtree_check,fsid=1)' >/etc/exports &&" \
      "touch /var/lib/nfs/etab /var/lib/nfs/rmtab && rpcbind -w && exportfs -ra && rpc.mountd &&" \
      "{ [ $FS = nfs4 ] || rpc.statd --no-notify; } && rpc.nfsd 4"
    if [ "$FS" = nfs3 ]; then
      options=vers=3 statd="mkdir -p /run/rpcbind && rpcbind -w && rpc.statd --no-notify &&"
    else
      options=vers=4.2 statd=""
    fi
    for name in client1 client2; do
      must "$name" "echo $name >/sys/module/nfs/parameters/nfs4_unique_id 2>/dev/null; $statd" \
        "mount.nfs 169.254.${name#client}.1:/export /share -o $options,hard,timeo=50 && grep ' /share ' /proc/mounts"
    done
    ;;
  smb3)
    must server "printf 'vantpass\\nvantpass\\n' | smbpasswd -a -s vant >/dev/null && smbd -D && sleep 1 && pidof smbd >/dev/null"
    for name in client1 client2; do
      on "$name" "mount.cifs //169.254.${name#client}.1/share /share -o username=vant,password=vantpass,vers=3.1.1 &&" \
        "grep ' /share ' /proc/mounts" || {
        on "$name" "dmesg | tail -8"
        on server "tail -20 /tmp/smbd.log /var/log/samba/* 2>/dev/null; pidof smbd"
        guest_fail "$name" "$name could not mount the share"
      }
    done
    ;;
esac
must server "record-racer watch /export >/tmp/watch.out 2>&1 & sleep 0.5; cat /tmp/watch.out"
# The first lock of each client, which waits for a grace period's end.
for name in client1 client2; do
  must "$name" -t 120 "cd /share && record-racer lock LSTMPTS.TXT"
done
echo "$FS: server and mounts ready at $((SECONDS - started)) s"

# --- The race -------------------------------------------------------------------
race_started=$SECONDS
for name in client1 client2; do
  tag=$([ "$name" = client1 ] && echo A || echo B)
  must "$name" "cd /share && { record-racer race /bin/vantstart $tag $RUNS >/tmp/race.out 2>/tmp/race.err & echo \$! >/tmp/race.pid; }"
done
for name in client1 client2; do
  on "$name" -t 1800 "while kill -0 \$(cat /tmp/race.pid) 2>/dev/null; do sleep 1; done" >/dev/null
  fetch "$name" /tmp/race.out "$WORK/$name.race"
  on "$name" "cat /tmp/race.err" >"$WORK/$name.race.err" || true
done
race_time=$((SECONDS - race_started))

# --- The record removed from the other client during a prompt ------------------
: >"$WORK/holds"
for round in 1 2 3 4 5 6 7 8 9 10; do
  holder=client$(( (round - 1) / 5 + 1 )) remover=client$(( 2 - (round - 1) / 5 ))
  date=R-$round-$holder
  held=/tmp/hold-$round  # the run's own directory: its ready, its go, its line
  must "$holder" "mkdir $held && cd /share && { record-racer hold /bin/vantstart $date $held >$held/out 2>$held/err & }"
  on "$holder" -t 120 "for i in \$(seq 1200); do [ -e $held/ready ] && exit 0; [ -s $held/out ] && exit 1; sleep 0.1; done; exit 1" ||
    { failed "removal $round: $holder's run never showed its prompt: $(on "$holder" "cat $held/out $held/err")"; continue; }
  # The remover looks first, as a user would: its own cached view of the
  # directory may be older than the record.
  must "$remover" "ls /share >/dev/null && rm /share/LSTMPTS.TXT && ! ls /share/LSTMPTS.TXT 2>/dev/null"
  # Gone from the server once no handle keeps it (SMB deletes on the last
  # close, and cifs defers a close for a second).
  must server "for i in \$(seq 100); do [ -e /export/LSTMPTS.TXT ] || exit 0; sleep 0.1; done; exit 1"
  must "$holder" "touch $held/go; for i in \$(seq 1200); do [ -s $held/out ] && break; sleep 0.1; done; [ -s $held/out ]"
  line=$(on "$holder" "cat $held/out")
  on_server=$(on server "cat /export/LSTMPTS.TXT 2>/dev/null | od -An -c | tr -s ' '")
  printf '%s\t%s\n' "$line" "$on_server" >>"$WORK/holds"
  IFS=$'\t' read -r _ _ _ typed notice status after whole _ <<<"$line"
  [ "$notice" = - ] && [ "$status" = 0 ] && [ "$after" = "$date" ] && [ "$whole" = whole ] &&
    [ "$on_server" = "$(printf '%s\r\n' "$date" | od -An -c | tr -s ' ')" ] ||
    failed "removal $round ($remover removed the record at $holder's prompt): $line; the server holds '$on_server'"
  if [ "$notice" != - ] || [ "$on_server" = "" ]; then
    # A record not made again would skip every later dialog.
    must server "printf '%s\\r\\n' $date >/export/LSTMPTS.TXT"
  fi
done
made_again=$(awk -F'\t' '$5 == "-" && $7 == $4' "$WORK/holds" | wc -l)

# --- What the server saw made in its directory --------------------------------------
fetch server /tmp/watch.out "$WORK/watch"
hidden=$(grep -cvxE 'watching|LSTMPTS\.TXT' "$WORK/watch" || true)
((hidden == 0)) || failed "names made in the shared directory: $(grep -vxE 'watching|LSTMPTS\.TXT' "$WORK/watch" | sort | uniq -c | head -5 | tr '\n' ' ')"
for name in server client1 client2; do on "$name" -t 30 "poweroff -f" >/dev/null 2>&1 & done
sleep 1

# --- The figures ------------------------------------------------------------------
# Per run: told (a notice), written (the record held the date just after),
# overwritten (it held a date the other client typed after this run read,
# which no notice denies), lost (it held what the run had read: no write
# took place, and nothing said so), torn (the dialog showed what no one
# typed, or no dialog at all, or the record was not one whole line).
cat "$WORK/client1.race" "$WORK/client2.race" >"$WORK/all.race"
figures=$(awk -F'\t' '
  NR == FNR { typed[$4] = $1; next }
  {
    runs[$1]++
    if ($3 == "-" || ($3 != "02-15-1993" && !($3 in typed))) { torn[$1]++; bad = bad "\n  torn: " $0 }
    if ($8 !~ /^whole/) { torn[$1]++; bad = bad "\n  record cut: " $0 }
    if ($6 != 0) { other[$1]++; bad = bad "\n  status: " $0 }
    if ($5 != "-") { told[$1]++; why[$5]++; if (++shown_told <= 10) told_runs = told_runs "\n  " $0 }
    else if ($7 == $4) written[$1]++
    else if ($7 == $3) { lost[$1]++; bad = bad "\n  lost: " $0 }
    else if (($7 in typed) && typed[$7] != $1) over[$1]++
    else { lost[$1]++; bad = bad "\n  lost: " $0 }
    ms[$1] += $9
  }
  END {
    for (t in runs)
      printf "client %s: %d runs, %d written, %d overwritten by the other client, %d told, %d lost, %d torn, %d other status, %.0f ms a run\n",
        t, runs[t], written[t], over[t], told[t], lost[t], torn[t], other[t], ms[t] / runs[t]
    for (w in why) printf "notice \"%s\": %d\n", w, why[w]
    if (told_runs != "") printf "runs told (tag, run, shown, typed, notice, status, record after, ms):%s\n", told_runs
    if (bad != "") printf "FAULTS:%s\n", substr(bad, 1, 3000)
  }' "$WORK/all.race" "$WORK/all.race")
echo "$figures"
[ "$(wc -l <"$WORK/client1.race")" = "$RUNS" ] && [ "$(wc -l <"$WORK/client2.race")" = "$RUNS" ] ||
  failed "not every run ended: $(wc -l <"$WORK/client1.race") and $(wc -l <"$WORK/client2.race") of $RUNS; $(head -3 "$WORK/client1.race.err")"
grep -q '^FAULTS:' <<<"$figures" && failed "faults in the race (above)"
written=$(awk -F'\t' '$5 == "-" && $7 == $4' "$WORK/all.race" | wc -l)
((written * 2 >= RUNS)) || failed "only $written of $((2 * RUNS)) dates written"
echo "$FS: race of $((2 * RUNS)) runs in $race_time s; removed at the prompt and made again: $made_again of 10; hidden files seen: $hidden"
echo "$FS: guest run $((SECONDS - started)) s"
((${#failures[@]} == 0)) || { echo "${#failures[@]} failures" >&2; exit 1; }
echo "netfs $FS: ok"
