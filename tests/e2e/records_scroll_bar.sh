#!/bin/sh
# The record window's scroll bar as a new user sees it, on tables of 11 and
# 25 fields: the thumb stands at the top while the first row is at the top,
# moves down with a click on the down arrow, reaches the bottom at the last
# row, and a thumb dragged down and released shows other rows. The thumb is
# found in screenshots: along the bar's middle column the groove has one
# colour, and whatever differs from it between the arrows is the thumb.
# Usage: records_scroll_bar.sh PATH-TO-ORVANE PATH-TO-ORVANE-CLI
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; cli="$(realpath "$2")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  db="$work/rows.mdb"
  "$cli" create "$db"
  for count in 11 25; do
    fields=""; header=""; values=""
    for i in $(seq 1 "$count"); do
      fields="$fields F$i:Text:20"; header="$header,F$i"; values="$values,v$i"
    done
    # shellcheck disable=SC2086 # one argument per field
    "$cli" create-table "$db" "Fields$count" $fields
    printf '%s\r\n%s\r\n' "${header#,}" "${values#,}" > "$work/rows$count.csv"
    "$cli" import "$db" "Fields$count" "$work/rows$count.csv"
  done
  status=0
  "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$cli" "$work" || status=$?
  exit "$status"
fi

program="$2"; work="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
db="$work/rows.mdb"

grab() { import -window root "$work/now.png"; [ -z "$shots" ] || cp "$work/now.png" "$shots/$1.png"; }
pixel() { convert "$work/now.png" -crop "1x1+$1+$2" txt:- | awk 'NR == 2 { print $3 }'; }

# The record window opens beside the database window (4275 twips, 285
# pixels, at the workspace's left) in a Fusion sub-window frame of 4 pixels
# at the side and a 24-pixel title bar; 15 twips make one pixel. With more
# than ten fields it is 8735 twips wide and its bar (255 twips wide) stands
# 360 twips from its right edge, from the header's bottom (630) down to the
# status strip: 4820 - 420 - 270 - 630 = 3500 twips. The arrow buttons take
# the bar's ends; 18 pixels at each end are left out.
formLeft=$(( 285 + 4 ))
barX=$(( formLeft + (8735 - 360 + 255 / 2) / 15 ))
rowsLeft=$(( formLeft + 7 ))

# Thumb centre: the mean row, between the arrows, of the pixels of the
# bar's middle column whose colour is not the groove's (the commonest one).
thumb_centre() {
  from=$(( barTop + 18 )); to=$(( barTop + 3500 / 15 - 18 ))
  convert "$work/now.png" -crop "1x$(( to - from ))+$barX+$from" txt:- |
    awk -F'[,: ]+' 'NR > 1 { y[NR] = $2; c[NR] = $NF; n[$NF]++ }
      END {
        for (k in n) if (n[k] > best) { best = n[k]; groove = k }
        for (i in y) if (c[i] != groove) { sum += y[i]; count++ }
        if (count) printf "%d\n", sum / count; else print -1
      }' | awk -v from="$from" '{ print ($1 < 0 ? -1 : $1 + from) }'
}
# A fingerprint of the first row shown (its name label).
first_row() { convert "$work/now.png" -crop "90x20+$rowsLeft+$(( barTop + 1 ))" -depth 8 rgb:- | md5sum; }

check_table() {
  count="$1"
  start_program "$work" "$db"
  grab "$count-database-window"
  top="$(workspace_top "$work/now.png")" || fail "no workspace below the menu bar"
  barTop=$(( top + 24 + 630 / 15 ))
  barBottom=$(( barTop + 3500 / 15 ))
  quarter=$(( (barBottom - barTop) / 4 ))

  # The database window's list has the focus: pick the table, then Open.
  keys Home
  [ "$count" = 11 ] || keys Down
  keys alt+o
  grab "$count-1-opened"
  at="$(thumb_centre)"
  echo "$count fields: thumb centre at $at on a bar from $barTop to $barBottom"
  [ "$at" -ge 0 ] && [ "$at" -lt $(( barTop + quarter )) ] || fail "$count fields: the thumb is not at the top"
  rows="$(first_row)"

  xdotool mousemove "$barX" $(( barBottom - 7 )) click 1   # the down arrow
  settle "a click on the down arrow"
  grab "$count-2-down-arrow"
  moved="$(thumb_centre)"
  echo "$count fields: after the down arrow the thumb centre is at $moved"
  [ "$moved" -gt "$at" ] || fail "$count fields: the thumb did not move down with the rows"
  [ "$(first_row)" != "$rows" ] || fail "$count fields: the rows did not move"

  # Page clicks below the thumb until it stops: the last row, the thumb at the bottom.
  for _ in 1 2 3; do
    xdotool mousemove "$barX" $(( barBottom - 22 )) click 1
    settle "a click below the thumb"
  done
  grab "$count-3-last-row"
  end="$(thumb_centre)"
  echo "$count fields: at the last row the thumb centre is at $end"
  [ "$end" -gt $(( barBottom - quarter )) ] || fail "$count fields: the thumb is not at the bottom at the last row"
  lastRows="$(first_row)"

  # Back to the first row with the up arrow, then the thumb dragged down.
  for _ in $(seq 1 16); do
    xdotool mousemove "$barX" $(( barTop + 7 )) click 1
    settle "a click on the up arrow"
  done
  grab "$count-4-back-at-top"
  at="$(thumb_centre)"
  [ "$at" -lt $(( barTop + quarter )) ] || fail "$count fields: the thumb did not come back to the top"
  [ "$(first_row)" = "$rows" ] || fail "$count fields: the first row is not back at the top"
  # With 11 fields the one row to scroll is reached at the end of the
  # thumb's travel; with 25 the thumb is dropped half-way, among the rows.
  if [ "$count" = 11 ]; then drop="$barBottom"; else drop=$(( (at + barBottom) / 2 )); fi
  xdotool mousemove "$barX" "$at" mousedown 1
  settle "the thumb pressed"
  xdotool mousemove "$barX" $(( at + 20 )); settle "the thumb dragged"
  xdotool mousemove "$barX" "$drop"; settle "the thumb dragged to $drop"
  xdotool mouseup 1
  settle "the thumb released"
  grab "$count-5-dragged"
  dropped="$(thumb_centre)"
  echo "$count fields: the thumb dragged to $drop stays with its centre at $dropped"
  [ "$dropped" -gt $(( at + quarter )) ] || fail "$count fields: the dragged thumb did not stay down"
  [ "$(first_row)" != "$rows" ] || fail "$count fields: the dragged thumb showed no later rows"
  if [ "$count" = 11 ]; then
    [ "$(first_row)" = "$lastRows" ] || fail "11 fields: the thumb dragged to the end did not show the last row"
  else
    [ "$(first_row)" != "$lastRows" ] || fail "25 fields: the thumb dropped half-way showed the last rows"
  fi
  exit_program
}

check_table 11
check_table 25
echo "the scroll bar's thumb followed the rows from the first to the last"
