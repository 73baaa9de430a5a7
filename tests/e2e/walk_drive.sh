# Shared steps of the walk-through scripts, sourced by them once they run
# under Xvfb: starting the program, waiting for its windows by title, keys,
# typing, screenshots and failing with what the program printed.
# Expects: program, work (a scratch directory) and, optionally, shots (a
# directory where each step's screenshot is kept).

shot() { [ -z "${shots:-}" ] || import -window root "$shots/$1.png" 2>/dev/null || true; }

fail() {
  echo "FAILED: $*"
  shot failure
  [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true
  [ ! -f "$work/out.txt" ] || cat "$work/out.txt"
  exit 1
}

# The program, started in directory $1 with the rest as its arguments; the
# main window is waited for, made as large as the screen and focused.
start_program() {
  dir="$1"; shift
  (cd "$dir" && exec "$program" "$@") > "$work/out.txt" 2>&1 &
  pid=$!
  main="$(wait_window '^Orvane')" || fail "no main window"
  # No window manager runs under Xvfb: give the main window room by hand,
  # so the child windows are not cut off in the screenshots (the screen less
  # a margin for a window manager's frame).
  screen="$(xdotool getdisplaygeometry 2>/dev/null || echo 1280 1024)"
  xdotool windowmove "$main" 0 0 windowsize "$main" $(( ${screen% *} - 10 )) $(( ${screen#* } - 24 )) 2>/dev/null || true
  focus_main
}

# The first window of the program whose title matches $1, waited for up to
# ten seconds.
wait_window() {
  for _ in $(seq 1 100); do
    found="$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$found" ] && { echo "$found"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

keys() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
typed() { xdotool type --delay 30 "$1"; sleep 0.3; }

# Under Xvfb no window manager gives the focus back to the main window after
# a dialog or a message box closes.
focus_main() {
  sleep 0.2
  xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main" 2>/dev/null || true
  sleep 0.3
}

# A message box of the program: a visible top-level window titled "Orvane"
# other than the main window.
message_box() {
  for _ in $(seq 1 50); do
    box="$(xdotool search --all --onlyvisible --pid "$pid" --name '^Orvane$' 2>/dev/null | grep -v "^$main\$" | tail -n 1 || true)"
    [ -n "$box" ] && { echo "$box"; return 0; }
    sleep 0.1
  done
  return 1
}

# Answers the message box that is shown with the keys given (Return: its
# default button), focusing it first: a box shown while another had the
# focus does not take it. The focus is left where the program puts it.
answer() {
  box="$(message_box)" || fail "no message box to answer with $*"
  focus_window "$box"
  keys "$@"
}

focus_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
  sleep 0.2
}

# Opens the File menu. Alt+F is also the record window's Find: with a
# record window active the shortcut is ambiguous and a press may only move
# the focus to Find, so the database window (the first in the Window menu)
# is made active first.
file_menu() {
  focus_main
  keys alt+w; keys 1
  keys alt+f
}

# File > Exit, and the program must end cleanly.
exit_program() {
  file_menu; keys x
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "orvane did not end after File > Exit"
  wait "$pid" || fail "orvane ended with an error"
  pid=""
}

# The row where the workspace begins below the menu bar, in the screenshot
# $1: the first row of the main window's right margin that has the
# workspace's colour (that of its bottom right corner, at $2 $3; a main
# window of 1280x1024 unless given).
workspace_top() {
  colour() { convert "$1" -crop "1x1+$2+$3" txt:- | awk 'NR == 2 { print $3 }'; }
  right="${2:-1260}"
  empty="$(colour "$1" "$right" "${3:-990}")"
  for y in $(seq 0 60); do
    if [ "$(colour "$1" "$right" "$y")" = "$empty" ]; then echo "$y"; return 0; fi
  done
  return 1
}

# File > Open Database > the format whose menu key is $1, on the working
# directory's one visible subdirectory: in the picker Alt+D goes to its
# directory list, Down highlights the database's directory, Enter opens it
# and Enter again is OK. Screenshots 1-picker and 2-database-window.
open_database_directory() {
  keys alt+f; keys o; keys "$1"
  wait_window '^Open Database$' > /dev/null || fail "no directory picker"
  keys alt+d; keys Down; keys Return
  shot 1-picker
  keys Return
  sleep 1
  shot 2-database-window
}
