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

  got=$(in_lab --topology bench -- 'set -- "$PINGTOOL_LAB_FAR" 10.77.0.10 10.77.0.14 10.77.0.20 10.77.0.30
    '"$arrivals"'
    ip neigh show dev cli0 nud permanent | wc -l
    echo "$PINGTOOL_LAB_TOPOLOGY ${PINGTOOL_LAB_ROUTER:-no router}"')
  [ "$got" = "8
8
bench no router" ] || fail "$who, bench topology: the far host's addresses and fixed neighbours: $got"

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
  cp -r "$here/../../lab/run" "$here/../../lab/topologies" "$copy/lab/"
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
