#!/usr/bin/env bash
# The window's lines are the same, line for line, whether the engine pings over the raw ICMP
# socket or, without the right to one, over the kernel's ICMP echo socket. Run inside the lab:
#
#   lab/run --tool ICMP_LAB bash tests/e2e/modes.sh MODE_LINES
#
# MODE_LINES (tests/app/mode_lines.cpp) runs the real window over each host, one cycle each, and
# prints the window's lines. It runs
# three times over the same hosts: with the raw-socket right; as an unprivileged user without
# CAP_NET_RAW while the lab's net.ipv4.ping_group_range admits every group (echo socket); and so
# again with the range closed, where both sockets are refused. Round-trip times differ from run to
# run and are masked ("Time~"); everything else must match.
set -euo pipefail

[ "${PINGTOOL_LAB:-}" = "$(readlink /proc/self/ns/net)" ] || { echo "run me through lab/run --tool ICMP_LAB" >&2; exit 2; }
work=$(mktemp -d)
chmod 755 "$work"
# A copy the unprivileged user can reach, wherever the build tree lies (under /root, say).
install -m 755 "$1" "$work/mode_lines"
lines=$work/mode_lines
sender=
cleanup() {
  [ -z "$sender" ] || kill "$sender" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The hosts in the order pinged (see lab/topologies/test.sh): an answering host twice, host unreachable,
# administratively prohibited, a routing loop (time exceeded), a silent host, an unknown name, and
# the answering host again while another program pings it too (below). Then IPv6: the router by
# address, by an IPv6-only name and by its link-local address, a name with both (IPv4 first), the
# host one hop away and the slow one, no route, prohibited, reject route, a routing loop (hop
# limit exceeded), a silent host, and an on-link address nobody answers (its "address unreachable"
# comes after the window's second: a timeout).
hosts=(192.168.7.1 router.lab 10.10.0.5 10.11.0.5 10.66.0.5 10.12.0.5 no-such-host.lab 192.168.7.1
  fd07::1 router6.lab fe80::1%pc0 dual.lab fd07:1::2 fd07:2::2 fd07:10::5 fd07:11::5 fd07:13::5
  fd07:66::5 fd07:12::5 fd07:1::99)

# The process under test as an ordinary user without CAP_NET_RAW: uid and gid 65534 where there are
# such ids (as root); inside a user namespace, where only root is mapped, root without the
# capability in any set.
unprivileged() {
  if [ "$(cat /proc/self/uid_map | awk '{print $3}')" = 4294967295 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all "$@"
  else
    setpriv --inh-caps=-all --bounding-set=-all "$@"
  fi
}

# Another program pinging the same host the whole time: other identifier, other sequence numbers.
"$PINGTOOL_LAB_TOOL" send 192.168.7.1 8 1 44 400 20 &
sender=$!

run() {  # NAME COMMAND...: the lines, times masked, into $work/NAME; the socket kind to stderr
  local name=$1
  shift
  "$@" "$lines" "${hosts[@]}" 2>"$work/$name.kind" |
    sed -E 's/Time[<=][0-9]+ ms/Time~ ms/' >"$work/$name"
  echo "$name: $(cat "$work/$name.kind")"
}

failed=0
lab=$(dirname "$(readlink -f "$0")")/../../lab
bash "$lab/echo-sockets" open
run raw env
run echo unprivileged
grep -qx 'socket: raw' "$work/raw.kind" || { echo "FAIL: the privileged run did not ping raw"; failed=1; }
grep -qx 'socket: echo' "$work/echo.kind" || { echo "FAIL: the unprivileged run did not use the echo socket"; failed=1; }
echo "--- lines (raw socket)"
cat "$work/raw"
if ! diff -u --label raw --label echo "$work/raw" "$work/echo"; then
  echo "FAIL: the lines differ between the raw and the echo socket"
  failed=1
fi

# Both refused: every ping fails with 10013 and the help line; a name that does not resolve fails
# before any socket is opened. Not checked in an unprivileged user namespace, where the echo
# sockets cannot be closed again.
closing=0
bash "$lab/echo-sockets" close || closing=$?
if [ "$closing" = 77 ]; then
  [ "$failed" = 0 ] && echo "PASS: $(wc -l <"$work/raw") lines the same in both modes (both refused: not checked here)"
  exit "$failed"
fi
[ "$closing" = 0 ] || exit 1
run closed unprivileged
expected=$(grep -c . <<<"$(printf '%s\n' "${hosts[@]}" | grep -vx no-such-host.lab)")
denied=$(grep -cx 'Socket Error # 10013 Access denied.' "$work/closed" || true)
help=$(grep -c 'setcap cap_net_raw+ep .*sysctl -w net.ipv4.ping_group_range=' "$work/closed" || true)
if [ "$denied" != "$expected" ] || [ "$help" != "$expected" ] ||
   ! grep -qx 'socket: none' "$work/closed.kind" ||
   ! grep -qx 'Socket Error # 11001 Host not found.' "$work/closed"; then
  echo "FAIL: with both sockets refused, expected $expected refusals with the help line:"
  cat "$work/closed"
  failed=1
fi
[ "$failed" = 0 ] && echo "PASS: $(wc -l <"$work/raw") lines the same in both modes"
exit "$failed"
