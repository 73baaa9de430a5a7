#!/bin/sh
# A new user's session with the record window: a database made with
# orvane-cli is opened on the command line, the table is opened with the
# database window's Open, and with the keyboard alone the first record is
# deleted (the window moves on to the next), that one is changed and
# updated, and a new one is added. orvane-cli export then judges what was
# stored. (Find is left to the window tests: Alt+F is the File menu's.)
# Usage: records_edit_session.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  db="$work/people.mdb"
  "$cli" create "$db"
  "$cli" create-table "$db" People Name:Text:20 Age:longint
  printf 'Name,Age\r\nAnn,31\r\nBob,42\r\nCy,27\r\n' > "$work/people.csv"
  "$cli" import "$db" People "$work/people.csv"
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/people.mdb"

# Anything the session makes by mistake lands in the scratch directory.
start_program "$work" "$db"     # the database window (inside the main window)

keys alt+o                       # Open: the record window, focus on NAME
shot 1-record-window
keys alt+d
answer Return                    # "Delete Current Record?" Yes; Bob is shown
focus_main
keys ctrl+a; typed "Bobby"
keys alt+u
answer Return                    # "Commit Changes?" Yes
focus_main
keys alt+a; typed "Dan"          # Add
keys Tab; typed "40"
keys alt+u
answer Return                    # "Save New Record?" Yes
focus_main
shot 2-after-add
exit_program

got="$("$cli" export "$db" People | tr -d '\r' | tr '\n' ' ')"
echo "stored: $got"
expected="Name,Age Bobby,42 Cy,27 Dan,40 "
[ "$got" = "$expected" ] || fail "expected: $expected"
echo "the record window deleted, changed and added records"
