#!/usr/bin/env bash
# After a release run with tests/support/ThreadWatch.c preloaded: fails when a test started a
# thread without the `threads` label, which is what runs it under ThreadSanitizer.
#   tools/check-thread-labels.sh TREE THREAD_LOG [TIME_LOG]
# THREAD_LOG holds the tests that started a thread; TIME_LOG (optional) "NAME CPU WALL" per
# test, from which the tests that mostly waited are named (a hint for the `waits` label).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build/${1:?tree}
thread_log=${2:?thread log}
time_log=${3:-}
[ -f "$thread_log" ] || { echo "thread labels: no log at $thread_log" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Test names as CTest lists them, one a line.
# A parameterised test's name ends with its parameter ("  # GetParam() = 3"), left out here
# as the watch knows the test by its filter.
list_tests() { (cd "$tree" && ctest -N "$@") | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' | sed 's/  # .*$//' | sort -u; }
list_tests >"$work/all"
list_tests -L '^threads$' >"$work/labelled"
list_tests -L '^waits$' >"$work/waiting"
# GoogleTest names a disabled test DISABLED_...; CTest lists it without the prefix.
sed 's/DISABLED_//g' "$thread_log" | sort -u >"$work/started"
comm -12 "$work/started" "$work/all" >"$work/known"
comm -23 "$work/known" "$work/labelled" >"$work/missing"

[ -s "$work/all" ] || { echo "thread labels: $tree lists no tests" >&2; exit 1; }
# The watch must have seen something: tests of the engine start threads.
[ -s "$work/known" ] || { echo "thread labels: no test was seen starting a thread; was the watch preloaded?" >&2; exit 1; }

echo "tests that start a thread: $(wc -l <"$work/known"), labelled threads: $(wc -l <"$work/labelled")"
if [ -n "$time_log" ] && [ -s "$time_log" ]; then
  # Tests that took two seconds or more and spent less than a twentieth of it on a core (a
  # loaded machine gives a busy test a fifth of a core or less, so a wider bound misleads).
  awk '$3 >= 2 && $2 < $3 / 20 { print $1 }' "$time_log" | sort -u >"$work/idle"
  comm -23 "$work/idle" "$work/waiting" >"$work/idle-unlabelled"
  if [ -s "$work/idle-unlabelled" ]; then
    echo "tests that mostly wait without the waits label (they would run beside the busy ones):"
    sed 's/^/  /' "$work/idle-unlabelled"
  fi
fi
if [ -s "$work/missing" ]; then
  echo "thread labels: these tests start a thread without the threads label, so ThreadSanitizer never sees them:" >&2
  # The suite of each test, for the line to add to its folder's CMakeLists.txt.
  while read -r suite; do
    list_tests -L "^$suite\$" | comm -12 - "$work/missing" | sed "s/^/  $suite: /" >&2
  done < <((cd "$tree" && ctest --print-labels) | sed -nE 's/^ +([A-Za-z0-9_]+Tests)$/\1/p')
  echo "label them in the suite's CMakeLists.txt: strovane_test_labels(SUITE threads \"TestCase.*\" ...)" >&2
  exit 1
fi
