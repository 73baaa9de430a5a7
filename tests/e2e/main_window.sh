#!/bin/sh
# Starts the built program under Xvfb, finds its main window titled "Orvane",
# checks that it asked to be maximised, then leaves through File > Exit with
# the keyboard and expects the program to end cleanly.
# Usage: main_window.sh PATH-TO-ORVANE
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$work" || status=$?
  exit "$status"
fi

program="$2"; work="$3"
# A korrib.ini of our own, so the user's settings do not reach the test.
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
. "$(dirname "$0")/walk_drive.sh"

"$program" > "$work/out.txt" 2>&1 &
pid=$!
main="$(wait_window '^Orvane$')" || fail "no window titled Orvane"
echo "window $main: $(xdotool getwindowname "$main")"
# The window may be found a moment before it states that it is maximised.
maximised() {
  state="$(xprop -id "$main" _NET_WM_STATE 2>/dev/null || true)"
  case "$state" in
    *_NET_WM_STATE_MAXIMIZED_VERT*_NET_WM_STATE_MAXIMIZED_HORZ*|*_NET_WM_STATE_MAXIMIZED_HORZ*_NET_WM_STATE_MAXIMIZED_VERT*) ;;
    *) return 1 ;;
  esac
}
maximised_in_time=yes
wait_for "the main window to state that it is maximised" maximised || maximised_in_time=no
echo "$state"
[ "$maximised_in_time" = yes ] || fail "the main window is not maximised"
# File > Exit through the access keys, as a user without a mouse does.
focus_main
keys alt+f
xdotool key x
wait_exit "File > Exit"
cat "$work/out.txt"
echo "closed cleanly"
