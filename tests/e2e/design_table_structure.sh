#!/bin/sh
# A new user's first table, driven with the keyboard under Xvfb: create a
# database, create a table with three fields and an index, close the
# database, reopen it and open the table's design again; then the structure
# orvane-cli prints must be the one that was entered.
# Usage: design_table_structure.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
# With DESIGN_E2E_SHOTS set to a directory, screenshots of each step are
# kept there.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="${DESIGN_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/shop.mdb"

"$program" > "$work/out.txt" 2>&1 &
pid=$!
main="$(wait_window '^Orvane$')" || fail "no main window"
# Only the main window is focused by hand: the focus does not come back to
# it when a dialog closes.
focus_main

# File > New Database > Access 1.1, named in the Save As dialog.
keys alt+f; keys n; keys c
file_dialog '^New Database$' "$db"
wait_for "the new database file" test -f "$db" || fail "the database was not created"
shot 1-database

# New table "Orders" from the database window.
focus_main
keys alt+n
wait_dialog '^Create New Table$' "table name prompt"
typed "Orders"; keys Return
wait_closed "$dialog" "the table name prompt"
shot 2-new-table

# Three fields: Customer (Text 40), Qty (Long Integer), Placed (Date/Time).
add_field Customer Text 40
add_field Qty Long ""
add_field Placed "Date/" ""
shot 3-fields

# An index on Customer, descending, through the index dialog.
focus_main
keys alt+d
wait_dialog '^Add Index$' "Add Index dialog"
keys alt+i; typed "ByCustomer"
keys alt+f; keys Down; keys Up
keys alt+e
keys Return
wait_closed "$dialog" "the Add Index dialog"
shot 4-index

# Close the database, open it again and open the table's design.
focus_main
keys alt+f; keys c
keys alt+f; keys o; keys a
file_dialog '^Open Database$' "$db"
focus_main
keys Return
shot 5-reopened

# Leave, then compare with what the CLI reads from the file.
keys alt+f; xdotool key --clearmodifiers x
wait_exit "File > Exit"
"$cli" schema "$db" Orders > "$work/schema.txt" || fail "orvane-cli schema failed"
printf 'field\tCustomer\tText\t40\t0\nfield\tQty\tLong Integer\t4\t0\nfield\tPlaced\tDate/Time\t8\t0\nindex\tByCustomer\t-Customer\tDuplicates OK\tNot Primary\n' > "$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/schema.txt"; then fail "the stored structure differs"; fi
"$cli" tables "$db" > "$work/tables.txt"
[ "$(cat "$work/tables.txt")" = "Orders" ] || fail "tables: $(cat "$work/tables.txt")"
echo "the structure entered is the structure stored"
