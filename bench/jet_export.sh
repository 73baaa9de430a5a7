#!/usr/bin/env bash
# Exporting the largest table of the Access sample files through orvane-cli
# (reader process, row-set batches, CSV) against mdbtools' mdb-export, in the
# same run. Prints the time of each over N runs and the ratio.
# Usage: bench/jet_export.sh [BUILD_DIR] [RUNS]   (default: build, 200 runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-200}"
cli="$build/src/cli/orvane-cli"
fixtures="$root/../shared/fixtures/access"
[ -x "$cli" ] || { echo "orvane-cli not built in $build" >&2; exit 1; }
[ -d "$fixtures" ] || { echo "the Access sample files are absent; nothing to measure" >&2; exit 0; }
command -v mdb-export >/dev/null || { echo "mdb-export is not installed" >&2; exit 1; }

# The table with the most records among the samples.
best_rows=0 best_file="" best_table=""
while IFS= read -r -d '' f; do
  while IFS= read -r t; do
    [ -n "$t" ] || continue
    n=$(mdb-export "$f" "$t" | wc -l)
    if [ "$n" -gt "$best_rows" ]; then best_rows=$n best_file=$f best_table=$t; fi
  done < <(mdb-tables -1 "$f")
done < <(find "$fixtures" \( -name '*.mdb' -o -name '*.accdb' \) -print0)
echo "table: $best_table of $(basename "$best_file") ($((best_rows - 1)) records), $runs runs each"

measure() {  # prints seconds for $runs runs of the command
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
# Warm the page cache and both programs once.
"$cli" export "$best_file" "$best_table" >/dev/null
mdb-export "$best_file" "$best_table" >/dev/null
ours=$(measure "$cli" export "$best_file" "$best_table")
theirs=$(measure mdb-export "$best_file" "$best_table")
printf 'orvane-cli export: %.3f s (%.2f ms a run)\n' "$ours" "$(echo "$ours * 1000 / $runs" | bc -l)"
printf 'mdb-export:        %.3f s (%.2f ms a run)\n' "$theirs" "$(echo "$theirs * 1000 / $runs" | bc -l)"
printf 'ratio: %.2fx (goal: within 1.1x)\n' "$(echo "$ours / $theirs" | bc -l)"
