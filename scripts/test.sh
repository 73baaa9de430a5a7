#!/usr/bin/env bash
# Builds Orvane and runs every test; then builds the engine again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the engine's tests
# in that build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen

echo "== Sanitizer build (engine) =="
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
  -DORVANE_GUI=OFF -DORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L engine -j"$jobs" --output-on-failure --timeout 600)

echo "== Full build =="
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"
cd "$root/build"
ctest -j"$jobs" --output-on-failure --timeout 600
