#!/bin/sh
# A user's walk through a FoxPro 2 directory whose table has a structural
# .cdx (two tags, written by another program; from tests/data/dbase), with
# the keyboard under Xvfb: File > Open Database > FoxPro 2.5, the directory
# chosen in the picker, the table opened in a record window, the first
# record's name changed and a new record added. Perl's XBase::Index then
# reads every tag of the .cdx, which must hold each record's key once, in
# order, with its record number, as computed from the records that
# python3-dbfread reads.
# Usage: foxpro_cdx_walkthrough.sh PATH-TO-ORVANE TEST-DATA-DIR
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; data="$2"
  sample="$data/dbase"
  [ -f "$sample/people.dbf" ] && [ -f "$sample/people.CDX" ] || { echo "FAIL: no sample FoxPro table in $sample"; exit 1; }
  /usr/bin/python3 -c 'import dbfread' 2>/dev/null || { echo "SKIP: python3-dbfread is not installed"; exit 77; }
  perl -MXBase::Index -e 1 2>/dev/null || { echo "SKIP: Perl's XBase::Index is not installed"; exit 77; }
  judges="$(realpath "$(dirname "$0")/../xbase/judges")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # The picker starts in the program's working directory, $work, whose one
  # visible subdirectory is the database.
  mkdir "$work/staff"
  cp "$sample/people.dbf" "$sample/people.CDX" "$work/staff/"
  chmod u+w "$work/staff/people.dbf" "$work/staff/people.CDX"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$work" "$judges" || status=$?
  exit "$status"
fi

program="$2"; work="$3"; judges="$4"
export XDG_CONFIG_HOME="$work/.config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/staff"

start_program "$work"

# File > Open Database > FoxPro 2.5 on the database's directory.
open_database_directory o

# Open: the record window on the first record, the focus on ID; Tab to NAME.
focus_main
keys alt+o
shot 3-record-window
keys Tab
keys ctrl+a; typed "Whitaker"
keys alt+u
shot 4-commit-question
answer Return                    # "Commit Changes?" Yes
focus_main
keys alt+a; typed "0777"         # Add: ID, NAME, PAYMENT
keys Tab; typed "Zed"
keys Tab; typed "42.5"
keys alt+u
answer Return                    # "Save New Record?" Yes
focus_main
shot 5-added
exit_program

# Every tag as Perl's XBase::Index reads it, against the keys of the records.
for tag in K_ID:ID K_NAME:NAME; do
  name="${tag%%:*}"; field="${tag#*:}"
  perl "$judges/index_dump.pl" "$db/people.CDX" "$name" C > "$work/$name.judged" ||
    fail "XBase::Index cannot read the tag $name: $(cat "$work/$name.judged")"
  /usr/bin/python3 - "$db/people.dbf" "$field" > "$work/$name.expected" <<'PY' || fail "python3-dbfread cannot read the table"
import sys, dbfread
table = dbfread.DBF(sys.argv[1], encoding="cp1252", raw=True)
keys = sorted((r[sys.argv[2]].rstrip(b" "), n) for n, r in enumerate(table, 1))
for key, n in keys:
    print("K %s %d" % (key.hex(), n))
PY
  diff -u "$work/$name.expected" "$work/$name.judged" || fail "the tag $name does not match the records"
done
grep -q "^K $(printf 'Whitaker' | od -An -tx1 | tr -d ' \n') 1\$" "$work/K_NAME.judged" || fail "K_NAME lacks the changed name"
grep -q "^K $(printf 'Zed' | od -An -tx1 | tr -d ' \n') 106\$" "$work/K_NAME.judged" || fail "K_NAME lacks the new record"
echo "the record was changed and one added; every tag of the .cdx holds their keys"
