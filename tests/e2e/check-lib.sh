#!/usr/bin/env bash
# The end-to-end helpers that need no application, run on their own:
#   tests/e2e/check-lib.sh
# A run's pictures become PNG files at its end; one that cannot be converted (empty, or not
# a picture) is named, and the others are converted all the same.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/e2e/lib.sh
e2e_name=check-lib
out=$(mktemp -d)
runlog=$out/check-lib.log
trap 'rm -rf "$out"' EXIT

ffmpeg -loglevel error -y -f lavfi -i "testsrc=s=32x24" -frames:v 1 "$out/first.xwd" </dev/null
cp "$out/first.xwd" "$out/last.xwd"
: >"$out/empty.xwd"
echo "not a picture" >"$out/garbled.xwd"
pictures_to_png 2>"$out/said" || true

problems=()
for name in first last; do
  [ -s "$out/$name.png" ] || problems+=("$name.xwd was not converted")
  [ ! -e "$out/$name.xwd" ] || problems+=("$name.xwd was kept after its conversion")
done
for name in empty garbled; do
  grep -q "$name.xwd" "$out/said" || problems+=("$name.xwd was not named as bad")
  [ ! -e "$out/$name.png" ] || problems+=("$name.xwd left a PNG file")
done

# E2E_DISPLAYS cuts the range asked for to its own, or stands for it when they do not meet.
# Numbers far above any display in use, so that each answer is the range's first.
for case in "9101 9120|9001 9099|9001" "9050 9120|9001 9099|9050" "9001 9099|9040 9060|9040" \
  "9001 9099||9001"; do
  IFS='|' read -r asked bound expected <<<"$case"
  got=$(E2E_DISPLAYS=$bound free_display $asked) || got="none"
  [ "$got" = ":$expected" ] ||
    problems+=("free_display $asked with E2E_DISPLAYS='$bound' gave $got, not :$expected")
done
if [ "${#problems[@]}" -gt 0 ]; then
  echo "check-lib: $(printf '%s; ' "${problems[@]}")" >&2
  echo "check-lib: it said: $(cat "$out/said")" >&2
  exit 1
fi
echo "check-lib: passed"
