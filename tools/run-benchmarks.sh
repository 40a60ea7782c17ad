#!/usr/bin/env bash
# Runs every benchmark of the release build; peers run beside ours in the same program.
set -euo pipefail
cd "$(dirname "$0")/.."
found=0
for bench in build/release/bench/*; do
  [ -x "$bench" ] && [ -f "$bench" ] || continue
  found=1
  echo "=== $(basename "$bench")"
  "$bench" "$@"
done
[ $found -eq 1 ] || echo "no benchmarks yet"
