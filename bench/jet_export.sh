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
fixtures="$root/tests/data/access"
[ -x "$cli" ] || { echo "orvane-cli not built in $build" >&2; exit 1; }
[ -d "$fixtures" ] || { echo "the Access sample files are missing from $fixtures" >&2; exit 1; }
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

# Warm the page cache and both programs once.
"$cli" export "$best_file" "$best_table" >/dev/null
mdb-export "$best_file" "$best_table" >/dev/null
# The two run in turn, so that a change in the machine's load between them
# falls on both; the medians are compared.
python3 - "$runs" "$cli" "$best_file" "$best_table" <<'PY'
import statistics, subprocess, sys, time
runs, cli, path, table = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
commands = {"orvane-cli export": [cli, "export", path, table], "mdb-export": ["mdb-export", path, table]}
times = {name: [] for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - start)
median = {name: statistics.median(t) * 1000 for name, t in times.items()}
for name in commands:
    print(f"{name + ':':19} median {median[name]:.2f} ms, best {min(times[name]) * 1000:.2f} ms")
ratio = median["orvane-cli export"] / median["mdb-export"]
print(f"ratio of medians: {ratio:.2f}x (goal: within 1.1x)")
PY
