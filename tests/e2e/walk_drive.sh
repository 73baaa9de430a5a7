# Shared steps of the walk-through scripts, sourced by them once they run
# under Xvfb: starting the program, waiting for what a step needs (a window
# by title, the focus, a closed box, the program done with its input),
# keys, typing, screenshots and failing with what the program printed.
# Expects: program, work (a scratch directory) and, optionally, shots (a
# directory where each step's screenshot is kept).
# Nothing here sleeps a fixed time to let the program catch up: each step
# waits for its condition, at most E2E_DEADLINE seconds (60 unless given;
# generous for a sanitizer build on a loaded machine), then fails naming
# the step and what it waited for.

deadline="${E2E_DEADLINE:-60}"

shot() { [ -z "${shots:-}" ] || import -window root "$shots/$1.png" 2>/dev/null || true; }

fail() {
  echo "FAILED: $*"
  shot failure
  if [ -n "${pid:-}" ]; then
    # What the program showed, and where the focus was, at the failure.
    for w in $(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null || true); do
      echo "window $w shown: '$(xdotool getwindowname "$w" 2>/dev/null || true)'"
    done
    echo "focus on window $(xdotool getwindowfocus -f 2>/dev/null || echo none)"
  fi
  [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true
  [ ! -f "$work/out.txt" ] || cat "$work/out.txt"
  exit 1
}

# wait_for WHAT COMMAND...: COMMAND tried every 0.1 s until it succeeds;
# returns 1 once the deadline passes or the program has ended, after saying
# on stderr what was awaited (the caller's fail names the step).
wait_for() {
  what="$1"; shift
  wait_end=$(( $(date +%s) + deadline ))
  until "$@"; do
    if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
      echo "orvane ended while waiting for $what" >&2; return 1
    fi
    if [ "$(date +%s)" -ge "$wait_end" ]; then
      echo "waited $deadline s for $what" >&2; return 1
    fi
    sleep 0.1
  done
}

# True while one of the threads that take the program's input and draw it
# (the main thread, Qt's X event reader, the file dialogs' directory
# reader) or the X server runs or waits for a CPU (state R) or the disk.
# Background work (the datasheet's count) is left out: tests wait for its
# result itself.
busy() {
  awk -v main="$pid" -v xserver="${E2E_XSERVER_PID:-none}" '
    { comm = $0; sub(/^[^(]*\(/, "", comm); sub(/\) .*/, "", comm)
      rest = $0; sub(/.*\) /, "", rest); split(rest, f, " ")
      watched = $1 == main || $1 == xserver || comm == "QXcbEventQueue" || comm ~ /^QFileInfoGathe/
      if (watched && (f[1] == "R" || f[1] == "D")) busy = 1 }
    END { exit !busy }' /proc/"$pid"/task/*/stat /proc/"${E2E_XSERVER_PID:-self}"/stat 2>/dev/null
}

# settle WHAT: waits until the program has handled what it was sent and
# drawn the result: the watched threads asleep at three samples in a row.
# Whatever input the X server had taken before has reached the program by
# then (a waiting reader is woken the moment it is written to).
settle() {
  [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null || return 0
  calm=0
  settle_end=$(( $(date +%s) + deadline ))
  while [ "$calm" -lt 3 ]; do
    if busy; then calm=0; else calm=$(( calm + 1 )); fi
    kill -0 "$pid" 2>/dev/null || return 0
    [ "$(date +%s)" -lt "$settle_end" ] || fail "the program was still busy $deadline s after: $1"
    sleep 0.04
  done
}

# The program, started in directory $1 with the rest as its arguments; the
# main window is waited for, made as large as the screen and focused.
start_program() {
  dir="$1"; shift
  (cd "$dir" && exec "$program" "$@") > "$work/out.txt" 2>&1 &
  pid=$!
  main="$(wait_window '^Orvane')" || fail "starting orvane: no main window"
  # No window manager runs under Xvfb: give the main window room by hand,
  # so the child windows are not cut off in the screenshots (the screen less
  # a margin for a window manager's frame).
  screen="$(xdotool getdisplaygeometry 2>/dev/null || echo 1280 1024)"
  xdotool windowmove "$main" 0 0 windowsize "$main" $(( ${screen% *} - 10 )) $(( ${screen#* } - 24 )) 2>/dev/null || true
  settle "the main window's move"
  focus_main
}

# The first visible window of the program whose title matches $1, waited for.
wait_window() {
  found=""
  window_found() {
    found="$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$found" ]
  }
  wait_for "a window titled '$1'" window_found "$1" || return 1
  echo "$found"
}

# wait_closed WINDOW WHAT: the window is no longer shown.
wait_closed() {
  shown() { xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$1"; }
  not_shown() { ! shown "$1"; }
  wait_for "$2 to close" not_shown "$1" || fail "$2 stayed open"
}

keys() { xdotool key --clearmodifiers "$@"; settle "keys $*"; }
typed() { xdotool type --delay 30 "$1"; settle "typing '$1'"; }

# focus_window WINDOW: the X focus is given to the window, and given again
# until the server reports it there once the program has settled (a window
# just mapped takes the focus a moment later, and a box closing can hand
# it elsewhere).
focus_window() {
  has_focus() {
    xdotool windowfocus "$1" 2>/dev/null || true
    settle "focusing window $1"
    [ "$(xdotool getwindowfocus -f 2>/dev/null || true)" = "$1" ]
  }
  wait_for "the focus on window $1" has_focus "$1" || fail "window $1 did not take the focus"
}

# Under Xvfb no window manager gives the focus back to the main window after
# a dialog or a message box closes.
focus_main() { focus_window "$main"; }

# A message box of the program: a visible top-level window titled "Orvane"
# other than the main window.
message_box() {
  box=""
  box_shown() {
    box="$(xdotool search --all --onlyvisible --pid "$pid" --name '^Orvane$' 2>/dev/null | grep -v "^$main\$" | tail -n 1 || true)"
    [ -n "$box" ]
  }
  wait_for "a message box" box_shown || return 1
  echo "$box"
}

# True when the program shows a message box now (its input handled first).
message_box_shown() {
  settle "looking for a message box"
  xdotool search --all --onlyvisible --pid "$pid" --name '^Orvane$' 2>/dev/null | grep -qv "^$main\$"
}

# Answers the message box that is shown with the keys given (Return: its
# default button), focusing it first: a box shown while another had the
# focus does not take it. Returns once the box has closed; the focus is left
# where the program puts it.
answer() {
  box="$(message_box)" || fail "no message box to answer with $*"
  focus_window "$box"
  keys "$@"
  wait_closed "$box" "the message box answered with $*"
}

# wait_dialog TITLE WHAT: the dialog titled TITLE (a pattern) is waited for
# and focused; its window is $dialog.
wait_dialog() {
  dialog="$(wait_window "$1")" || fail "no $2 (a window titled '$1')"
  focus_window "$dialog"
}

# file_dialog TITLE PATH: the file dialog titled TITLE (a pattern) is
# waited for and focused, PATH typed into it and Return pressed; returns
# once the dialog has closed.
file_dialog() {
  wait_dialog "$1" "the dialog for $2"
  typed "$2"; keys Return
  wait_closed "$dialog" "the dialog titled '$1' for $2"
}

# input_box TEXT WHAT: the input box that is shown (titled as a message box
# is) gets TEXT and Return; returns once it has closed.
input_box() {
  box="$(message_box)" || fail "no $2"
  focus_window "$box"
  typed "$1"; keys Return
  wait_closed "$box" "the $2"
}

# The current cell of a datasheet as the clipboard gets it (Ctrl+C).
copied() { xclip -selection clipboard -i < /dev/null; keys ctrl+c; xclip -selection clipboard -o 2>/dev/null || true; }
# expect_cell WHAT VALUE: the current cell holds VALUE, asked again until
# the deadline: the datasheet may still be reading when the keys arrive.
expect_cell() {
  cell_holds() { got="$(copied)"; [ "$got" = "$1" ]; }
  wait_for "$1: the cell to hold '$2'" cell_holds "$2" || fail "$1: the cell holds '$got', not '$2'"
}

# Opens the File menu. Alt+F is also the record window's Find: with a
# record window active the shortcut is ambiguous and a press may only move
# the focus to Find, so the database window (the first in the Window menu)
# is made active first. With no database window the Window menu stays open;
# its Alt closes it, and an F sent with the Alt at once could reach the
# menu's keyboard grab before the program has let it go: the Alt is pressed
# and handled first.
file_menu() {
  focus_main
  keys alt+w; keys 1
  xdotool keydown alt; settle "Alt pressed for the File menu"
  xdotool key f keyup alt; settle "Alt+F"
}

# wait_exit WHAT: the program ends, cleanly.
wait_exit() {
  ended() { ! kill -0 "$keep" 2>/dev/null; }
  keep="$pid"; pid=""
  wait_for "orvane to end after $1" ended || { pid="$keep"; fail "orvane did not end after $1"; }
  wait "$keep" || fail "orvane ended with an error after $1"
}

# File > Exit, and the program must end cleanly.
exit_program() {
  file_menu; xdotool key --clearmodifiers x
  wait_exit "File > Exit"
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
  wait_dialog '^Open Database$' "directory picker"
  keys alt+d; keys Down; keys Return
  shot 1-picker
  keys Return
  wait_closed "$dialog" "the directory picker"
  shot 2-database-window
}

# A field through the design window's Add Field dialog: name, type (the
# start of its entry in the list) and size, which an empty text leaves as
# the type's own.
add_field() {
  focus_main
  keys alt+a
  wait_dialog '^Add Field$' "Add Field dialog for $1"
  keys alt+n; typed "$1"
  keys alt+t; typed "$2"
  [ -z "$3" ] || { keys alt+s; typed "$3"; }
  keys Return
  wait_closed "$dialog" "the Add Field dialog for $1"
}
