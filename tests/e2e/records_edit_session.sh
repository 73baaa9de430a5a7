#!/bin/sh
# A new user's session with the record window: a database made with
# orvane-cli is opened on the command line, the table is opened with the
# database window's Open, and with the keyboard alone the first record is
# deleted (the window moves on to the next), that one is changed and
# updated, and a new one is added. orvane-cli export then judges what was
# stored. (Find is left to the window tests: Alt+F is the File menu's.)
# Usage: records_edit_session.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
set -eu
program="$1"
cli="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

db="$work/people.mdb"
"$cli" create "$db"
"$cli" create-table "$db" People Name:Text:20 Age:longint
printf 'Name,Age\r\nAnn,31\r\nBob,42\r\nCy,27\r\n' > "$work/people.csv"
"$cli" import "$db" People "$work/people.csv"

cat > "$work/drive.sh" <<'DRIVE'
#!/bin/sh
set -eu
program="$1"; cli="$2"; work="$3"; db="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
# Anything the session makes by mistake lands in the scratch directory.
cd "$work"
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
keys() { xdotool key --clearmodifiers "$@"; sleep 0.5; }
# Under Xvfb no window manager gives the focus back after a box closes.
refocus() { xdotool windowfocus "$window" 2>/dev/null || true; sleep 0.3; }
answer() { keys Return; refocus; }
typed() { xdotool type --delay 30 "$1"; sleep 0.3; }

keys alt+o                       # Open: the record window, focus on NAME
keys alt+d; answer               # Delete Ann, "Delete Current Record?" Yes; Bob is shown
keys ctrl+a; typed "Bobby"
keys alt+u; answer               # Update, "Commit Changes?" Yes
keys alt+a; typed "Dan"          # Add
keys Tab; typed "40"
keys alt+u; answer               # Update, "Save New Record?" Yes
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

got="$("$cli" export "$db" People | tr -d '\r' | tr '\n' ' ')"
echo "stored: $got"
expected="Name,Age Bobby,42 Cy,27 Dan,40 "
if [ "$got" != "$expected" ]; then
  echo "expected: $expected"; cat "$work/out.txt"; exit 1
fi
echo "the record window deleted, changed and added records"
DRIVE
chmod +x "$work/drive.sh"
"$(dirname "$0")/with_xvfb.sh" "$work/drive.sh" "$program" "$cli" "$work" "$db"
