#!/usr/bin/env bash
# Runs a command inside the benchmark's own throw-away network, cut off from every real network:
#
#   bench/lab.sh COMMAND [ARG...]
#
#   client (this shell, the command) 10.77.0.1/24 on cli0
#     └─ veth ─ far 10.77.0.2/24 on far0, the kernel's echo answers off (icmp_echo_ignore_all), and
#               the test hosts' addresses:
#                 10.77.0.10 ... 10.77.0.14                        answered by bench_responder
#                 10.77.0.20                                       never answered (silent)
#                 10.77.0.30                                       source of the foreign ICMP flood
#
# Neighbour entries are fixed on both sides, so no address resolution gets into a measured round
# trip. The command sees BENCH_LAB_FAR (the far host's network namespace, for nsenter --net=).
#
# Needs root: the lab is a new network and mount namespace (unshare), and the far host one more.
# Every namespace dies with this script.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "bench/lab.sh: run as root (the benchmark lab is made of network namespaces)." >&2
  exit 1
fi

if [ "${BENCH_LAB_INSIDE:-}" != 1 ]; then
  BENCH_LAB_INSIDE=1 exec unshare --net --mount --fork --propagation private \
    bash "$(readlink -f "$0")" "$@"
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

unshare --net sleep infinity &
far=$!
pids+=("$far")
while [ "$(readlink "/proc/$far/ns/net")" = "$(readlink /proc/self/ns/net)" ]; do sleep 0.01; done
at_far() { nsenter --net="/proc/$far/ns/net" "$@"; }

ip link set lo up
ip link add name cli0 type veth peer name far0 netns "$far"
ip addr add 10.77.0.1/24 dev cli0
ip link set cli0 up
echo 0 >/proc/sys/net/ipv4/conf/all/accept_redirects

at_far ip link set lo up
at_far ip addr add 10.77.0.2/24 dev far0
for host in 10 11 12 13 14 20 30; do
  at_far ip addr add "10.77.0.$host/32" dev far0
done
at_far ip link set far0 up
at_far sh -c 'echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all
  echo 0 >/proc/sys/net/ipv4/icmp_ratelimit'

mac() { "$@" | sed -n 's|.*link/ether \([0-9a-f:]*\).*|\1|p'; }
client_mac=$(mac ip -o link show cli0)
far_mac=$(mac at_far ip -o link show far0)
for host in 2 10 11 12 13 14 20 30; do
  ip neigh replace "10.77.0.$host" lladdr "$far_mac" dev cli0 nud permanent
done
at_far ip neigh replace 10.77.0.1 lladdr "$client_mac" dev far0 nud permanent

export BENCH_LAB_FAR="/proc/$far/ns/net"
"$@"
