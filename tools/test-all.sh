#!/usr/bin/env bash
# Everything `make test` runs, stage by stage, with the time each stage took, the processor
# time its processes took (a stage started beside counts where it ends), and the ten slowest
# tests of each test stage.
#
# Three trees: release (gcc), asan (clang, AddressSanitizer + UndefinedBehaviorSanitizer, with
# the libFuzzer targets on the same libraries) and tsan (clang, ThreadSanitizer, only the suites
# whose tests carry the `threads` label). Work that mostly waits runs beside the busy work
# rather than after it: the end-to-end runs, and the tests labelled `waits`. The busy work
# runs at a lower priority, so that the waiting work gets a core the moment it needs one.
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp}
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
busy=(nice -n 10)
logs=$(mktemp -d)
report=()
slowest=()

# The processor time, in seconds, of every child this shell has waited for so far (`times`
# must run in this shell itself, not in a subshell of a command substitution).
children_cpu() {
  times >"$logs/times"
  # The last line is "XmY.YYYs XmY.YYYs": the children's user, then system time.
  tail -n 1 "$logs/times" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d\n", t }'
}

# stage NAME COMMAND...: runs in the foreground and notes its time, and the processor time
# its processes took (divided by the cores, what it would take on a machine of fewer).
stage() {
  local name=$1 start=$SECONDS cpu
  shift
  echo "=== $name"
  children_cpu >"$logs/cpu"
  # Not a pipe: the stage runs in this shell, where it notes its slowest tests.
  "$@" > >(tee "$logs/stage.log") 2>&1 || {
    local status=$?
    # A build's errors, a test run's list of failures with what its first assertions said, a
    # check's complaint.
    failed "$name (exit $status)" "$(grep -A4 -E ': Failure$' "$logs/stage.log" | head -n 30
      grep -E '\*\*\*|\[  FAILED  \]|error:|FAILED:|tests failed|The following tests' "$logs/stage.log" | tail -n 20)"
    exit "$status"
  }
  children_cpu >>"$logs/cpu"
  cpu=$(awk 'NR == 1 { a = $1 } NR == 2 { printf "%d", $1 - a }' "$logs/cpu")
  report+=("$(printf '%-34s %5d s  cpu %6d s' "$name" $((SECONDS - start)) "$cpu")")
}

# beside NAME COMMAND...: starts a stage that mostly waits; its output shows when it is
# collected (collect NAME), and its failure fails the run then.
declare -A beside_pid beside_start
beside() {
  local name=$1
  shift
  echo "=== $name (started beside the next stages)"
  beside_start[$name]=$SECONDS
  ("$@") >"$logs/$name.log" 2>&1 &
  beside_pid[$name]=$!
}
collect() {
  local name=$1 status=0
  wait "${beside_pid[$name]}" || status=$?
  echo "=== $name (collected)"
  cat "$logs/$name.log"
  report+=("$(printf '%-34s %5d s  (beside)' "$name" $((SECONDS - beside_start[$name])))")
  [ $status -eq 0 ] || {
    failed "$name (exit $status)" "$(tail -n 40 "$logs/$name.log")"
    return $status
  }
}

# failed NAME EXCERPT: what failed, repeated at the very end of the run, where a reader of
# only its last lines still sees it.
failed() {
  printf -- '--- %s\n%s\n' "$1" "$2" >>"$logs/failures"
}

# The ten slowest tests of the ctest logs given, for the closing note.
note_slowest() {
  local name=$1
  shift
  slowest+=("--- $name" "$(cat "$@" | sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' |
    sort -rn | awk 'NR <= 10 { printf "%9.2f s  %s\n", $1, $2 }')")
}

# ctest_in TREE LOG [PREFIX...] -- ARGS...: one ctest run (under PREFIX, e.g. nice), its
# output kept in LOG. A tree without tests is an error; so is any test that GoogleTest
# skipped (the build turns its skip into a failure, see cmake/StrovaneStrictTests.cmake).
ctest_in() {
  local tree=$1 log=$2 prefix=()
  shift 2
  while [ "$1" != -- ]; do prefix+=("$1"); shift; done
  shift
  (cd "build/$tree" && "${prefix[@]}" ctest --output-on-failure --timeout 600 "$@") >"$log" 2>&1
}

# run_suites TREE [ARGS...]: the tests of a tree; those labelled `waits` run beside the busy
# ones, each group on as many jobs as there are cores.
run_suites() {
  local tree=$1 status=0 waiting_status=0 waiting
  shift
  # The waiting group may be empty (no test carries `waits` today); the busy group may not.
  if [ "$(cd "build/$tree" && ctest -N -L '^waits$' "$@" | sed -n 's/^Total Tests: //p')" = 0 ]; then
    echo "(no test of this tree is labelled waits)" >"$logs/$tree-waits.log"
    waiting=
  else
    ctest_in "$tree" "$logs/$tree-waits.log" -- --no-tests=error -j "$jobs" -L '^waits$' "$@" &
    waiting=$!
  fi
  ctest_in "$tree" "$logs/$tree-busy.log" "${busy[@]}" -- --no-tests=error -j "$jobs" -LE '^waits$' "$@" ||
    status=$?
  [ -z "$waiting" ] || wait "$waiting" || waiting_status=$?
  cat "$logs/$tree-busy.log"
  echo "--- the tests labelled waits, run beside the others"
  cat "$logs/$tree-waits.log"
  note_slowest "tests ($tree)" "$logs/$tree-busy.log" "$logs/$tree-waits.log"
  [ $status -eq 0 ] && [ $waiting_status -eq 0 ]
}

# The release run also notes each test that starts a thread (tests/support/ThreadWatch.c)
# and how long each spent on a core; a thread started by a test without the `threads`
# label fails it (tools/check-thread-labels.sh).
run_release() {
  : >"$logs/threads.log"
  : >"$logs/times.log"
  LD_PRELOAD=$PWD/build/release/tests/libStrovaneThreadWatch.so \
    STROVANE_THREAD_LOG=$logs/threads.log STROVANE_TIME_LOG=$logs/times.log run_suites release
}

# The tests that start or meet a second thread, under ThreadSanitizer.
run_tsan() {
  run_suites tsan -L '^threads$'
}

total=$SECONDS
print_report() {
  local status=$?
  # Stages left running beside end with the run.
  for pid in "${beside_pid[@]}"; do kill "$pid" 2>/dev/null || true; done
  echo "=== ten slowest tests of each stage"
  printf '%s\n' "${slowest[@]}"
  echo "=== time per stage ($jobs cores)"
  printf '%s\n' "${report[@]}"
  children_cpu >"$logs/cpu"
  printf '%-34s %5d s  cpu %6d s\n' "total" $((SECONDS - total)) "$(cat "$logs/cpu")"
  if [ $status -ne 0 ] && [ -s "$logs/failures" ]; then
    echo "=== what failed"
    tail -n 60 "$logs/failures"
  fi
  rm -rf "$logs"
  [ $status -eq 0 ] || echo "=== FAILED (exit $status)"
}
trap print_report EXIT

stage "build (release)"                tools/build.sh release
stage "ctest fails on skips"           tools/check-ctest-fails-on-skips.sh release
stage "end-to-end helpers"             tests/e2e/check-lib.sh
beside "end to end (release)"          env SHOW_SECONDS=15 tests/e2e/run.sh build/release
# The walk of every state in the release build, and of the starting point and a sound selected
# (the states that walk every menu and the Preferences window) under the sanitizers. Every
# state is walked, or the walk fails; its budget is only a safety against a walk that would
# outlast the run. Two states side by side: on two cores they wait on the application more
# than they compute; the sanitizer walk's second state needs the first's menu bar. Its checks
# fail the run: an item that logged nothing, a key that did not do what its item does, a dialog
# that no longer opens, a state that lost what it was made with, a Preferences control without
# effect, an item or key no state chose that the walk lists no reason for. The release walk
# also accepts, with Return, each dialog the sound state opened (some 40 s); the sanitizer walk
# only cancels them.
beside "walk (release)"                env SHOW_SECONDS=15 WALK_JOBS=2 WALK_BUDGET=3000 WALK_DISPLAYS=401 tests/e2e/walk.sh build/release
stage "tests (release)"                run_release
stage "thread labels"                  tools/check-thread-labels.sh release "$logs/threads.log" "$logs/times.log"
stage "build (asan+ubsan)"             "${busy[@]}" tools/build.sh asan
collect "end to end (release)"
# The roads: whole tasks a person does, each checked from outside (tests/e2e/roads/).
beside "roads (release)"               env SHOW_SECONDS=15 tests/e2e/roads.sh build/release
beside "end to end (asan+ubsan)"       env SHOW_SECONDS=30 tests/e2e/run.sh build/asan
beside "walk (asan+ubsan)"             env SHOW_SECONDS=30 WALK_STATES="start sound" WALK_OKS= WALK_JOBS=1 WALK_BUDGET=2400 WALK_DISPLAYS=501 tests/e2e/walk.sh build/asan
stage "tests (asan+ubsan)"             run_suites asan
stage "fuzz (seed corpora)"            "${busy[@]}" tools/build.sh fuzz --run
stage "build (tsan)"                   "${busy[@]}" tools/build.sh tsan
stage "tests (tsan)"                   run_tsan
collect "end to end (asan+ubsan)"
collect "roads (release)"
collect "walk (release)"
collect "walk (asan+ubsan)"
