#!/bin/sh
# Starts the built program under Xvfb, finds its main window titled "Orvane",
# checks that it asked to be maximised, then leaves through File > Exit with
# the keyboard and expects the program to end cleanly.
# Usage: main_window.sh PATH-TO-ORVANE
set -eu
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/drive.sh" <<'DRIVE'
#!/bin/sh
set -eu
program="$1"; work="$2"
# A korrib.ini of our own, so the user's settings do not reach the test.
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
"$program" > "$work/out.txt" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 100); do
  window="$(xdotool search --all --pid "$pid" --name '^Orvane$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "orvane ended before showing its window"; cat "$work/out.txt"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled Orvane"; kill "$pid"; exit 1; }
echo "window $window: $(xdotool getwindowname "$window")"
# The window may be found a moment before it states that it is maximised.
maximised=no
for _ in $(seq 1 50); do
  state="$(xprop -id "$window" _NET_WM_STATE 2>/dev/null || true)"
  case "$state" in
    *_NET_WM_STATE_MAXIMIZED_VERT*_NET_WM_STATE_MAXIMIZED_HORZ*|*_NET_WM_STATE_MAXIMIZED_HORZ*_NET_WM_STATE_MAXIMIZED_VERT*)
      maximised=yes; break ;;
  esac
  sleep 0.1
done
echo "$state"
[ "$maximised" = yes ] || { echo "the main window is not maximised"; kill "$pid"; exit 1; }
# File > Exit through the access keys, as a user without a mouse does.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key x
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "orvane did not end after File > Exit"; kill "$pid"; exit 1
fi
wait "$pid" && status=0 || status=$?
cat "$work/out.txt"
[ "$status" -eq 0 ] || { echo "orvane ended with status $status"; exit 1; }
echo "closed cleanly"
DRIVE
chmod +x "$work/drive.sh"
"$(dirname "$0")/with_xvfb.sh" "$work/drive.sh" "$program" "$work"
