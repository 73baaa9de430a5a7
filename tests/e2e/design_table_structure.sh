#!/bin/sh
# A new user's first table, driven with the keyboard under Xvfb: create a
# database, create a table with three fields and an index, close the
# database, reopen it and open the table's design again; then the structure
# orvane-cli prints must be the one that was entered.
# Usage: design_table_structure.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
# With DESIGN_E2E_SHOTS set to a directory, screenshots of each step are
# kept there.
set -eu
program="$1"
cli="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/drive.sh" <<'DRIVE'
#!/bin/sh
set -eu
program="$1"; cli="$2"; work="$3"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
db="$work/shop.mdb"
shots="${DESIGN_E2E_SHOTS:-}"

shot() { [ -z "$shots" ] || import -window root "$shots/$1.png" 2>/dev/null || true; }
fail() { echo "FAILED: $*"; shot failure; kill "$pid" 2>/dev/null || true; cat "$work/out.txt"; exit 1; }
# The first window of the program whose title matches, waited for.
wait_window() {
  for _ in $(seq 1 100); do
    w="$(xdotool search --all --pid "$pid" --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
keys() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
type_text() { xdotool type --delay 40 "$1"; sleep 0.3; }
# Only the main window is focused by hand: a dialog takes the focus itself,
# and the focus does not come back to the main window when one closes.
focus() { sleep 0.3; xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }

"$program" > "$work/out.txt" 2>&1 &
pid=$!
main="$(wait_window '^Orvane$')" || fail "no main window"
focus "$main"

# File > New Database > Access 1.1, named in the Save As dialog.
keys alt+f; keys n; keys c
save="$(wait_window '^New Database$')" || fail "no New Database dialog"
type_text "$db"; keys Return
[ -f "$db" ] || { sleep 1; [ -f "$db" ] || fail "the database was not created"; }
shot 1-database

# New table "Orders" from the database window.
focus "$main"
keys alt+n
prompt="$(wait_window '^Create New Table$')" || fail "no table name prompt"
type_text "Orders"; keys Return
sleep 0.5
shot 2-new-table

# Three fields: Customer (Text 40), Qty (Long Integer), Placed (Date/Time).
add_field() {
  focus "$main"
  keys alt+a
  dialog="$(wait_window '^Add Field$')" || fail "no Add Field dialog for $1"
    keys alt+n; type_text "$1"
  keys alt+t; type_text "$2"
  [ -z "$3" ] || { keys alt+s; type_text "$3"; }
  keys Return
  sleep 0.5
}
add_field Customer Text 40
add_field Qty Long ""
add_field Placed "Date/" ""
shot 3-fields

# An index on Customer, descending, through the index dialog.
focus "$main"
keys alt+d
dialog="$(wait_window '^Add Index$')" || fail "no Add Index dialog"
keys alt+i; type_text "ByCustomer"
keys alt+f; keys Down; keys Up
keys alt+e
keys Return
sleep 0.5
shot 4-index

# Close the database, open it again and open the table's design.
focus "$main"
keys alt+f; keys c
sleep 0.5
keys alt+f; keys o; keys a
open="$(wait_window '^Open Database$')" || fail "no Open Database dialog"
type_text "$db"; keys Return
sleep 1
focus "$main"
keys Return
sleep 1
shot 5-reopened

# Leave, then compare with what the CLI reads from the file.
keys alt+f; keys x
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "orvane did not end"
wait "$pid" || fail "orvane ended with an error"
"$cli" schema "$db" Orders > "$work/schema.txt" || fail "orvane-cli schema failed"
printf 'field\tCustomer\tText\t40\t0\nfield\tQty\tLong Integer\t4\t0\nfield\tPlaced\tDate/Time\t8\t0\nindex\tByCustomer\t-Customer\tDuplicates OK\tNot Primary\n' > "$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/schema.txt"; then fail "the stored structure differs"; fi
"$cli" tables "$db" > "$work/tables.txt"
[ "$(cat "$work/tables.txt")" = "Orders" ] || fail "tables: $(cat "$work/tables.txt")"
echo "the structure entered is the structure stored"
DRIVE
chmod +x "$work/drive.sh"
"$(dirname "$0")/with_xvfb.sh" "$work/drive.sh" "$program" "$cli" "$work"
