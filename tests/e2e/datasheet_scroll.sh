#!/bin/sh
# The datasheet as a new user meets it on a table of 1,000,000 records:
# started as orvane FILE --table NAME, the grid shows the first records at
# once; Ctrl+End goes to the end (the new record's row), Up to the last
# record, and a value typed there is stored in record 1,000,000, which shows
# that the grid reached it. Then a record is added in the new record's row,
# the first one deleted, the records filtered with a condition and sorted by
# a column through its index (a value typed into the first and the last of
# that order). Cells are read back through the clipboard (Ctrl+C), the
# stored table with the sqlite3 shell. Buttons and headings without a
# keyboard way of their own are clicked where the window's layout puts them,
# from its title bar found in a screenshot.
# Usage: datasheet_scroll.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  db="$work/many.mdb"
  "$cli" create "$db"
  "$cli" create-table "$db" People Name:Text:40 Age:Integer
  # A million records at once through SQLite itself: the table is the
  # program's, the filling is only the fixture's.
  sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
                 INSERT INTO People (Name, Age) SELECT 'Name' || i, i % 100 FROM n;"
  "$cli" add-index "$db" People ByAge Age
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; work="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/many.mdb"

start_program "$work" "$db" --table People
shot datasheet-opened
# The count runs in the background; until it is known Ctrl+End reaches the
# rows read so far. Pressed again until the row above the end is the last
# record (a sanitizer build on a loaded machine counts slowly: five minutes
# are given).
at_last_record() { keys ctrl+End Up Home; [ "$(copied)" = "Name$1" ]; }
at_end() {
  keep_deadline="$deadline"; deadline=300
  wait_for "$1: Ctrl+End to reach the last record, Name$2" at_last_record "$2" || fail "$1: Ctrl+End did not reach Name$2"
  deadline="$keep_deadline"
}
at_end "the end of the grid" 1000000
shot datasheet-end
typed "Last of a million"
keys Return
shot datasheet-last-edited

grab() { import -window root "$work/now.png"; }
pixel() { convert "$work/now.png" -crop "1x1+$1+$2" txt:- | awk -F'[(),: ]+' 'NR == 2 { print $3, $4, $5 }'; }
# The datasheet's top left corner: the first row of the workspace whose
# pixels are the active title bar's blue, at the window's left.
grab
left=0; top=""
for y in $(seq 0 80); do
  set -- $(pixel 100 "$y")
  if [ "$3" -gt $(( $1 + 60 )) ]; then top="$y"; break; fi
done
[ -n "$top" ] || fail "no datasheet title bar in the screenshot"
# Offsets in the window as laid out (DejaVu Sans, Fusion frame): the first
# record's Name cell, the Age heading, the Delete Record button.
click() { xdotool mousemove "$(( left + $1 ))" "$(( top + $2 ))" click 1; settle "a click at $1 $2 in the datasheet"; }
first_cell() { click 80 86; }

expect_cell "the last record" "Last of a million"
keys ctrl+End Home
typed "Added at the end"
keys Return
shot datasheet-added

# The first record, deleted with Delete Record and the question answered
# Yes. (Ctrl+Home moves the current cell alone; a move without Ctrl selects.)
keys ctrl+Home Down Up
expect_cell "the first record" "Name1"
click 395 346
answer Return
focus_main
first_cell
expect_cell "the first record after the delete" "Name2"
shot datasheet-deleted

# A filter: the records whose Age is 42, in their order.
keys alt+i
typed "Age = 42"
keys Return
first_cell
shot datasheet-filtered
expect_cell "the first record of the filter" "Name42"
typed "Filtered first"
keys Return
keys alt+a

# Sorted by Age through its index: the added record (no Age) first, and
# at the end the last record whose Age is 99.
click 182 69
first_cell
expect_cell "the first record by Age" "Added at the end"
typed "Sorted first"
keys Return
# The count of Show All may still run (a sanitizer build counts slowly):
# Ctrl+End is pressed again until it reaches the end.
at_end "the last record by Age" 999999
expect_cell "the last record by Age" "Name999999"
typed "Sorted last"
keys Return
shot datasheet-sorted-end
exit_program

value() { sqlite3 "$db" "$1"; }
[ "$(value "SELECT Name FROM People WHERE rowid = 1000000;")" = "Last of a million" ] ||
  fail "record 1,000,000 does not hold the value typed at the end of the grid"
[ "$(value "SELECT count(*) FROM People WHERE rowid = 1;")" = 0 ] || fail "the first record was not deleted"
[ "$(value "SELECT Name FROM People WHERE rowid = 42;")" = "Filtered first" ] ||
  fail "the filter's first record (Age 42) does not hold the value typed there"
[ "$(value "SELECT Name FROM People WHERE Age IS NULL;")" = "Sorted first" ] ||
  fail "the record added without an Age, first by Age, does not hold the value typed there"
[ "$(value "SELECT Name FROM People WHERE rowid = 999999;")" = "Sorted last" ] ||
  fail "the last record by Age does not hold the value typed there"
[ "$(value "SELECT Name FROM People WHERE rowid = 2;")" = "Name2" ] || fail "the second record changed"
count="$(value "SELECT count(*) FROM People;")"
[ "$count" = 1000000 ] || fail "the table holds $count records, not 1,000,000 after one added and one deleted"
echo "datasheet reached record 1,000,000, added, deleted, filtered and sorted, and stored the values typed"
