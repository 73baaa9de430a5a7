#!/bin/sh
# A user's walk through an Access file written by the Jet engine, with the
# keyboard under Xvfb: File > Open Database > Access with the path typed in
# the file dialog, the table's design, the table opened in a record window
# and browsed, an edit tried (the file is read-only: the window offers no
# change, no box appears and the file stays as it was), then File > Compact Database into a new
# file, that file opened and a record changed there. orvane-cli and the
# sqlite3 shell then judge what the copy holds.
# The Access file comes from tests/data/access.
# Usage: jet_walkthrough.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI TEST-DATA-DIR
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"; data="$3"
  sample="$data/access/testV1997.mdb"
  [ -f "$sample" ] || { echo "FAIL: no sample Access file $sample"; exit 1; }
  command -v sqlite3 > /dev/null || { echo "SKIP: the sqlite3 shell is not installed"; exit 77; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp "$sample" "$work/shop97.mdb"
  chmod u+w "$work/shop97.mdb"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"
export XDG_CONFIG_HOME="$work/.config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
jet="$work/shop97.mdb"
copy="$work/shop.mdb"
jet_before="$(md5sum < "$jet")"
"$cli" export "$jet" Table1 > "$work/jet-export.csv" || fail "orvane-cli cannot read the sample"

# File > Open Database > Access, the path typed into the file dialog.
open_file() {
  file_menu; keys o; keys a
  file_dialog '^Open Database$' "$1"
  focus_main
}

start_program "$work"
open_file "$jet"
shot 1-database-window

# Design on the first table, Table1.
keys alt+d
shot 2-design

# Window > 1 is the database window again; Open: the record window.
keys alt+w; keys 1
keys alt+o
shot 3-record-window
# The navigator's Next is two Shift+Tabs before the first field.
keys shift+Tab shift+Tab
keys space
shot 4-second-record

# An edit of the read-only table: the value boxes are read-only and Update
# is disabled, so typing and Alt+U change nothing and ask nothing.
keys Tab Tab
keys ctrl+a; typed "changed"
keys alt+u
shot 5-read-only-window
message_box_shown && fail "a message box is shown"
focus_main
[ "$(md5sum < "$jet")" = "$jet_before" ] || fail "the Jet file was written to"

# File > Compact Database: from the Jet file to a new file.
file_menu; keys m
file_dialog '^Database to Compact From$' "$jet"
file_dialog '^Database to Compact To$' "$copy"
shot 7-compacted
wait_for "the compacted copy" test -f "$copy" || fail "the compacted copy was not written"

# Open the copy; closing the Jet file asks nothing (nothing could be changed).
file_menu; keys o; keys a
shot 8-closed-without-question
file_dialog '^Open Database$' "$copy"
focus_main
shot 9-copy-opened
keys alt+o
shot 10-copy-record-window
keys ctrl+a; typed "edited"
keys alt+u
answer Return                    # "Commit Changes?" Yes
focus_main
shot 11-copy-updated
exit_program

[ "$(md5sum < "$jet")" = "$jet_before" ] || fail "the Jet file was written to"
"$cli" export "$copy" Table1 > "$work/copy-export.csv" || fail "orvane-cli export of the copy failed"
# The copy lists records in its primary key's order (field A), which the
# edit changed: compare the records as sets.
sed '2s/^a,/edited,/' "$work/jet-export.csv" | sort > "$work/expected.csv"
sort "$work/copy-export.csv" > "$work/copy-sorted.csv"
if ! diff -u "$work/expected.csv" "$work/copy-sorted.csv"; then fail "the copy holds other records"; fi
got="$(sqlite3 "$copy" "SELECT A || '|' || B || '|' || D FROM Table1 ORDER BY A")"
[ "$got" = "$(printf 'abcdefg|hijklmnop|222\nedited|b|0')" ] || fail "sqlite3 reads: $got"
echo "the Jet file stayed read-only; its compacted copy took the edit"
