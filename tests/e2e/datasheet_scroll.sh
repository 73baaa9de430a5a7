#!/bin/sh
# The datasheet as a new user meets it on a table of 1,000,000 records:
# started as orvane FILE --table NAME, the grid shows the first records at
# once; Ctrl+End goes to the end (the new record's row), Up to the last
# record, and a value typed there is stored in record 1,000,000, which shows
# that the grid reached it. The stored table is read back with the sqlite3
# shell. Usage: datasheet_scroll.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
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
sleep 1
shot datasheet-opened
# The count runs in the background; until it is known Ctrl+End reaches the
# rows read so far. Pressed again while it may still run (a sanitizer build
# counts more slowly), the last press lands on the end.
for pause in 3 5 7; do
  sleep "$pause"
  keys ctrl+End
done
shot datasheet-end
keys Up Home
typed "Last of a million"
keys Return
shot datasheet-last-edited
exit_program

last="$(sqlite3 "$db" "SELECT Name FROM People ORDER BY rowid DESC LIMIT 1;")"
[ "$last" = "Last of a million" ] || fail "the last record holds '$last', not the value typed at the end of the grid"
first="$(sqlite3 "$db" "SELECT Name FROM People ORDER BY rowid LIMIT 1;")"
[ "$first" = "Name1" ] || fail "the first record changed: '$first'"
count="$(sqlite3 "$db" "SELECT count(*) FROM People;")"
[ "$count" = 1000000 ] || fail "the table holds $count records"
echo "datasheet reached record 1,000,000 and stored the value typed there"
