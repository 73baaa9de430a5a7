#!/bin/sh
# A user's walk through a Btrieve dictionary with the keyboard under Xvfb:
# File > Open Database > Btrieve with FILE.DDF typed in the file dialog, the
# first table opened in a record window, browsed and searched with Find, an
# edit tried (the files are read-only: the window offers no change, no box
# appears and no file changes). With
# --with-compact, File > Compact Database follows, into a new file, which is
# opened and a record changed there; orvane-cli and the sqlite3 shell then
# judge the copy (this part needs Compact by copy for drivers without a
# compact of their own).
# The dictionary (two tables, one a 5.x file and one a 6.x file, their
# locations with a DOS drive and folder) is written by the tests' generator.
# Usage: btrieve_walkthrough.sh [--with-compact] PATH-TO-ORVANE PATH-TO-ORVANE-CLI PATH-TO-BTRIEVE_MAKE_DICTIONARY
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  compact=no
  if [ "${1:-}" = "--with-compact" ]; then compact=yes; shift; fi
  program="$(realpath "$1")"; cli="$(realpath "$2")"; make="$(realpath "$3")"
  command -v sqlite3 > /dev/null || { echo "FAIL: the sqlite3 shell is not installed"; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/data"
  "$make" "$work/data"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" "$compact" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"; compact="$5"
export XDG_CONFIG_HOME="$work/.config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
ddf="$work/data/FILE.DDF"
copy="$work/copy.mdb"
before="$(cat "$work"/data/* | md5sum)"
table=Customers
"$cli" export -f Btrieve "$ddf" "$table" > "$work/export.csv" || fail "orvane-cli cannot read the table"

start_program "$work"
# File > Open Database > Btrieve, the dictionary typed into the file dialog.
file_menu; keys o; keys b
file_dialog '^Open Database$' "$ddf"
focus_main
shot 1-database-window

# The first table, opened in a record window and browsed.
keys alt+o
shot 2-record-window
keys shift+Tab shift+Tab
keys space
shot 3-next-record

# Find, with the record window's Find button clicked (its access key Alt+F
# is the File menu's): a match shows another record, no match keeps it. The
# record shown is told by a picture of the field values below the first
# (which holds the blinking text cursor).
fields() { import -window root -crop 240x95+400+107 +repage "$work/fields.png" && md5sum < "$work/fields.png"; }
find_record() {
  xdotool mousemove 561 51 click 1
  input_box "$1" "Find input box"
  focus_main
}
on_bob="$(fields)"
find_record "[City] = 'Rome'"
shot 4-found
on_cy="$(fields)"
[ "$on_cy" != "$on_bob" ] || fail "Find did not move to the matching record"
find_record "[City] = 'Oslo'"
shot 5-not-found
[ "$(fields)" = "$on_cy" ] || fail "a Find without a match moved"

# An edit of the read-only table: the value boxes are read-only and Update
# is disabled, so typing and Alt+U change nothing and ask nothing.
keys Tab Tab
keys ctrl+a; typed "changed"
keys alt+u
shot 6-read-only-window
message_box_shown && fail "a message box is shown"
focus_main
[ "$(cat "$work"/data/* | md5sum)" = "$before" ] || fail "a Btrieve file was written to"

if [ "$compact" = yes ]; then
  file_menu; keys m
  file_dialog '^Database to Compact From$' "$ddf"
  file_dialog '^Database to Compact To$' "$copy"
  shot 8-compacted
  wait_for "the compacted copy" test -f "$copy" || fail "the compacted copy was not written"
  [ "$(sqlite3 "$copy" "PRAGMA integrity_check")" = ok ] || fail "the copy is not a sound database"
  file_menu; keys o; keys a        # closing asks nothing: nothing could be changed
  file_dialog '^Open Database$' "$copy"
  focus_main
  keys alt+o
  keys ctrl+a; typed "edited"
  keys alt+u
  answer Return                    # "Commit Changes?" Yes
  focus_main
  shot 9-copy-updated
fi
exit_program
[ "$(cat "$work"/data/* | md5sum)" = "$before" ] || fail "a Btrieve file was written to"
if [ "$compact" = yes ]; then
  rows="$("$cli" export "$copy" "$table" | wc -l)"
  [ "$rows" = "$(wc -l < "$work/export.csv")" ] || fail "the copy holds $rows lines, the source $(wc -l < "$work/export.csv")"
  "$cli" export "$copy" "$table" | grep -q '^edited,' || fail "the copy did not take the edit"
  echo "the Btrieve files stayed read-only; the compacted copy took the edit"
else
  echo "the Btrieve files stayed read-only"
fi
