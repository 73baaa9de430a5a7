#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all: row-set opening and
# moves with the memory of a full walk, compact, find, and orvane-cli export. The figures are
# side by side with the sqlite3 shell and printed as ratios. The generated
# databases are kept in build-bench/bench-data for the next run.
# Arguments: table sizes (default 10000 1000000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_GUI=OFF -DORVANE_TESTS=OFF -DORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-4}" --target rowset_bench compact_bench find_bench export_bench
export ORVANE_BENCH_DIR="${ORVANE_BENCH_DIR:-$build/bench-data}"
status=0
for b in rowset_bench compact_bench find_bench export_bench; do
  "$build/bench/$b" "$@" || status=1
done
exit $status
