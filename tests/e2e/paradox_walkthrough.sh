#!/bin/sh
# A user's walk through a Paradox directory, with the keyboard under Xvfb:
# File > Open Database > Paradox 3.X, the directory chosen in the picker,
# the keyed table opened in a record window, three records added out of key
# order and one deleted, then one found with Find and changed. orvane-cli
# then shows the records in key order, and px_judge (pxlib) reads the table
# and its primary index.
# The table is made keyed beforehand with orvane-cli (create-table, then
# add-index --primary): the design window's New Table checks the name with a
# Yes/No field, which a Paradox 3.x table cannot hold.
# Usage: paradox_walkthrough.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI PATH-TO-PX-JUDGE
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"; judge="$(realpath "$3")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # The picker starts in the program's working directory, $work, whose one
  # visible subdirectory is the database.
  mkdir "$work/shop"
  "$cli" create-table -f "Paradox 3.X" "$work/shop/" Items "Code:Text:5" "Name:Text:20" > /dev/null
  "$cli" add-index -f "Paradox 3.X" --primary "$work/shop/" Items PrimaryKey "+Code" > /dev/null
  printf 'Code,Name\nM,Middle\n' > "$work/start.csv"
  "$cli" import -f "Paradox 3.X" "$work/shop/" Items "$work/start.csv" > /dev/null
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$judge" "$work" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; judge="$4"; work="$5"
export XDG_CONFIG_HOME="$work/.config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/shop"

start_program "$work"

# File > Open Database > Paradox 3.X: the picker shows the working
# directory; Alt+D goes to its directory list, Down highlights the
# database's directory, Enter opens it and Enter again is OK.
keys alt+f; keys o; keys p
wait_window '^Open Database$' > /dev/null || fail "no directory picker"
keys alt+d; keys Down; keys Return
shot 1-picker
keys Return
sleep 1
shot 2-database-window

# Open: the record window on the one table, on its first record.
focus_main
keys alt+o
sleep 1
shot 3-record-window
for pair in "Z:Last" "A:First" "Q:Gone"; do
  code="${pair%%:*}"; name="${pair#*:}"
  keys alt+a; typed "$code"      # Add
  keys Tab; typed "$name"
  keys alt+u
  answer Return                  # "Save New Record?" Yes
  focus_main
done
shot 4-added
# The new record is current: delete it (Q).
keys alt+d
answer Return                    # "Delete Current Record?" Yes
focus_main
shot 5-deleted

# Find (its access key is the File menu's, so it is clicked): the button
# bar is at the record form's top, which is placed beside the database
# window (4275 twips, 285 pixels, at the workspace's left) inside a 4-pixel
# frame under a 24-pixel title bar. The workspace begins at the first row
# of the main window's right margin that has the workspace's colour.
import -window root "$work/shot.png"
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" txt:- | awk 'NR == 2 { print $3 }'; }
empty="$(pixel 1260 990)"
top=""
for y in $(seq 0 60); do
  if [ "$(pixel 1260 "$y")" = "$empty" ]; then top="$y"; break; fi
done
[ -n "$top" ] || fail "no workspace below the menu bar"
findX=$(( 285 + 4 + (3480 + 1215 / 2) / 15 ))
findY=$(( top + 24 + 260 / 2 / 15 ))
xdotool mousemove --window "$main" "$findX" "$findY" click 1
sleep 0.5
box="$(xdotool search --all --onlyvisible --pid "$pid" --name '.' 2>/dev/null | grep -v "^$main\$" | tail -n 1 || true)"
[ -n "$box" ] || fail "no Find input box"
xdotool windowfocus "$box" 2>/dev/null || true
typed "[Code] = 'M'"
keys Return
sleep 0.5
focus_main
shot 6-found
# The found record is shown, the focus on its first field: its Name changed.
keys Tab
keys ctrl+a; typed "Found"
keys alt+u
answer Return                    # "Commit Changes?" Yes
focus_main
shot 7-changed
exit_program

got="$("$cli" export -f "Paradox 3.X" "$db/" Items | tr -d '\r' | tr '\n' ' ')"
echo "stored: $got"
expected="Code,Name A,First M,Found Z,Last "
[ "$got" = "$expected" ] || fail "expected: $expected"
"$judge" "$db/Items.DB" - 437 "$db/Items.PX" > "$work/judge.txt" || fail "pxlib could not read the table"
grep -q '^pxerror' "$work/judge.txt" && fail "pxlib refused the primary index"
[ "$(grep -c '^record' "$work/judge.txt")" = 3 ] || fail "pxlib does not read 3 records"
echo "records added out of key order were stored in key order, Find found one, and pxlib reads the table and its index"
