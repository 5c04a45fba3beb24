# SPDX-License-Identifier: MIT
# A private sshd on 127.0.0.1 for terminals that log in (PuTTY): its own
# config, host key and client key under $WORK/ssh, on a free port, for the
# user running the test, with no PAM (so the far side sets no LANG). The
# caller sources this, calls start_sshd and ends $sshd_pid at exit.
# Sets sshd_port, sshd_pid, host_fingerprint and client_key.
start_sshd() {
  local d=$WORK/ssh
  mkdir -p "$d"
  chmod 700 "$d"
  ssh-keygen -q -t ed25519 -N '' -f "$d/host_key" || return 1
  client_key=$d/client.ppk
  puttygen -q -t ed25519 -o "$client_key" --new-passphrase /dev/null || return 1
  puttygen "$client_key" -O public-openssh -o "$d/authorized_keys" || return 1
  host_fingerprint=$(ssh-keygen -lf "$d/host_key.pub" -E sha256 | awk '{ print $2 }')
  # sshd run by root separates privileges into /run/sshd, which Debian's
  # service makes at start; where it is missing, a tmpfs over /run in a
  # mount namespace of sshd's own holds it, and the machine's /run is left
  # as it is.
  local launch=()
  if [ "$(id -u)" = 0 ] && { [ ! -d /run/sshd ] || [ -n "${SSHD_OWN_RUN:-}" ]; }; then
    unshare -m true 2>/dev/null || { echo "no /run/sshd, and no mount namespace to make one in" >&2; return 1; }
    # shellcheck disable=SC2016
    launch=(unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o mode=0755 vant-run /run &&
      mkdir -m 0755 /run/sshd && exec "$@"' sh)
  fi
  local try
  for try in $(seq 20); do
    sshd_port=$((20000 + RANDOM % 40000))
    cat >"$d/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $sshd_port
HostKey $d/host_key
PidFile $d/sshd.pid
AuthorizedKeysFile $d/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
AllowTcpForwarding no
X11Forwarding no
PermitUserEnvironment no
UseDNS no
PrintMotd no
PrintLastLog no
CONFIG
    "${launch[@]}" /usr/sbin/sshd -D -e -f "$d/sshd_config" 2>"$d/log" &
    sshd_pid=$!
    for _ in $(seq 100); do
      grep -q "Server listening" "$d/log" && return 0
      kill -0 "$sshd_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
    grep -q "Address already in use" "$d/log" || break  # no port problem: no other port helps
  done
  echo "sshd did not start: $(cat "$d/log")" >&2
  return 1
}
