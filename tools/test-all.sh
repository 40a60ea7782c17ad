#!/usr/bin/env bash
# Everything `make test` runs, stage by stage, with the time each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp}
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
report=()

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  report+=("$(printf '%-28s %5d s' "$name" $((SECONDS - start)))")
}

# A tree without tests is an error; so is any test that GoogleTest skipped (the build turns
# its skip into a failure, see cmake/StrovaneStrictTests.cmake).
# The test suites record full allocation stacks, so that the leak suppressions can name
# library functions (tools/lsan.supp); the fuzzers keep the faster default.
run_ctest() {
  (cd "build/$1" && ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=64 \
     ctest --output-on-failure --no-tests=error --timeout 600 -j "$jobs")
}

# Suites whose code is built for concurrency run under ThreadSanitizer too.
tsan_suites=(ZzTests QUEXTests PlatformAudioTests PlatformCaptureTests EffectsTests VostTests VostVideoTests METests MEPlaybackTests MERenderTests MEExportTests MERecordingTests OfflineProcessingTests MIModelTests MIWidgetsTests)
run_tsan() {
  tools/build.sh tsan "${tsan_suites[@]}"
  # Each test is labelled with its suite; only the suites built here run, in parallel.
  local labels
  labels="^($(IFS='|'; echo "${tsan_suites[*]}"))\$"
  (cd build/tsan && ctest --output-on-failure --no-tests=error --timeout 600 -j "$jobs" -L "$labels")
}

total=$SECONDS
print_report() {
  local status=$?
  echo "=== time per stage"
  printf '%s\n' "${report[@]}"
  printf '%-28s %5d s\n' "total" $((SECONDS - total))
  [ $status -eq 0 ] || echo "=== FAILED (exit $status)"
}
trap print_report EXIT
stage "build (release)"       tools/build.sh release
stage "ctest fails on skips"  tools/check-ctest-fails-on-skips.sh release
stage "tests (release)"       run_ctest release
stage "end to end (release)"  tests/e2e/run.sh build/release
stage "build (asan+ubsan)"    tools/build.sh asan
stage "tests (asan+ubsan)"    run_ctest asan
stage "end to end (asan+ubsan)" env ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=64" \
  SHOW_SECONDS=30 tests/e2e/run.sh build/asan
stage "tests (tsan)"          run_tsan
stage "fuzz (seed corpora)"   tools/build.sh fuzz --run

