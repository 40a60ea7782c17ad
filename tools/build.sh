#!/usr/bin/env bash
# Configures (once) and builds one of the project's build trees under build/.
#   tools/build.sh release          optimised build with debug info: app, tests, benchmarks
#   tools/build.sh asan             AddressSanitizer + UndefinedBehaviorSanitizer, tests only
#   tools/build.sh tsan TARGET...   ThreadSanitizer, the named test targets only
#   tools/build.sh fuzz [--run]     libFuzzer targets with clang; --run runs each on its seeds
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:?build kind}
shift || true
dir=build/$kind
launcher=()
if command -v ccache >/dev/null; then
  # Paths relative to the checkout, so that another clone (CI's) reuses the same cache.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure() {
  [ -f "$dir/build.ninja" ] && return 0
  cmake -G Ninja -S . -B "$dir" -Wno-dev --log-level=WARNING "${launcher[@]}" "$@" >/dev/null
}

targets=()
case $kind in
  release)
    configure -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
  asan)
    configure -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DSTROVANE_SANITIZE=address,undefined -DSTROVANE_BENCH=OFF ;;
  tsan)
    configure -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DSTROVANE_SANITIZE=thread -DSTROVANE_BENCH=OFF
    # Regenerate first when folders came or went, so that the query below sees new suites;
    # then keep only the named suites that exist yet.
    ninja -C "$dir" build.ninja >/dev/null
    for t in "$@"; do
      ninja -C "$dir" -t query "$t" >/dev/null 2>&1 && targets+=("$t")
    done
    [ ${#targets[@]} -gt 0 ] || { echo "no suites for ThreadSanitizer yet"; exit 0; } ;;
  fuzz)
    CC=clang CXX=clang++ configure -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DSTROVANE_FUZZ=ON -DSTROVANE_TESTS=OFF -DSTROVANE_BENCH=OFF
    targets=(fuzzers) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

ninja -C "$dir" "${targets[@]}" | grep -vE '^\[[0-9]+/[0-9]+\] ' || true
# grep hides ninja's progress lines; take ninja's own status back.
[ "${PIPESTATUS[0]}" -eq 0 ] || { echo "build $kind failed" >&2; exit 1; }

if [ "$kind" = fuzz ] && [ "${1:-}" = --run ]; then
  seconds=${FUZZ_SECONDS:-15}
  found=0
  for fuzzer in "$dir"/tests/fuzz/*; do
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
    found=1
    name=$(basename "$fuzzer")
    seeds=tests/fuzz/corpus/$name
    work=$(mktemp -d)
    # New inputs go to the scratch folder; the committed seeds are only read.
    corpora=("$work")
    [ -d "$seeds" ] && corpora+=("$seeds")
    echo "fuzz $name for ${seconds}s"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
         -print_final_stats=0 "${corpora[@]}" >"$work.log" 2>&1; then
      tail -n 60 "$work.log" >&2
      echo "fuzzer $name found a failure" >&2
      exit 1
    fi
    rm -rf "$work" "$work.log"
  done
  [ $found -eq 1 ] || echo "no fuzz targets yet"
fi
