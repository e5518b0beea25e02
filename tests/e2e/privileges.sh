#!/usr/bin/env bash
# Inside the test lab (lab/run --tool ICMP_LAB), as root: the window as an ordinary user (nobody)
# with the raw-socket right granted to its file as the project grants it (setcap cap_net_raw+ep)
# and the echo sockets closed, with code of the user's own loaded into it through Qt's plugin path
# (the probe style, lab/probe_style.cpp). Checks that
#   - the window pings the router through the socket helper (TTL 128 at the router),
#   - the window's process holds no capability and may gain none, the helper only CAP_NET_RAW,
#   - the loaded code can open neither a raw TCP socket nor a packet socket nor a raw socket of its
#     own, gets nothing but ICMP sockets from the helper, cannot write its own IP header on them,
#     and no forged TCP segment reaches the router,
#   - the helper ends with the window.
#
#   privileges.sh [--installed] [--xvfb] PINGTOOL PROBE_PLUGIN raw|echo
#
# With "echo" the echo sockets are open and the window is granted no right: no helper is started,
# and the window pings all the same. PINGTOOL is copied and granted the right (raw) unless it is
# --installed, where it runs in place with the right its package gave it (raw) or without it
# (echo: no_new_privs keeps the file's capability from being granted). --xvfb runs the window on a
# private X display instead of Qt's offscreen platform.
set -euo pipefail
[ "${PINGTOOL_LAB:-}" = "$(readlink /proc/self/ns/net)" ] || { echo "run me through lab/run --tool ICMP_LAB" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root (setcap, and the window as nobody)"; exit 77; }
command -v setcap >/dev/null || { echo "needs setcap (libcap2-bin)"; exit 77; }
installed=false xvfb=false
while [ $# -gt 0 ]; do
  case "$1" in
    --installed) installed=true ;;
    --xvfb) xvfb=true ;;
    *) break ;;
  esac
  shift
done
[ $# = 3 ] || { echo "usage: $0 [--installed] [--xvfb] PINGTOOL PROBE_PLUGIN raw|echo" >&2; exit 2; }
pingtool=$1 plugin=$2 mode=$3
tool="$PINGTOOL_LAB_TOOL"
lab=$(dirname "$(readlink -f "$0")")/../../lab

work=$(mktemp -d)
window="" xserver=""
cleanup() {
  [ -n "$window" ] && kill -KILL "$window" 2>/dev/null || true
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null || true
  umount "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A file's capabilities count only on a mount without nosuid, and /tmp often is one: a tmpfs of
# the test's own, in the lab's mount namespace (it goes with the lab).
mount -t tmpfs -o mode=755 privileges "$work" 2>/dev/null || true
if findmnt -no OPTIONS -T "$work" | tr ',' '\n' | grep -qx nosuid; then
  echo "no place without nosuid for the program's capability"
  exit 77
fi
chmod 755 "$work"
mkdir -p "$work/plugins/styles" "$work/home"
cp "$plugin" "$work/plugins/styles/"
chown 65534:65534 "$work/home"
program="$pingtool"
if ! $installed; then
  program="$work/pingtool"
  cp "$pingtool" "$program"
fi
nonewprivs=()
case "$mode" in
  raw)
    bash "$lab/echo-sockets" close
    $installed || setcap cap_net_raw+ep "$program"
    [ "$(getcap "$program")" = "$program cap_net_raw=ep" ] || { echo "FAIL: $(getcap "$program")" >&2; exit 1; }
    ;;
  echo)
    bash "$lab/echo-sockets" open
    nonewprivs=(--no-new-privs)
    ;;
  *) echo "usage: $0 [--installed] [--xvfb] PINGTOOL PROBE_PLUGIN raw|echo" >&2; exit 2 ;;
esac
platform=(QT_QPA_PLATFORM=offscreen)
if $xvfb; then
  Xvfb :72 -screen 0 800x600x24 -ac -nolisten tcp >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X72 ] && break; sleep 0.1; done
  platform=(QT_QPA_PLATFORM=xcb DISPLAY=:72)
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
# A line of /proc/PID/status.
field() { awk -v name="$2:" '$1 == name {print $2}' "/proc/$1/status"; }
# Waits until FILE has a line matching PATTERN (at most 5 s).
await() {
  for _ in $(seq 50); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "nothing like '$2' in $1: $(cat "$1" 2>/dev/null)"
}

nsenter --net="$PINGTOOL_LAB_ROUTER" "$tool" sniff 2 8000 >"$work/pings" &
pings=$!
nsenter --net="$PINGTOOL_LAB_ROUTER" "$tool" sniff-tcp 6000 >"$work/tcp" &
tcp=$!
await "$work/pings" ready
await "$work/tcp" ready

setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "${nonewprivs[@]}" \
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/home" "${platform[@]}" \
  QT_PLUGIN_PATH="$work/plugins" QT_STYLE_OVERRIDE=probe PINGTOOL_PROBE_REPORT="$work/home/report" \
  "$program" >"$work/window.log" 2>&1 &
window=$!
await "$work/home/report" capabilities

# While it pings: the window gave up every capability for good; the helper is its only child.
[ "$(field "$window" CapPrm)" = 0000000000000000 ] || fail "window CapPrm $(field "$window" CapPrm)"
[ "$(field "$window" CapEff)" = 0000000000000000 ] || fail "window CapEff $(field "$window" CapEff)"
[ "$(field "$window" NoNewPrivs)" = 1 ] || fail "window may gain privileges"
[ "$(field "$window" Seccomp)" = 2 ] || fail "window has no socket filter"
helper=$(cat "/proc/$window/task/"*/children | tr ' ' '\n' | grep . || true)
if [ "$mode" = raw ]; then
  [ "$(echo "$helper" | wc -w)" = 1 ] || fail "helpers: '$helper'"
  [ "$(field "$helper" CapEff)" = 0000000000002000 ] || fail "helper CapEff $(field "$helper" CapEff)"
  [ "$(field "$helper" CapPrm)" = 0000000000002000 ] || fail "helper CapPrm $(field "$helper" CapPrm)"
else
  [ -z "$helper" ] || fail "a helper without the right: $helper"
fi

wait "$pings"
wait "$tcp"
echo "--- at the router"; cat "$work/pings" "$work/tcp"
echo "--- what the loaded code got"; cat "$work/home/report"
[ "$(grep -c ' 128 64$' "$work/pings")" = 2 ] || fail "the window's pings did not arrive"
! grep -q '^tcp ' "$work/tcp" || fail "a TCP segment reached the router"

expect() { grep -qx "$1" "$work/home/report" || fail "expected '$1'"; }
expect "capabilities 0000000000000000 0000000000000000"
expect "raw-tcp EPERM"
expect "packet EPERM"
expect "raw-icmp EPERM"
if [ "$mode" = raw ]; then
  expect "helper found"
  expect "helper-tcp EPERM"
  expect "helper-icmp granted"
  expect "hdrincl EPERM"
else
  expect "helper none"
fi

kill -TERM "$window"
for _ in $(seq 50); do kill -0 "$window" 2>/dev/null || break; sleep 0.1; done
window=""
# Gone, or a zombie that its new parent has not reaped yet.
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
if [ -n "$helper" ]; then
  for _ in $(seq 20); do ended "$helper" && break; sleep 0.1; done
  ended "$helper" || fail "the helper outlived the window"
fi
echo "OK: the window ($mode socket) pinged as nobody without any capability; loaded code got no raw socket but ICMP ones without their own headers"
