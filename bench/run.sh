#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all: opening row sets and
# moving through them with the memory of a full walk, compact, find, and the
# export and import of orvane-cli. Every figure stands beside the sqlite3 shell doing
# the same work in the same run, with the ratio. The generated databases are
# kept in build-bench/bench-data (or $ORVANE_BENCH_DIR) for the next run.
# Arguments: the table sizes (default 10000 1000000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_BENCH_BUILD:-$root/build-bench}"
benches=(rowset_bench compact_bench find_bench export_bench import_bench)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_GUI=OFF -DORVANE_TESTS=OFF -DORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-4}" --target "${benches[@]}" >/dev/null
export ORVANE_BENCH_DIR="${ORVANE_BENCH_DIR:-$build/bench-data}"
status=0
for b in "${benches[@]}"; do
  "$build/bench/$b" "$@" || status=1
done
exit $status
