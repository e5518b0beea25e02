#!/usr/bin/env bash
# Inside the test lab (lab/run --tool ICMP_LAB): starts the installed window as an ordinary user on a
# private X display, presses Ping, and checks at the router that its echo requests arrive, with
# the time-to-live of 128 that only the program's own socket sets.
#
#   window-pings.sh raw    with the capability the package grants (the lab's echo sockets closed)
#   window-pings.sh echo   without it, where the lab's net.ipv4.ping_group_range admits everyone
set -euo pipefail
[ "${PINGTOOL_LAB:-}" = "$(readlink /proc/self/ns/net)" ] || { echo "run me through lab/run --tool ICMP_LAB" >&2; exit 2; }
tool="$PINGTOOL_LAB_TOOL"
lab=$(dirname "$(readlink -f "$0")")/../../lab
mode=${1:-raw}
case "$mode" in
  raw)
    bash "$lab/echo-sockets" close
    drop=()
    ;;
  echo)
    bash "$lab/echo-sockets" open
    drop=(--no-new-privs)  # the file's capability is not granted
    ;;
  *) echo "usage: $0 raw|echo" >&2; exit 2 ;;
esac

display=:71
Xvfb "$display" -screen 0 800x600x24 -ac -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
runtime=$(mktemp -d)
chown 65534:65534 "$runtime"
cleanup() { kill "${window:-}" "$xvfb" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
sleep 1

nsenter --net="$PINGTOOL_LAB_ROUTER" "$tool" sniff 2 8000 >"$runtime/seen" &
sniffer=$!
sleep 0.5
DISPLAY=$display setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "${drop[@]}" \
  env HOME="$runtime" XDG_RUNTIME_DIR="$runtime" /usr/bin/pingtool &
window=$!
sleep 2
# The window's own capabilities: cap_net_raw (bit 13) exactly when the raw socket is the way.
effective=$(awk '/^CapEff/ {print $2}' "/proc/$window/status")
case "$mode" in
  raw) [ "$((0x$effective))" = $((1 << 13)) ] || { echo "FAIL: capabilities $effective" >&2; exit 1; } ;;
  echo) [ "$((0x$effective))" = 0 ] || { echo "FAIL: capabilities $effective" >&2; exit 1; } ;;
esac
# No window manager: the 366 x 438 window sits centred at (217, 81); its button at (537, 101).
DISPLAY=$display xdotool mousemove 537 101 click 1
wait "$sniffer"
cat "$runtime/seen"
[ "$(grep -c ' 128 64$' "$runtime/seen")" = 2 ] || { echo "FAIL: the window's pings did not arrive" >&2; exit 1; }
echo "OK: the installed window, run as nobody ($mode socket), pinged 192.168.1.1 with TTL 128"
