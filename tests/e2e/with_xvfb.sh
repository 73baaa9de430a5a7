#!/usr/bin/env bash
# Runs a command on a display of its own: an Xvfb server that picks a free
# display number itself (-displayfd) and says it once it takes connections.
# Unlike xvfb-run -a, tests started side by side can never pick the same
# number. The screen is 1280x1024 unless E2E_SCREEN says another size
# (WIDTHxHEIGHT). The server's process id is in E2E_XSERVER_PID.
# Usage: with_xvfb.sh COMMAND [ARGUMENTS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with_xvfb.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }

state="$(mktemp -d)"
mkfifo "$state/display"
Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp -noreset 3>"$state/display" \
  >"$state/xvfb.log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

# The number arrives when the server is ready; nothing arrives if it fails.
number=""
read -r -t 30 number <"$state/display" || true
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$state/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
# The walk-throughs watch the server to tell when it has drawn what it was sent.
export E2E_XSERVER_PID="$server"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
