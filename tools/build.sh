#!/usr/bin/env bash
# Configures (once) and builds one of the project's build trees under build/.
#   tools/build.sh release          optimised build with debug info: app, tests, benchmarks
#   tools/build.sh asan             AddressSanitizer + UndefinedBehaviorSanitizer with clang:
#                                   app, tests and the libFuzzer targets on the same libraries
#   tools/build.sh tsan [TARGET...] ThreadSanitizer with clang: the suites with tests labelled
#                                   `threads` (strovane_test_labels), or the named targets
#   tools/build.sh fuzz [--run]     the libFuzzer targets of the asan tree (only what they
#                                   link); --run runs each on its seeds
#   tools/build.sh coverage         gcc with gcov's counters: the application and the helpers
#                                   of the end-to-end scripts only; every run of them adds to
#                                   the .gcda files beside the objects (tools/class-coverage.py)
# The sanitizer trees keep line tables only (enough for a stack trace) and build no
# benchmarks. JOBS=N caps ninja's parallel jobs (default: ninja's own).
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:?build kind}
shift || true
# The fuzzers live in the asan tree: the engine is compiled once for its tests and them.
dir=build/${kind/#fuzz/asan}
launcher=()
if command -v ccache >/dev/null; then
  # Paths relative to the checkout, so that another clone (CI's) reuses the same cache.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Objects made with a precompiled header are kept only when its defines and time stamps
  # are left out of the comparison; the header's content still counts.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
fi

# Configures once; a tree configured otherwise before (another compiler, other options) is
# made afresh, since CMake keeps the first compiler of a tree.
configure() {
  local settings="$*"
  if [ -f "$dir/build.ninja" ] && [ "$(cat "$dir/.strovane-configure" 2>/dev/null)" = "$settings" ]; then
    return 0
  fi
  rm -rf "$dir"
  cmake -G Ninja -S . -B "$dir" -Wno-dev --log-level=WARNING "${launcher[@]}" "$@" >/dev/null
  echo "$settings" >"$dir/.strovane-configure"
}

# Sanitizer trees: clang, light optimisation, line tables only (enough for a stack trace), no
# benchmarks. The asan tree's libraries also carry the fuzzer's coverage counters, so that
# the fuzzers link them instead of compiling the engine again. Clang 19: its test processes
# start and end faster (an empty suite: 0.3 s against clang 14's 0.5 s), and its LeakSanitizer
# finds the thread-local data of a library loaded late, where earlier versions guess and, with
# this C library, can crash at exit.
sanitizer=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only"
  -DSTROVANE_BENCH=OFF)
tsan=("${sanitizer[@]}" -DSTROVANE_SANITIZE=thread)
asan=("${sanitizer[@]}" -DSTROVANE_SANITIZE=address,undefined -DSTROVANE_FUZZ=ON)
# Coverage tree: gcc (its gcov reads the counters), light optimisation and the release tree's
# NDEBUG, so that the end-to-end scripts see the application as they see the release one. No
# inlining: a function inlined into its caller (at -O1 a small one, or one called once) counts
# nothing of its own, and would show as never run.
# tools/coverage-dump.c is linked into each program, which then writes its counters also when
# ended by SIGTERM (as the walk ends each state's application). It is compiled beside the
# tree, not in it: the configure step links test programs with it before the tree exists.
coverage_dump=$PWD/build/coverage-dump.o
coverage=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_C_FLAGS_DEBUG=-O1 -fno-inline -g -DNDEBUG --coverage"
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -fno-inline -g -DNDEBUG --coverage"
  "-DCMAKE_EXE_LINKER_FLAGS=--coverage $coverage_dump" -DSTROVANE_BENCH=OFF)

targets=()
case $kind in
  release)
    configure -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
  asan)
    configure "${asan[@]}" ;;
  coverage)
    mkdir -p build
    [ "$coverage_dump" -nt tools/coverage-dump.c ] || gcc -O1 -c tools/coverage-dump.c -o "$coverage_dump"
    configure "${coverage[@]}"
    targets=(strovane-av e2e-dragsource) ;;
  fuzz)
    configure "${asan[@]}"
    targets=(fuzzers) ;;
  tsan)
    configure "${tsan[@]}"
    if [ $# -eq 0 ]; then
      targets=(threaded-tests)
    else
      # Regenerate first when folders came or went, so that the query below sees new suites;
      # a named target that is not one is an error, never quietly left out.
      ninja -C "$dir" build.ninja >/dev/null
      for t in "$@"; do
        ninja -C "$dir" -t query "$t" >/dev/null 2>&1 || { echo "tsan: no target named $t" >&2; exit 1; }
        targets+=("$t")
      done
    fi ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

# grep hides ninja's progress lines; ninja's own status is taken before anything else runs
# (after `|| true` the pipeline's statuses would be true's).
status=0
ninja -C "$dir" ${JOBS:+-j"$JOBS"} "${targets[@]}" | grep -vE '^\[[0-9]+/[0-9]+\] ' || status=("${PIPESTATUS[@]}")
[ "${status[0]}" -eq 0 ] || { echo "build $kind failed" >&2; exit 1; }

# Runs one fuzzer on its seeds for the given time; prints the end of its log on a failure.
fuzz_one() {
  local name=$1 seconds=$2 fuzzer=$dir/tests/fuzz/$1 seeds=tests/fuzz/corpus/$1 work
  work=$(mktemp -d)
  # New inputs go to the scratch folder; the committed seeds are only read.
  local corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=0 "${corpora[@]}" >"$work.log" 2>&1; then
    tail -n 60 "$work.log" >&2
    echo "fuzzer $name found a failure" >&2
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log"
}

if [ "$kind" = fuzz ] && [ "${1:-}" = --run ]; then
  seconds=${FUZZ_SECONDS:-15}
  # Every fragment tests/fuzz/NAME.cmake declares the fuzzer NAME: each must have been built.
  fragments=(tests/fuzz/*.cmake)
  [ -f "${fragments[0]}" ] || { echo "fuzz: no fuzz targets declared in tests/fuzz" >&2; exit 1; }
  names=()
  for fragment in "${fragments[@]}"; do
    name=$(basename "$fragment" .cmake)
    fuzzer=$dir/tests/fuzz/$name
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || { echo "fuzz: fuzzer $name was not built" >&2; exit 1; }
    names+=("$name")
  done
  # One fuzzer per core at a time; a fuzzer that fails leaves a mark, checked once all end.
  marks=$(mktemp -d)
  for name in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    echo "fuzz $name for ${seconds}s"
    (fuzz_one "$name" "$seconds" || touch "$marks/$name") &
  done
  wait
  failures=$(ls "$marks")
  rm -rf "$marks"
  [ -z "$failures" ] || { echo "fuzz: failed: $failures" >&2; exit 1; }
fi
