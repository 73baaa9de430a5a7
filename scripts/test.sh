#!/usr/bin/env bash
# Builds Orvane with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test in that build; then builds it as it ships and runs every test
# again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen

echo "== Sanitizer build =="
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
  -DORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
export UBSAN_OPTIONS=print_stacktrace=1
# Leaks are checked where Orvane owns everything; Qt and the display keep
# their own allocations until exit, so the window tests check memory errors
# only.
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 \
  ctest -L "engine|cli" -j"$jobs" --output-on-failure --timeout 600)
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=0 \
  ctest -L "gui|e2e" -j"$jobs" --output-on-failure --timeout 600)

echo "== Full build =="
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"
cd "$root/build"
ctest -j"$jobs" --output-on-failure --timeout 600
