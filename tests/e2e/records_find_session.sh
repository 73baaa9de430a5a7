#!/bin/sh
# A new user's Find in the record window: a database made with orvane-cli is
# opened on the command line, the People table is opened with the database
# window's Open, and the Find button is clicked with the mouse (its access
# key Alt+F is the File menu's). A Find that matches moves to the found
# record, one that matches nothing stays where the window was; each is
# judged by an edit of the record shown, read back with orvane-cli export.
# Usage: records_find_session.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"
  work="$(mktemp -d)"
  # E2E_KEEP=1 keeps the scratch directory with the session's screenshots.
  [ -n "${E2E_KEEP:-}" ] && echo "scratch directory: $work" || trap 'rm -rf "$work"' EXIT
  db="$work/people.mdb"
  "$cli" create "$db"
  "$cli" create-table "$db" People Name:Text:50 City:Text:30 "Age:Long Integer"
  printf 'Name,City,Age\r\nAnn,London,31\r\nBob,Paris,42\r\nCy,Rome,27\r\n' > "$work/people.csv"
  "$cli" import "$db" People "$work/people.csv"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" "$db" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"; db="$5"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
. "$(dirname "$0")/walk_drive.sh"
# Anything the session makes by mistake lands in the scratch directory.
cd "$work"
"$program" "$db" > "$work/out.txt" 2>&1 &
pid=$!
fail() {
  echo "$1"
  import -window root "$work/failed.png" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  cat "$work/out.txt"
  exit 1
}
# waitfor WHAT COMMAND...: retry COMMAND until it succeeds or the deadline.
waitfor() { waited="$1"; wait_for "$@" || fail "timed out waiting for $waited"; }
visible() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true; }
mainShown() {
  window="$(xdotool search --onlyvisible --pid "$pid" --name '^Orvane' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ]
}
# A box (message or input box) is a top-level window besides the main one.
boxShown() {
  box="$(visible | grep -vx "$window" | head -n 1 || true)"
  [ -n "$box" ]
}
noBox() { ! boxShown; }
# shot takes a screenshot; pixel X Y tells a pixel's colour in the last one.
shot() { import -window root "$work/shot.png"; }
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" txt:- | awk 'NR == 2 { print $3 }'; }
# Under Xvfb no window manager gives the focus back after a box closes.
refocus() { focus_window "$window"; }
# Answer the box that an action opens with its default button.
answer() {
  waitfor "$1" boxShown
  focus_window "$box"
  keys Return
  waitfor "$1 to close" noBox
  refocus
}

waitfor "the main window" mainShown
# No window manager maximises it: give the window room for both children.
xdotool windowmove --sync "$window" 0 0
xdotool windowsize --sync "$window" 1200 900
resized() { shot; [ "$(pixel 1190 890)" != "$(pixel 1270 1010)" ]; }
waitfor "the main window at its new size" resized
refocus

# Where the record window lands: the workspace starts below the menu bar,
# which is found as the first row in the frame's right margin that has the
# workspace's colour. The database window fills its designed 4275 twips
# (285 pixels) at the workspace's left, and the record window is placed
# beside it, its form inside a Fusion sub-window frame of 4 pixels at the
# side and a 24-pixel title bar (the 420-twip frame with the bottom edge).
empty="$(pixel 1190 890)"
top=""
for y in $(seq 0 60); do
  if [ "$(pixel 1190 "$y")" = "$empty" ]; then top="$y"; break; fi
done
[ -n "$top" ] || fail "no workspace below the menu bar"
formLeft=$(( 285 + 4 ))
formTop=$(( top + 24 ))
recordShown() { shot; [ "$(pixel $(( formLeft + 30 )) $(( top + 10 )))" != "$empty" ]; }

keys alt+o                       # Open: the record window, focus on NAME
waitfor "the record window" recordShown
# The Find button: 3480 twips from the form's left, 1215 wide, in the
# 260-twip button bar at the form's top; 15 twips make one pixel.
findX=$(( formLeft + (3480 + 1215 / 2) / 15 ))
findY=$(( formTop + 260 / 2 / 15 ))
import -window root "$work/record-window.png"

find() {
  xdotool mousemove --window "$window" "$findX" "$findY" click 1
  waitfor "the Find input box" boxShown
  focus_window "$box"
  typed "$1"
  keys Return
  waitfor "the Find input box to close" noBox
  refocus
}

find "[City] = 'Paris'"          # Bob is shown, focus on NAME
import -window root "$work/found.png"
keys Tab Tab                     # CITY, then AGE
keys ctrl+a; typed "43"
keys alt+u; answer "Commit Changes?"
find "[City] = 'Oslo'"           # no match: Bob stays, focus on NAME
import -window root "$work/not-found.png"
boxShown && fail "a box after a Find that matched nothing"
keys ctrl+a; typed "Bobby"
keys alt+u; answer "Commit Changes?"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

got="$("$cli" export "$db" People | tr -d '\r' | tr '\n' ' ')"
echo "stored: $got"
expected="Name,City,Age Ann,London,31 Bobby,Paris,43 Cy,Rome,27 "
if [ "$got" != "$expected" ]; then
  echo "expected: $expected"; cat "$work/out.txt"; exit 1
fi
echo "Find moved to the matching record and stayed put when nothing matched"
