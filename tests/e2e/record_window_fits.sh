#!/bin/sh
# A record window on a table of many fields, from the largest Access sample
# with such a table (test2V2010.accdb, MSP_PROJECTS: 74 fields), opened from
# the database window on screens of 1280x1024 and 1024x768: the window is
# wholly inside the main window. Its frame is found in a screenshot: the
# active title bar's blue gives its left and right ends, and down its middle
# the workspace's colour shows below its bottom edge.
# Usage: record_window_fits.sh PATH-TO-ORVANE TEST-DATA-DIR
# With WALK_E2E_SHOTS set to a directory, a screenshot of each step is kept.
set -eu

if [ "${1:-}" != "--under-xvfb" ]; then
  program="$(realpath "$1")"; data="$2"
  sample="$data/access/test2V2010.accdb"
  [ -f "$sample" ] || { echo "FAIL: no sample Access file $sample"; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp "$sample" "$work/projects.accdb"
  status=0
  for size in 1280x1024 1024x768; do
    E2E_SCREEN="$size" "$(dirname "$0")/with_xvfb.sh" "$0" --under-xvfb "$program" "$work" "$size" || status=$?
  done
  exit "$status"
fi

program="$2"; work="$3"; size="$4"
export XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
shots="${WALK_E2E_SHOTS:-}"
. "$(dirname "$0")/walk_drive.sh"
width="${size%x*}"; height="${size#*x}"

start_program "$work" "$work/projects.accdb"
# MSP_PROJECTS is the second table of the list; Open: the record window.
keys Down
keys alt+o
import -window root "$work/now.png"
[ -z "$shots" ] || cp "$work/now.png" "$shots/record-window-$size.png"
pixels() { convert "$work/now.png" -crop "$1" txt:- | awk -F'[(),: ]+' 'NR > 1 { print $1, $2, $3, $4, $5 }'; }

# The title bar: the longest run of blue along a row near the workspace's
# top (gaps of the caption's letters and the buttons allowed).
title_row=""; left=""; right=""
for y in $(seq 20 45); do
  run="$(pixels "x1+0+$y" | awk '$5 > $3 + 60 { if (start == "" || $1 - last > 30) start = $1; last = $1
    if (last - start > best) { best = last - start; bs = start; be = last } } END { if (best > 200) print bs, be }')"
  if [ -n "$run" ]; then title_row="$y"; left="${run% *}"; right="${run#* }"; break; fi
done
[ -n "$title_row" ] || fail "no record window title bar found at $size"
main_right=$(( width - 10 )); main_bottom=$(( height - 24 ))
[ "$left" -ge 0 ] && [ $(( right + 8 )) -lt "$main_right" ] ||
  fail "at $size the record window spans $left..$right, past the main window's right edge at $main_right"
# The workspace's colour, from its far corner, then the first such pixel
# below the title bar down the window's middle: the window ends above it.
set -- $(pixels "1x1+$(( main_right - 20 ))+$(( main_bottom - 20 ))")
workspace="$3 $4 $5"
bottom="$(pixels "1x+$(( (left + right) / 2 ))+0" | awk -v from="$title_row" -v want="$workspace" \
  '$2 > from + 40 && ($3 " " $4 " " $5) == want { print $2; exit }')"
[ -n "$bottom" ] && [ "$bottom" -lt "$main_bottom" ] ||
  fail "at $size the record window reaches past the main window's bottom edge at $main_bottom"
exit_program
echo "at $size the record window spans $left..$right and ends at $bottom, inside the main window"
