#!/usr/bin/env bash
# Checks, on a tree that is already built, that CTest goes red when a suite cannot run.
# The movie renderer's suite writes its movies in SetUpTestSuite; with TMPDIR pointing
# nowhere that fixture fails and GoogleTest skips every test of the suite. Each of those
# tests must then count as failed, so ctest must exit non-zero with none passed.
#   tools/check-ctest-fails-on-skips.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build/${1:-release}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if (cd "$tree" && TMPDIR=/nonexistent/strovane-check ctest -R '^RendererTest\.' --no-tests=error -j "$(nproc)") \
     >"$log" 2>&1; then
  cat "$log" >&2
  echo "ctest passed although the suite's fixture could not be made" >&2
  exit 1
fi
if ! grep -q '^0% tests passed, [1-9][0-9]* tests failed' "$log"; then
  cat "$log" >&2
  echo "ctest did not report every test of the suite as failed" >&2
  exit 1
fi
echo "a fixture that cannot be made fails every test of its suite: $(grep -o '[0-9]* tests failed' "$log")"
