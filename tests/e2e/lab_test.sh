#!/usr/bin/env bash
# The lab itself: each topology delivers what its map promises, the command's exit status comes
# back, and mistakes in the call are refused. As root it runs once more as an ordinary user, in an
# unprivileged user namespace, where the kernel allows one.
#
#   bash tests/e2e/lab_test.sh ICMP_LAB
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
lab="$here/../../lab/run"
tool=$(readlink -f "$1")
failed=0
fail() { echo "FAIL: $*"; failed=1; }
bash "$lab" true
status=$?
[ "$status" = 0 ] || exit "$status"  # 77: no namespaces here, and the lab has said why

# Runs a check inside the lab: LAB_ARGS... -- SCRIPT. The script sees the lab's variables.
in_lab() {
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  bash "$lab" "${args[@]}" --tool "$tool" bash -c "$2"
}

# What arrives at HOST (router or far) when the client sends two echo requests to each address.
arrivals='
  out=$(mktemp)
  trap "rm -f $out" EXIT
  host=$1; shift
  nsenter --net="$host" "$PINGTOOL_LAB_TOOL" sniff $((2 * $#)) 3000 >"$out" &
  sniffer=$!
  until grep -q "^ready" "$out" || ! kill -0 $sniffer 2>/dev/null; do sleep 0.01; done
  for a in "$@"; do "$PINGTOOL_LAB_TOOL" send "$a" 8 4711 44 2 50; done
  wait "$sniffer"
  grep -c "^echo-request 4711 " "$out"'

# What answers the client's ICMPv6 echo requests (lab/icmp6_probe.py: TYPE CODE SOURCE HOP_LIMIT
# MILLISECONDS), the names and what the client could route to.
export PROBE6="$here/../../lab/icmp6_probe.py"
ipv6='
  probe() { python3 "$PROBE6" "$@"; }
  for a in fd07::1 fe80::1%pc0 fd07:1::2 fd07:3::2 fd07:10::5 fd07:11::5 fd07:12::5 fd07:13::5 \
      fd07:66::5; do
    echo "$a: $(probe "$a" 1 32 1000 | cut -d" " -f1-4)"
  done
  echo "1400 bytes to fd07:3::2: $(probe fd07:3::2 1 1400 1000 | cut -d" " -f1-4,6)"
  echo "again, sent in fragments now: $(probe fd07:3::2 1 1400 1000 | cut -d" " -f1-4)"
  probe fd07:2::2 3 32 1500 |
    awk "{ print \$1, \$2, \$3, \$4, (\$5 >= 300 && \$5 < 800 ? \"late\" : \$5) }"
  probe fd07:1::99 1 32 6000 |
    awk "{ print \$1, \$2, \$3, \$4, (\$5 >= 2000 && \$5 < 5000 ? \"seconds later\" : \$5) }"
  echo "reports, 20 requests each: $(probe fd07:10::5 20 | wc -l) $(probe fd07:66::5 20 | wc -l)"
  for n in router6.lab far6.lab dual.lab router.lab far.lab; do
    echo "$n: $(getent ahosts "$n" | cut -d" " -f1 | sort -u | xargs)"
  done
  echo "links: $(ip -o link | cut -d" " -f2 | sed "s/[:@].*//" | xargs)"
  echo "addresses: $(ip -6 -o addr | grep -v " inet6 fe80::[0-9a-f:]*/64 scope link" | tr -s " " |
    cut -d" " -f2,4 | xargs)"
  echo "routes:"
  ip -6 route show table all | grep -v "^local fe80::" | sed "s/ proto .*//; s/ metric .*//"
  echo "${PINGTOOL_LAB_SLOW:+slow} ${PINGTOOL_LAB_MTU:+mtu}"'
ipv6_map="fd07::1: 129 0 fd07::1 64
fe80::1%pc0: 129 0 fe80::1 64
fd07:1::2: 129 0 fd07:1::2 63
fd07:3::2: 129 0 fd07:3::2 63
fd07:10::5: 1 0 fd07::1 64
fd07:11::5: 1 1 fd07::1 64
fd07:12::5: silence
fd07:13::5: 1 6 fd07::1 64
fd07:66::5: 3 0 fd07:1::2 63
1400 bytes to fd07:3::2: 2 0 fd07::1 64 mtu=1280
again, sent in fragments now: 129 0 fd07:3::2 63
129 0 fd07:2::2 63 late
129 0 fd07:2::2 63 late
129 0 fd07:2::2 63 late
1 3 fd07::1 64 seconds later
reports, 20 requests each: 20 20
router6.lab: fd07::1
far6.lab: fd07:1::2
dual.lab: 192.168.7.1 fd07::1
router.lab: 192.168.7.1
far.lab: 10.7.1.2
links: lo pc0
addresses: lo ::1/128 pc0 fd07::100/64
routes:
fd07::/64 dev pc0
fe80::/64 dev pc0
default via fd07::1 dev pc0
local ::1 dev lo table local
local fd07::100 dev pc0 table local
multicast ff00::/8 dev pc0 table local
slow mtu"

# The bench topology over IPv6: which echo requests reach far (lab/icmp6_probe.py sends two to
# each address; far's kernel answers none), the fixed neighbours on both sides, and what the client
# has. The sniffer in far prints "ready", then, once COUNT requests came or SECONDS passed, how many
# came to each address.
export SNIFF6='
import collections, select, socket, struct, sys, time
count, deadline = int(sys.argv[1]), time.monotonic() + float(sys.argv[2])
s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
blocked = [0xFFFFFFFF] * 8
blocked[128 >> 5] &= ~(1 << (128 & 31))  # echo requests only
s.setsockopt(socket.IPPROTO_ICMPV6, 1, struct.pack("8I", *blocked))  # ICMP6_FILTER
s.setsockopt(socket.IPPROTO_IPV6, 49, 1)  # IPV6_RECVPKTINFO: the address a request was sent to
print("ready", flush=True)
came = collections.Counter()
while sum(came.values()) < count and \
        select.select([s], [], [], max(0, deadline - time.monotonic()))[0]:
    _, ancillary, _, _ = s.recvmsg(2048, 256)
    came.update(socket.inet_ntop(socket.AF_INET6, d[:16]) for level, kind, d in ancillary
                if level == socket.IPPROTO_IPV6 and kind == 50)
for address in sorted(came):
    print(address, came[address])'
bench6='
  out=$(mktemp)
  trap "rm -f $out" EXIT
  set -- fd77::2 fd77::10 fd77::11 fd77::12 fd77::13 fd77::14 fd77::20
  nsenter --net="$PINGTOOL_LAB_FAR" python3 -c "$SNIFF6" $((2 * $#)) 5 >"$out" &
  sniffer=$!
  until grep -q "^ready" "$out" || ! kill -0 $sniffer 2>/dev/null; do sleep 0.01; done
  for a in "$@"; do echo "$a: $(python3 "$PROBE6" "$a" 2 32 100)"; done
  wait "$sniffer"
  grep -v "^ready" "$out" | xargs
  echo "fixed: $(ip -6 neigh show dev cli0 nud permanent | wc -l)" \
    "$(nsenter --net="$PINGTOOL_LAB_FAR" ip -6 neigh show nud permanent | cut -d" " -f1-3)"
  echo "addresses: $(ip -6 -o addr | grep -v " inet6 fe80::[0-9a-f:]*/64 scope link" | tr -s " " |
    cut -d" " -f2,4 | xargs)"
  ip -6 route show table main | sed "s/ proto .*//; s/ metric .*//"
  echo "rate limits: $(cat /proc/sys/net/ipv6/icmp/ratelimit)" \
    "$(nsenter --net="$PINGTOOL_LAB_FAR" cat /proc/sys/net/ipv6/icmp/ratelimit)"'
bench6_map="fd77::2: silence
fd77::10: silence
fd77::11: silence
fd77::12: silence
fd77::13: silence
fd77::14: silence
fd77::20: silence
fd77::10 2 fd77::11 2 fd77::12 2 fd77::13 2 fd77::14 2 fd77::2 2 fd77::20 2
fixed: 7 fd77::1 dev far0
addresses: lo ::1/128 cli0 fd77::1/64
fd77::/64 dev cli0
fe80::/64 dev cli0
rate limits: 0 0"

check_topologies() {  # LABEL
  local who=$1 got
  got=$(in_lab -- 'set -- "$PINGTOOL_LAB_ROUTER" 192.168.1.1 192.168.0.1 192.168.7.1
    '"$arrivals"'
    getent hosts router.lab far.lab | tr -s " " | sort | xargs
    getent hosts nosuch.example || echo "no such name"
    echo "$PINGTOOL_LAB_TOPOLOGY $PINGTOOL_LAB_DNS ${PINGTOOL_LAB_FAR:+far}"')
  [ "$got" = "6
10.7.1.2 far.lab 192.168.7.1 router.lab
no such name
test files far" ] || fail "$who, test topology: the router's addresses, names and variables: $got"

  got=$(in_lab -- "$ipv6")
  [ "$got" = "$ipv6_map" ] ||
    fail "$who, test topology over IPv6: $(diff <(echo "$ipv6_map") <(echo "$got") | grep '^[<>]')"

  got=$(in_lab --topology bench -- 'set -- "$PINGTOOL_LAB_FAR" 10.77.0.10 10.77.0.14 10.77.0.20 10.77.0.30
    '"$arrivals"'
    ip -4 neigh show dev cli0 nud permanent | wc -l
    echo "$PINGTOOL_LAB_TOPOLOGY ${PINGTOOL_LAB_ROUTER:-no router}"')
  [ "$got" = "8
8
bench no router" ] || fail "$who, bench topology: the far host's addresses and fixed neighbours: $got"

  got=$(in_lab --topology bench -- "$bench6")
  [ "$got" = "$bench6_map" ] ||
    fail "$who, bench topology over IPv6:" \
      "$(diff <(echo "$bench6_map") <(echo "$got") | grep '^[<>]')"

  in_lab -- 'exit 3'
  [ $? = 3 ] || fail "$who: the command's exit status does not come back"
}

check_topologies "as $(id -un)"

usage() {  # EXPECTED_TEXT ARGS...: refused with status 2 and the text
  local text=$1 out
  shift
  out=$(bash "$lab" "$@" 2>&1)
  [ $? = 2 ] && grep -q "$text" <<<"$out" || fail "lab/run $*: $out"
}
usage 'no topology "nosuch"; there are: bench test' --topology nosuch true
usage 'the bench topology has no silent name server' --topology bench --dns silent true
usage 'takes files or silent' --dns loud true
usage 'no command to run' --topology bench
grep -q '^Topology "bench":' <<<"$(bash "$lab" --help)" || fail "lab/run --help does not draw the topologies"

if [ "$(id -u)" = 0 ]; then
  # A copy an ordinary user can reach, wherever the checkout lies (under /root, say).
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  mkdir -p "$copy/lab" "$copy/tests/e2e"
  cp -r "$here/../../lab/run" "$here/../../lab/topologies" "$here/../../lab/"*.py "$copy/lab/"
  cp "$0" "$copy/tests/e2e/"
  cp "$tool" "$copy/icmp_lab"
  chmod -R a+rX "$copy"
  setpriv --reuid=65534 --regid=65534 --clear-groups bash "$copy/tests/e2e/lab_test.sh" "$copy/icmp_lab"
  case $? in
    0) ;;
    77) echo "no lab for an ordinary user here (the reason above): the lab is tried as root only" ;;
    *) failed=1 ;;
  esac
fi

[ "$failed" = 0 ] && echo "PASS: the lab as $(id -un)"
exit "$failed"
