#!/bin/sh
# A user's walk through a dBase III directory, with the keyboard under Xvfb:
# File > Open Database > dBase III, the directory chosen in the picker, the
# table's design opened and a Text field added, then the table opened in a
# record window, browsed with the navigator and one record changed and
# updated. orvane-cli and python3-dbfread then judge what the files hold.
# The table is a dBase III file with a memo file, written by another
# program (from tests/data/dbase).
# Usage: xbase_walkthrough.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI TEST-DATA-DIR
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"; data="$3"
  sample="$data/dbase"
  [ -f "$sample/dBaseIII.dbf" ] && [ -f "$sample/dBaseIII.dbt" ] || { echo "FAIL: no sample dBase III table in $sample"; exit 1; }
  /usr/bin/python3 -c 'import dbfread' 2>/dev/null || { echo "SKIP: python3-dbfread is not installed"; exit 77; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # The picker starts in the program's working directory, $work, whose one
  # visible subdirectory is the database.
  mkdir "$work/people"
  cp "$sample/dBaseIII.dbf" "$work/people/heroes.dbf"
  cp "$sample/dBaseIII.dbt" "$work/people/heroes.dbt"
  chmod u+w "$work/people/heroes.dbf" "$work/people/heroes.dbt"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"
export XDG_CONFIG_HOME="$work/.config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/people"
dbf_dump() {
  /usr/bin/python3 - "$db/heroes.dbf" <<'PY'
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding="cp1252", char_decode_errors="surrogateescape"):
    print("%s|%s|%s|%d" % (r["NAME"], r.get("CITY", "-"), r["BIRTHDAY"], len(r["BIO"] or "")))
PY
}
dbf_dump > "$work/before.txt"
memo_before="$(md5sum < "$db/heroes.dbt")"

start_program "$work"

# File > Open Database > dBase III on the database's directory.
open_database_directory s

# Design (the default button) on the one table, then Add a Text field.
focus_main
keys alt+d
shot 3-design
keys alt+a
wait_dialog '^Add Field$' "Add Field dialog"
keys alt+n; typed "CITY"
keys alt+t; typed "Text"
keys alt+s; typed "30"
shot 4-add-field
keys Return
wait_closed "$dialog" "the Add Field dialog"
"$cli" schema -f "dBase III" "$db" heroes > "$work/schema.txt" || fail "orvane-cli schema failed"
grep -q "^field	CITY	Text	30	0\$" "$work/schema.txt" || fail "CITY was not added: $(cat "$work/schema.txt")"

# Back to the database window (Window > 1), Open: the record window, on
# the first record with the focus on its first field.
focus_main
keys alt+w; keys 1
keys alt+o
shot 5-record-window
# The navigator's buttons come just before the first field in the tab
# order (First, Previous, Next, Last): Shift+Tab twice is Next.
keys shift+Tab shift+Tab
keys space
shot 6-second-record
# Tab past Last to the first field again, and change this record.
keys Tab Tab
keys ctrl+a; typed "Rocket"
for _ in 1 2 3 4 5 6; do keys Tab; done
typed "Halfworld"
keys alt+u
shot 7-commit-question
answer Return                    # "Commit Changes?" Yes
focus_main
shot 8-updated
exit_program

# The judges: the CLI's export and python3-dbfread, and the memo file that
# must not have been touched.
"$cli" export -f "dBase III" "$db" heroes > "$work/export.csv" || fail "orvane-cli export failed"
grep -q '^Rocket,1976-06-01,0,' "$work/export.csv" || fail "the CLI does not see the changed name"
dbf_dump > "$work/after.txt"
sed -e 's/^\([^|]*\)|-|/\1||/' \
    -e 's/^Rocket Raccoon||/Rocket|Halfworld|/' "$work/before.txt" > "$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/after.txt"; then fail "python3-dbfread reads other records"; fi
[ "$(md5sum < "$db/heroes.dbt")" = "$memo_before" ] || fail "the memo file changed"
echo "the field was added and the record changed, as other programs read them"
