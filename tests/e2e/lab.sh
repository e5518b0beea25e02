#!/usr/bin/env bash
# Runs a command inside a throw-away network lab made of namespaces, cut off from every real
# network:
#
#   tests/e2e/lab.sh ICMP_LAB_TOOL COMMAND [ARG...]
#
#   client (this shell, the command) 192.168.7.100/24, default route via the router
#     └─ veth ─ router 192.168.7.1, also 192.168.1.1 and 192.168.0.1 (forwards; answers echoes)
#                 ├─ 10.10.0.0/24 "unreachable" route: host unreachable (type 3 code 1)
#                 ├─ 10.11.0.0/24 "prohibit" route: administratively prohibited (type 3 code 13)
#                 ├─ 10.12.0.0/24 "blackhole" route: silence, timeouts
#                 └─ veth ─ far 10.7.1.2  (answers echo requests)
#                           10.66.0.0/16 loops between router and far: time to live exceeded
#
# Names come from a hosts file only (router.lab, far.lab); every other name fails at once with "no
# such name". With PINGTOOL_LAB_DNS=silent, names the hosts file lacks go to a name server that
# never answers (10.12.0.53, behind the blackhole route), with the resolver's default timeouts. The
# command sees PINGTOOL_LAB=1 and, for running things in the other hosts,
# PINGTOOL_LAB_ROUTER and PINGTOOL_LAB_FAR (network namespace paths for nsenter --net=) and
# PINGTOOL_LAB_TOOL.
#
# As root the lab is a new network and mount namespace; as an ordinary user, a new user namespace
# around them. Every namespace dies with this script. Where no namespace can be made, the script
# prints why and exits 77 (a skipped test for ctest).
set -euo pipefail

if [ "${PINGTOOL_LAB_INSIDE:-}" != 1 ]; then
  self=$(readlink -f "$0")
  # A PID namespace too: whatever way the script ends, every host process (and so every namespace)
  # dies with it.
  flags=(--net --mount --pid --mount-proc --fork --kill-child --propagation private)
  [ "$(id -u)" = 0 ] || flags=(--user --map-root-user "${flags[@]}")
  if ! reason=$(unshare "${flags[@]}" true 2>&1); then
    echo "SKIPPED: cannot make network namespaces here (unshare ${flags[*]}: ${reason})." >&2
    echo "Run the tests as root, or allow unprivileged user namespaces." >&2
    exit 77
  fi
  PINGTOOL_LAB_INSIDE=1 exec unshare "${flags[@]}" bash "$self" "$@"
fi

tool=$(readlink -f "$1")
shift

pids=()
work=$(mktemp -d)
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A host: a process that holds a network namespace of its own.
new_host() {
  unshare --net sleep infinity &
  local pid=$!
  pids+=("$pid")
  while [ "$(readlink "/proc/$pid/ns/net")" = "$(readlink /proc/self/ns/net)" ]; do sleep 0.01; done
  eval "$1=$pid"
}
at() { local pid=$1; shift; nsenter --net="/proc/$pid/ns/net" "$@"; }

new_host rt
new_host far

ip link set lo up
ip link add name pc0 type veth peer name rt0 netns "$rt"
ip addr add 192.168.7.100/24 dev pc0
ip link set pc0 up
ip route add default via 192.168.7.1

at "$rt" ip link set lo up
at "$rt" ip addr add 192.168.7.1/24 dev rt0
at "$rt" ip addr add 192.168.1.1/32 dev lo  # the window's preset addresses
at "$rt" ip addr add 192.168.0.1/32 dev lo
at "$rt" ip link set rt0 up
at "$rt" ip link add name rt1 type veth peer name far0 netns "$far"
at "$rt" ip addr add 10.7.1.1/24 dev rt1
at "$rt" ip link set rt1 up
at "$rt" ip route add unreachable 10.10.0.0/24
at "$rt" ip route add prohibit 10.11.0.0/24
at "$rt" ip route add blackhole 10.12.0.0/24
at "$rt" ip route add 10.66.0.0/16 via 10.7.1.2

at "$far" ip link set lo up
at "$far" ip addr add 10.7.1.2/24 dev far0
at "$far" ip link set far0 up
at "$far" ip route add default via 10.7.1.1
at "$far" ip route add 10.66.0.0/16 via 10.7.1.1

for h in "$rt" "$far"; do
  at "$h" sh -c 'echo 1 >/proc/sys/net/ipv4/ip_forward; echo 0 >/proc/sys/net/ipv4/icmp_ratelimit'
done

printf '127.0.0.1 localhost\n192.168.7.1 router.lab\n10.7.1.2 far.lab\n' >"$work/hosts"
hosts_sources=files
if [ "${PINGTOOL_LAB_DNS:-}" = silent ]; then
  if [ ! -f /etc/resolv.conf ]; then
    echo "SKIPPED: no /etc/resolv.conf to put the lab's name server in place of." >&2
    exit 77
  fi
  hosts_sources="files dns"
  printf 'nameserver 10.12.0.53\n' >"$work/resolv.conf"
  mount --bind "$work/resolv.conf" /etc/resolv.conf
fi
printf 'passwd: files\ngroup: files\nhosts: %s\n' "$hosts_sources" >"$work/nsswitch.conf"
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf
# A name service cache daemon would answer from outside the lab: hide its socket.
if [ -d /var/run/nscd ]; then
  mkdir "$work/no-nscd"
  mount --bind "$work/no-nscd" /var/run/nscd
fi

export PINGTOOL_LAB=1 PINGTOOL_LAB_TOOL="$tool"
export PINGTOOL_LAB_ROUTER="/proc/$rt/ns/net" PINGTOOL_LAB_FAR="/proc/$far/ns/net"
"$@"
