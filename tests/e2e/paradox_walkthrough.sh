#!/bin/sh
# A user's walk through a Paradox directory, with the keyboard under Xvfb:
# File > Open Database > Paradox 3.X, the (empty) directory chosen in the
# picker, a keyed table designed in the table design window (New Table, two
# fields, the primary index on the first), the table opened in a record
# window, three records added out of key order to one imported and one
# deleted, then one found with Find and changed. orvane-cli then shows the
# records in key order, and px_judge (pxlib) reads the table and its
# primary index.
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

# File > Open Database > Paradox 3.X on the database's directory.
open_database_directory p

# New Table in the database window: the name, then the design window.
focus_main
keys alt+n
wait_dialog '^Create New Table$' "table name prompt"
typed "Items"; keys Return
wait_closed "$dialog" "the table name prompt"
# Two fields through the Add Field dialog (the design window's Add).
add_field Code Text 5
add_field Name Text 20
# The primary index on Code (the first field, as a Paradox key must be):
# the index dialog (the design window's Add under Indexes), its name, Code
# from the field list (the first in name order), Add (Asc), Primary, Done.
focus_main
keys alt+d
wait_dialog '^Add Index$' "Add Index dialog"
keys alt+i; typed "PrimaryKey"
keys alt+f; keys Down; keys Up
keys alt+a
keys alt+p
keys Return
wait_closed "$dialog" "the Add Index dialog"
shot 3-designed
"$cli" schema -f "Paradox 3.X" "$db/" Items > "$work/schema.txt" 2>&1 || fail "no table Items: $(cat "$work/schema.txt")"
grep -q "^index.PrimaryKey.+Code.*Primary" "$work/schema.txt" || fail "Items is not keyed on Code: $(cat "$work/schema.txt")"
# One record from outside (the record window of an empty table shows no
# value boxes to type into), in the middle of the keys to come.
printf 'Code,Name\nM,Middle\n' > "$work/start.csv"
"$cli" import -f "Paradox 3.X" "$db/" Items "$work/start.csv" > /dev/null || fail "the first record could not be imported"

# The design window closed, as its Add buttons would share their keys with
# the record window's: its frame's close button is clicked. The design
# window (8475 twips, 565 pixels wide) is placed beside the database window
# (285 pixels) and 22 pixels below the workspace's top, under a 24-pixel
# title bar whose close button is 15 pixels from its right end.
import -window root "$work/shot.png"
top="$(workspace_top "$work/shot.png")" || fail "no workspace below the menu bar"
xdotool mousemove --window "$main" $(( 285 + 8475 / 15 - 15 )) $(( top + 22 + 12 )) click 1
settle "the design window's close button clicked"
# The database window again (the first in the Window menu), and Open: the
# record window on the new table.
focus_main
keys alt+w; keys 1
keys alt+o
shot 4-record-window
for pair in "Z:Last" "A:First" "Q:Gone"; do
  code="${pair%%:*}"; name="${pair#*:}"
  keys alt+a; typed "$code"      # Add
  keys Tab; typed "$name"
  keys alt+u
  answer Return                  # "Save New Record?" Yes
  focus_main
done
shot 5-added
# The new record is current: delete it (Q).
keys alt+d
answer Return                    # "Delete Current Record?" Yes
focus_main
shot 6-deleted

# Find (its access key is the File menu's, so it is clicked): the button
# bar is at the record form's top, which is placed beside the database
# window (4275 twips, 285 pixels, at the workspace's left) inside a 4-pixel
# frame under a 24-pixel title bar.
findX=$(( 285 + 4 + (3480 + 1215 / 2) / 15 ))
findY=$(( top + 24 + 260 / 2 / 15 ))
xdotool mousemove --window "$main" "$findX" "$findY" click 1
input_box "[Code] = 'M'" "Find input box"
focus_main
shot 7-found
# The found record is shown, the focus on its first field: its Name changed.
keys Tab
keys ctrl+a; typed "Found"
keys alt+u
answer Return                    # "Commit Changes?" Yes
focus_main
shot 8-changed
exit_program

got="$("$cli" export -f "Paradox 3.X" "$db/" Items | tr -d '\r' | tr '\n' ' ')"
echo "stored: $got"
expected="Code,Name A,First M,Found Z,Last "
[ "$got" = "$expected" ] || fail "expected: $expected"
"$judge" "$db/Items.DB" - 437 "$db/Items.PX" > "$work/judge.txt" || fail "pxlib could not read the table"
grep -q '^pxerror' "$work/judge.txt" && fail "pxlib refused the primary index"
[ "$(grep -c '^record' "$work/judge.txt")" = 3 ] || fail "pxlib does not read 3 records"
echo "a keyed table designed in the window took records out of key order in key order, Find found one, and pxlib reads the table and its index"
