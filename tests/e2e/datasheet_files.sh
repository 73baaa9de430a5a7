#!/bin/sh
# The datasheet on files of other programs, as a new user opens them with
# orvane FILE --table NAME: a dBase III table with its memo file (a value
# changed in a cell and a record added in the last row, read back with
# orvane-cli and, where it is installed, python3-dbfread), and an Access
# file, which is read-only: the grid shows its records, says so in its
# caption (kept in the screenshot), and a value typed there changes nothing,
# with no message box, and leaves the file as it was. Cells are read back
# through the clipboard (Ctrl+C). The files come from tests/data.
# Usage: datasheet_files.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI TEST-DATA-DIR
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"; data="$3"
  for f in dbase/dBaseIII.dbf dbase/dBaseIII.dbt access/testV1997.mdb; do
    [ -f "$data/$f" ] || { echo "FAIL: no sample file $data/$f"; exit 1; }
  done
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/shop"
  cp "$data/dbase/dBaseIII.dbf" "$work/shop/heroes.dbf"
  cp "$data/dbase/dBaseIII.dbt" "$work/shop/heroes.dbt"
  cp "$data/access/testV1997.mdb" "$work/shop97.mdb"
  chmod u+w "$work/shop/"* "$work/shop97.mdb"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"

# dBase: the first record's MONEY (the fifth column) typed over, and a
# record added with its NAME.
# The number of records, the first one's MONEY and the last one's NAME, as
# python3-dbfread reads them.
dbf_summary() {
  /usr/bin/python3 -c 'import sys, dbfread
t = list(dbfread.DBF(sys.argv[1]))
print(len(t), t[0]["MONEY"], t[-1]["NAME"])' "$work/shop/heroes.dbf"
}
records_before=""
if /usr/bin/python3 -c 'import dbfread' 2>/dev/null; then records_before="$(dbf_summary | cut -d' ' -f1)"; fi
start_program "$work" "$work/shop/heroes.dbf" --table heroes
shot dbase-opened
expect_cell "the first NAME" "Groot"
keys Right Right Right Right
typed "12.5"
keys Return
expect_cell "the MONEY typed" "12.5"
keys ctrl+End Home
typed "Rocket"
keys Return
shot dbase-added
exit_program
found() { "$cli" find -f "dBase III" --no-header "$work/shop" heroes "$1" || fail "orvane-cli cannot read the table"; }
found "NAME = 'Groot' And MONEY = 12.5" | grep -q '^Groot,' || fail "the first record does not hold the MONEY typed"
[ "$(found "NAME = 'Rocket'" | cut -d, -f1)" = Rocket ] || fail "no record Rocket was added"
if [ -n "$records_before" ]; then
  judged="$(dbf_summary)"
  [ "$judged" = "$(( records_before + 1 )) 12.5 Rocket" ] || fail "dbfread reads the table as '$judged'"
fi

# Access: read-only before anything is typed.
before="$(md5sum < "$work/shop97.mdb")"
start_program "$work" "$work/shop97.mdb" --table Table1
shot access-opened-read-only
expect_cell "the first record's A" "a"
keys Down
expect_cell "the second record's A" "abcdefg"
typed "changed"
keys Return
if message_box_shown; then fail "typing into a read-only datasheet showed a message box"; fi
expect_cell "the second record's A after typing" "abcdefg"
exit_program
[ "$(md5sum < "$work/shop97.mdb")" = "$before" ] || fail "the read-only Access file changed"
echo "the datasheet changed and added dBase records and showed the Access file read-only"
