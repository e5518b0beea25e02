#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with Qt's X11 platform, for the tests that press
# real keys with xdotool. Exits 77 (skipped) where Xvfb or xdotool is missing.
#
#   tests/app/on_xvfb.sh COMMAND [ARG...]
set -euo pipefail
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install xvfb xdotool)" >&2; exit 77; }
done
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true' EXIT
# The first free display from :90 on; Xvfb tells its number on the descriptor given to -displayfd.
exec {fd}< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb <&"$fd"
read -r display <&"$fd" || true
[ -n "${display:-}" ] || { echo "Xvfb did not start" >&2; exit 1; }
# In the sanitizer lane: ASan's strict string checks take libxkbcommon-x11's strndup of a name that
# is not NUL-terminated within its length (correct for strndup) for an overflow.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
