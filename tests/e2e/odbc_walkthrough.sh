#!/bin/sh
# A new user's way to a server database, with the keyboard (and the mouse
# for Find) under Xvfb, beside the tests' private PostgreSQL server
# (odbc_pg_run, which sets up the data source orvane_pg in a private
# odbc.ini): orvane --connect "odbc;" shows the data-source dialog, and
# Cancel there shows nothing. Started again, the PostgreSQL data source is
# picked in the dialog and the password typed; the database window lists
# the server's table, Open shows its record window, a record is changed, one
# is added and Find moves to another, which is changed too. psql judges
# what the server holds.
# Usage: odbc_walkthrough.sh PATH-TO-ORVANE PATH-TO-ODBC_PG_RUN
# E2E_KEEP=1 keeps the scratch directory with the session's screenshots.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; run="$(realpath "$2")"
  work="$(mktemp -d)"
  [ -n "${E2E_KEEP:-}" ] && echo "scratch directory: $work" || trap 'rm -rf "$work"' EXIT
  status=0
  "$run" "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$work" || status=$?
  exit "$status"
fi

program="$2"; work="$3"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="$work"
. "$(dirname "$0")/walk_drive.sh"
[ -n "${ORVANE_PG_PASSWORD:-}" ] || fail "no server: run under odbc_pg_run"

sql() { psql -X -A -t -q -v ON_ERROR_STOP=1 -c "$1"; }
sql 'CREATE TABLE "People" ("Name" varchar(50), "City" varchar(30), "Age" int, id serial PRIMARY KEY)'
sql "INSERT INTO \"People\" (\"Name\", \"City\", \"Age\") VALUES ('Ann', 'London', 31), ('Bob', 'Paris', 42), ('Cy', 'Rome', 27)"

# pixel X Y: a pixel's colour in the last screenshot.
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" txt:- | awk 'NR == 2 { print $3 }'; }
screen() { import -window root "$work/shot.png"; }
# The main window at the size the record window's places below are worked
# out for, and where its workspace starts below the menu bar.
lay_out() {
  xdotool windowsize --sync "$main" 1200 900 2>/dev/null || true
  settle "the main window resized"
  screen
  empty="$(pixel 1190 890)"
  top="$(workspace_top "$work/shot.png" 1190 890)" || fail "no workspace below the menu bar"
}
# The database window fills the workspace's left 285 pixels.
database_window_shown() { screen; [ "$(pixel 140 $(( top + 100 )))" != "$empty" ]; }
stop_program() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; }

# Cancel in the data-source dialog: no message, no database window.
start_program "$work" --connect "odbc;"
lay_out
dialog="$(wait_window '^Select Data Source$')" || fail "no data-source dialog"
shot 1-dialog
focus_window "$dialog"
keys Escape
wait_closed "$dialog" "the data-source dialog after Cancel"
message_box_shown && fail "a message after Cancel"
focus_main
database_window_shown && fail "a database window after Cancel"
shot 2-after-cancel
stop_program

# The data source picked, the user and password given.
start_program "$work" --connect "odbc;"
lay_out
dialog="$(wait_window '^Select Data Source$')" || fail "no data-source dialog"
focus_window "$dialog"
keys alt+d; keys Down             # the first data source: orvane_pg
keys alt+u; typed "orvane"
keys alt+p; typed "$ORVANE_PG_PASSWORD"
shot 3-dialog-filled
keys Return
wait_closed "$dialog" "the data-source dialog after OK"
# The program waits for the server asleep: a box or the database window
# tells that the connection is made or has failed.
box_or_database_window() {
  xdotool search --all --onlyvisible --pid "$pid" --name '^Orvane$' 2>/dev/null | grep -qv "^$main\$" ||
    database_window_shown
}
wait_for "the database window" box_or_database_window || fail "no database window"
message_box_shown && fail "a message after OK"
focus_main
shot 4-database-window
grep -q "$ORVANE_PG_PASSWORD" "$work/out.txt" && fail "the password was printed"

# Open: the record window on the one table, focus on Name.
formLeft=$(( 285 + 4 ))
formTop=$(( top + 24 ))
recordShown() { screen; [ "$(pixel $(( formLeft + 30 )) $(( top + 10 )))" != "$empty" ]; }
keys alt+o
wait_for "the record window" recordShown || fail "no record window"
shot 5-record-window
keys ctrl+a; typed "Annie"
keys alt+u
answer Return                     # "Commit Changes?" Yes
focus_main
keys alt+a; typed "Dan"           # Add
keys Tab; typed "Oslo"
keys Tab; typed "40"
keys alt+u
answer Return                     # "Save New Record?" Yes
focus_main
shot 6-added

# Find, with the mouse: its access key Alt+F is the File menu's. The button
# is 3480 twips from the form's left, 1215 wide, in the 260-twip button bar
# at the form's top; 15 twips make one pixel.
xdotool mousemove --window "$main" $(( formLeft + (3480 + 1215 / 2) / 15 )) $(( formTop + 260 / 2 / 15 )) click 1
input_box "[City] = 'Paris'" "Find input box"
focus_main
shot 7-found
keys Tab Tab                      # City, then Age of the record found
keys ctrl+a; typed "43"
keys alt+u
answer Return                     # "Commit Changes?" Yes
focus_main
shot 8-changed
# The program ends by a kill: the server must have taken the last change
# first (while the program waits for the server it sleeps, so settling
# does not wait for the server's work).
stored() { sql 'SELECT "Name", "City", "Age" FROM "People" ORDER BY id' | tr '\n' ' '; }
expected="Annie|London|31 Bob|Paris|43 Cy|Rome|27 Dan|Oslo|40 "
server_holds_it() { [ "$(stored)" = "$expected" ]; }
wait_for "the server to hold the changes" server_holds_it || true
stop_program

got="$(stored)"
echo "stored: $got"
[ "$got" = "$expected" ] || fail "expected: $expected"
echo "the data source was picked in the dialog, and its table changed, added to and searched in the record window"
