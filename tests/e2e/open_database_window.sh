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
program="$1"
cli="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

db="$work/shop.mdb"
"$cli" create "$db"
for table in A MSysX msysy; do "$cli" create-table "$db" "$table" Name:Text:20; done

cat > "$work/drive.sh" <<'DRIVE'
#!/bin/sh
set -eu
program="$1"; cli="$2"; work="$3"; db="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
"$program" "$db" > "$work/out.txt" 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; cat "$work/out.txt"; }
window=""
for _ in $(seq 1 100); do
  window="$(xdotool search --all --pid "$pid" --name '^Orvane' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "orvane ended before showing its window"; cat "$work/out.txt"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled Orvane"; stop; exit 1; }
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3

# Maximise the database window (a double-click on its title bar, at the top
# left of the MDI area): the main window's title then carries its caption.
xdotool mousemove --window "$window" 100 40 click --repeat 2 --delay 80 1
sleep 0.5
title="$(xdotool getwindowname "$window")"
echo "main window title: $title"
if [ "$title" != "Orvane - [Database: $db]" ]; then
  echo "expected the caption 'Database: $db'"; stop; exit 1
fi

# De&lete, answered with Enter (OK) each time.
for _ in 1 2; do
  xdotool key --clearmodifiers alt+l
  sleep 0.6
  xdotool key Return
  sleep 0.6
done
tables="$("$cli" tables --system "$db" | tr '\n' ' ')"
echo "tables left: $tables"
case " $tables " in
  *" A "*) echo "the user table A was not the selected entry"; stop; exit 1 ;;
esac
for table in MSysX msysy; do
  case " $tables " in
    *" $table "*) ;;
    *) echo "the system table $table was listed and deleted"; stop; exit 1 ;;
  esac
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "the database window listed the user table only"
DRIVE
chmod +x "$work/drive.sh"
"$(dirname "$0")/with_xvfb.sh" "$work/drive.sh" "$program" "$cli" "$work" "$db"
