#!/usr/bin/env bash
# Builds Orvane and starts it. Arguments are passed to the program (for
# example a database file to open).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"
if [ -x "$root/build/src/shell/orvane" ]; then
  exec "$root/build/src/shell/orvane" "$@"
fi
exec "$root/build/src/cli/orvane-cli" --help
