#!/bin/sh
# Starts the built program with a database file on its command line (as the
# desktop's "Open with" does) and checks, from outside, that the database
# window came up for it: its caption "Database: " and the full path (read from
# the main window's title once the database window is maximised), and a table
# list holding the user table only. The list is checked through the window's
# own Delete command: the first Delete must remove the one user table, the
# second must find nothing selected, so the system tables were never listed.
# Usage: open_database_window.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  db="$work/shop.mdb"
  "$cli" create "$db"
  for table in A MSysX msysy; do "$cli" create-table "$db" "$table" Name:Text:20; done
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" "$db" || status=$?
  exit "$status"
fi

program="$2"; cli="$3"; work="$4"; db="$5"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
. "$(dirname "$0")/walk_drive.sh"

"$program" "$db" > "$work/out.txt" 2>&1 &
pid=$!
main="$(wait_window '^Orvane')" || fail "no window titled Orvane"
focus_main

# Maximise the database window (a double-click on its title bar, at the top
# left of the MDI area): the main window's title then carries its caption.
xdotool mousemove --window "$main" 100 40 click --repeat 2 --delay 80 1
settle "the double-click on the database window's title bar"
title="$(xdotool getwindowname "$main")"
echo "main window title: $title"
[ "$title" = "Orvane - [Database: $db]" ] || fail "expected the caption 'Database: $db'"

# De&lete, answered with Enter (OK) each time: first the question for the
# selected table, then the note that none is selected.
for _ in 1 2; do
  keys alt+l
  answer Return
  focus_main
done
tables="$("$cli" tables --system "$db" | tr '\n' ' ')"
echo "tables left: $tables"
case " $tables " in
  *" A "*) fail "the user table A was not the selected entry" ;;
esac
for table in MSysX msysy; do
  case " $tables " in
    *" $table "*) ;;
    *) fail "the system table $table was listed and deleted" ;;
  esac
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "the database window listed the user table only"
