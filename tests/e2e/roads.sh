#!/usr/bin/env bash
# The roads: each script of tests/e2e/roads/ walks a few whole tasks in the real application
# under Xvfb, as a person does them, and checks what they made from outside (the saved
# package, the files written, the screen). Each takes its own X displays, home and settings,
# so ROADS_JOBS of them (default 2) run side by side.
#   tests/e2e/roads.sh [BUILD_DIR]      default build/release
# Every road's own log and pictures are left in BUILD_DIR/road-NAME/; a road that fails has
# its last lines shown, and the run fails once all have ended.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
jobs=${ROADS_JOBS:-2}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A pids=() started=()
failed=()

finish() {
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  cat "$logs/$name.log"
  echo "roads: $name ended with status $status in $((SECONDS - started[$name])) s"
  [ $status -eq 0 ] || failed+=("$name")
  unset "pids[$name]"
}

for script in tests/e2e/roads/*.sh; do
  [ -e "$script" ] || continue
  name=$(basename "$script" .sh)
  while [ "${#pids[@]}" -ge "$jobs" ]; do
    wait -n "${pids[@]}" 2>/dev/null || true
    for n in "${!pids[@]}"; do kill -0 "${pids[$n]}" 2>/dev/null || finish "$n"; done
  done
  started[$name]=$SECONDS
  "$script" "$build" >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
done
for n in "${!pids[@]}"; do finish "$n"; done
# Each failed road's last lines again at the end, where a reader of only the run's tail sees
# what failed rather than the roads that ended after it.
for n in "${failed[@]}"; do
  echo "roads: the last lines of $n:"
  tail -n 15 "$logs/$n.log" | sed "s/^/  $n| /"
done
[ "${#failed[@]}" -eq 0 ] || { echo "roads: FAILED: ${failed[*]}" >&2; exit 1; }
echo "roads: passed"
