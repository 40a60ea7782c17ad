#!/usr/bin/env bash
# The end-to-end helpers that need no application, run on their own:
#   tests/e2e/check-lib.sh
# A run's pictures become PNG files at its end; one that cannot be converted (empty, or not
# a picture) is named, and the others are converted all the same. The walk judges a step
# settled from the application's log as it grows (tests/e2e/walk-log.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/e2e/lib.sh
. tests/e2e/walk-log.sh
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

# E2E_DISPLAYS cuts the range asked for to its own, or stands for it when they do not meet;
# a cut range whose numbers are all taken goes on in the rest of E2E_DISPLAYS. Numbers far
# above any display in use, so that each answer is the first one not taken here (9050 and
# 9051 are held by lock files of this check).
display_locks=()
for lock in /tmp/.X9050-lock /tmp/.X9051-lock; do
  [ -e "$lock" ] || { : >"$lock"; display_locks+=("$lock"); }
done
trap 'rm -rf "$out"; [ "${#display_locks[@]}" -eq 0 ] || rm -f "${display_locks[@]}"' EXIT
for case in "9101 9120|9001 9099|9001" "9060 9120|9001 9099|9060" "9001 9099|9040 9060|9040" \
  "9001 9099||9001" "9051 9120|9001 9051|9001" "9048 9051|9040 9099|9048" "9050 9051|9045 9055|9045" \
  "9050 9051||none"; do
  IFS='|' read -r asked bound expected <<<"$case"
  got=$(E2E_DISPLAYS=$bound free_display $asked) || got="none"
  [ "$got" = ":$expected" ] || [ "$got" = "$expected" ] ||
    problems+=("free_display $asked with E2E_DISPLAYS='$bound' gave $got, not :$expected")
done

# settle_case NAME ID KEYS LINE VERDICT...: a step that sent KEYS keys, choosing the menu item
# ID (none: "-"); after each LINE the application logs, whether the step has settled
# (VERDICT: yes or no).
settle_cases=0
settle_case() {
  local name=$1 id=$2 keys=$3 line want got
  shift 3
  settle_cases=$((settle_cases + 1))
  log=$out/settle-$settle_cases.log
  : >"$log"
  if [ "$id" = - ]; then log_mark; else log_mark "$id"; fi
  while [ "$#" -gt 0 ]; do
    line=$1 want=$2
    shift 2
    printf '%s\n' "$line" >>"$log"
    if settled "$keys"; then got=yes; else got=no; fi
    [ "$got" = "$want" ] || problems+=("$name: after \"$line\" the step settled: $got, not $want")
  done
}
progress_shown='window shown QWidget "MINewProgressBarDlg" "Testing Progress Bars..."'
progress_hidden='window hidden QWidget "MINewProgressBarDlg" "Testing Progress Bars..."'
# The menu's Return is handled before its item begins; the item works under its progress
# window, and its alert comes once that has gone.
settle_case "an item with a progress, then an alert" debug.quorvThree 2 \
  "key done Down" no "key done Return" no "action debug.quorvThree begins" no \
  "$progress_shown" no 'focus QPushButton "" in "MINewProgressBarDlg" of "MINewProgressBarDlg"' no \
  "$progress_hidden" no 'window shown QMessageBox "" "Strovane-AV"' yes
settle_case "an item that opens a modal dialog" file.new 1 \
  "key done Return" no "action file.new begins" no \
  'window shown QDialog "fNewDocumentPropertiesView" "New Document Properties"' yes
settle_case "an item that works under a progress window and returns" edit.split 3 \
  "action edit.split begins" no "$progress_shown" no "key done Return" no "$progress_hidden" no \
  "action edit.split returned" yes
# The Return that opened a submenu is handled once the submenu has listed its items, after
# the mark of the step that chooses in it.
settle_case "the first item of a submenu" audio.fadeIn 1 \
  "key done Return" no "action audio.fadeIn begins" no "action audio.fadeIn returned" yes
settle_case "another item than the one chosen" debug.quorvThree 2 \
  "key done Return" no "action edit.copy begins" no "action edit.copy returned" no
# A window that stood before the item began is no window of the item's.
settle_case "an item that hides another window and opens its own" debug.stacking 1 \
  "action debug.stacking begins" no 'window hidden QWidget "MIDockBarWindow" "Dock Bar"' no \
  'window shown QDialog "" "Stacking"' yes
settle_case "an item whose dialog closes while it still runs" debug.errorPanel 1 \
  "action debug.errorPanel begins" no 'window shown QDialog "" "Error"' yes \
  'window hidden QDialog "" "Error"' no "action debug.errorPanel returned" yes
settle_case "an item that runs another inside" edit.paste 1 \
  "action edit.paste begins" no "action edit.copy begins" no "action edit.copy returned" no \
  "action edit.paste returned" yes
# A key that chose no item settles once it is handled.
settle_case "a key" - 1 "key done Down" yes

# Pictures are judged once steady, and a judgement that never comes true fails the run with
# the reason its check gave; the first paints of windows are counted by their titles. No
# application runs: a wait is a plain deadline of SHOW_SECONDS (6 s: ample for the processes of a
# look on a loaded machine). The "window" here is a list of
# pictures taken in turn, one at each look, over again.
picture_case() {
  local name=$1 want=$2 got status=0
  shift 2
  printf '%s\n' "$@" >"$out/frames"
  : >"$out/looked"
  (
    show_seconds=6 window=w
    fail() { echo "FAILED: $*" >"$out/failed"; exit 1; }
    screenshot() {
      local frame
      frame=$(sed -n "$(($(wc -l <"$out/looked") % $(wc -l <"$out/frames") + 1))p" "$out/frames")
      echo "$frame" >>"$out/looked"
      cp "$out/$frame.xwd" "$out/$1.xwd"
    }
    shows_last() { cmp -s "$out/$1.xwd" "$out/last.xwd" || { picture_why="not yet the last picture"; return 1; }; }
    await_picture judged shows_last "the picture never came"
  ) || status=$?
  [ $status -eq 0 ] && got=passed || got="failed: $(cat "$out/failed" 2>/dev/null)"
  case $want in
    passed) [ "$got" = passed ] || problems+=("$name: $got") ;;
    *) [[ $got == *"$want"* ]] || problems+=("$name: $got, not a failure saying \"$want\"") ;;
  esac
  rm -f "$out/failed"
}
ffmpeg -loglevel error -y -f lavfi -i "testsrc=s=32x24" -frames:v 1 "$out/first.xwd" </dev/null
ffmpeg -loglevel error -y -f lavfi -i "color=c=red:s=32x24" -frames:v 1 "$out/last.xwd" </dev/null
picture_case "a picture at once as awaited" passed last last
picture_case "a picture that comes after a steady other" passed first first last last
picture_case "a picture never awaited" "the picture never came (not yet the last picture" first
picture_case "a window that never stands still" "never stood still" first last
app_log=$out/painted.log
printf '%s\n' 'window shown MIDocumentWindow "" "Song*"' 'window painted MIDocumentWindow "" "Song*"' \
  'window painted QWidget "MIPalette" "Parameters of "Echo" 2"' >"$app_log"
for case in '^Song\*?$|1' '^Parameters of |1' '^Overview$|0'; do
  [ "$(painted_count "${case%|*}")" = "${case#*|}" ] ||
    problems+=("painted_count ${case%|*} gave $(painted_count "${case%|*}"), not ${case#*|}")
done

# A wait on the application's log fails at once when an alert stands or shows meanwhile, naming
# the alert's text (logged with it); an alert answered before the wait, or one the wait stands
# for on purpose (alert_expected), lets it wait on. No application runs: a wait is a plain
# deadline of twice SHOW_SECONDS (2 s here); the lines AFTER come 0.3 s into it.
#   alert_case NAME WANT EXPECTED TEXT BEFORE AFTER: await_line for TEXT with the log BEFORE,
#   AFTER added later; WANT "passed" or a part of the failure; EXPECTED "yes" under
#   alert_expected.
alert_case() {
  local name=$1 want=$2 expected=$3 text=$4 before=$5 after=$6 got status=0 writer
  app_log=$out/alerts.log
  printf '%s' "$before" >"$app_log"
  (sleep 0.3 && printf '%s' "$after" >>"$app_log") &
  writer=$!
  (
    show_seconds=1
    fail() { echo "FAILED: $*" >"$out/failed"; exit 1; }
    if [ "$expected" = yes ]; then
      alert_expected=1 await_line "$text" 0 "the case"
    else
      await_line "$text" 0 "the case"
    fi
  ) || status=$?
  wait "$writer"
  [ $status -eq 0 ] && got=passed || got="failed: $(cat "$out/failed" 2>/dev/null)"
  case $want in
    passed) [ "$got" = passed ] || problems+=("await_line, $name: $got") ;;
    *) [[ $got == *"$want"* ]] || problems+=("await_line, $name: $got, not a failure saying \"$want\"") ;;
  esac
  rm -f "$out/failed"
}
shown=$'window shown QMessageBox "" "Strovane-AV"\n'
said=$'alert text: Unable to open file "b.wav": Unsupported file format\n'
hidden=$'window hidden QMessageBox "" "Strovane-AV"\n'
painted=$'window painted QMessageBox "" "Strovane-AV"\n'
named='showed an alert: "Unable to open file "b.wav": Unsupported file format"'
alert_case "an alert standing" "$named" no "importing " "$shown$said" ""
alert_case "an alert shown during the wait" "$named" no "importing " "" "$shown$said"
alert_case "an alert shown and answered during the wait" "$named" no "importing " "" "$shown$said$hidden"
alert_case "an alert whose text comes later" "$named" no "importing " "$shown" "$said"
alert_case "an alert answered before the wait" passed no "importing " "$shown$said$hidden" $'importing b\n'
alert_case "an alert the wait stands for" passed yes "window painted QMessageBox " "$shown$said" "$painted"
alert_case "no line and no alert" 'no "importing " in the log: the case' no "importing " "" ""

# The sounds read from outside: the largest difference of two sounds, whichever its sign; the
# package's own sound files as WAVE files, and one cut short refused.
sox -n -r 48000 -c 2 "$out/sine.wav" synth 0.1 sine 440 gain -6 </dev/null
sox "$out/sine.wav" "$out/half.wav" vol 0.5
sox "$out/sine.wav" "$out/inverted.wav" vol -1
sox -n -r 48000 -c 2 "$out/silent.wav" trim 0 4800s </dev/null
sox "$out/silent.wav" "$out/raised.wav" dcshift 0.3
for case in "sine sine 0 0" "sine half 0.24 0.26" "sine inverted 0.99 1.01" "silent raised 0.29 0.31"; do
  read -r a b low high <<<"$case"
  got=$(difference "$out/$a.wav" "$out/$b.wav")
  awk -v d="$got" -v lo="$low" -v hi="$high" 'BEGIN { exit !(d >= lo && d <= hi) }' ||
    problems+=("difference of $a and $b gave $got, not $low to $high")
done
python3 - "$out" <<'MTGA'
import struct, sys
frames = [(int(3000 * ((i % 7) - 3)), -int(1000 * (i % 5))) for i in range(4800)]
data = b''.join(struct.pack('>hh', l, r) for l, r in frames)
header = b'MTGA' + struct.pack('>IIIIQ', 1, 48000, 2, 0, len(frames))
open(sys.argv[1] + '/whole.mtga', 'wb').write(header + data)
open(sys.argv[1] + '/short.mtga', 'wb').write(header + data[:-4])
with open(sys.argv[1] + '/whole.raw', 'wb') as f:
    f.write(b''.join(struct.pack('<hh', l, r) for l, r in frames))
MTGA
sox -t raw -e signed-integer -b 16 -r 48000 -c 2 "$out/whole.raw" "$out/whole-expected.wav"
mtga_case() {
  local name=$1 want=$2 got status=0
  (
    fail() { echo "FAILED: $*" >"$out/failed"; exit 1; }
    mtga_to_wav "$out/$name.mtga" "$out/$name-read.wav"
    echo "$mtga_header" >"$out/header"
  ) || status=$?
  if [ "$want" = passed ]; then
    [ $status -eq 0 ] || { problems+=("mtga_to_wav $name: $(cat "$out/failed")"); return; }
    [ "$(cat "$out/header")" = "48000 2 4800" ] || problems+=("mtga_to_wav $name: the header read as $(cat "$out/header")")
    got=$(difference "$out/$name-read.wav" "$out/whole-expected.wav")
    [ "$got" = 0.000000 ] || problems+=("mtga_to_wav $name: its samples differ by up to $got")
  else
    [ $status -ne 0 ] && grep -q -- "$want" "$out/failed" || problems+=("mtga_to_wav $name: not refused with \"$want\"")
  fi
  rm -f "$out/failed"
}
mtga_case whole passed
mtga_case short "holds 19224 bytes for 4800 frames of 2 channels"

# An object in a document window's timeline is found between the ruler and the scroll bar
# with its zoom slider (which always differ from the timeline's background), and nowhere
# else: a picture with the ruler and the slider only shows no object.
timeline_picture() {
  ffmpeg -loglevel error -y -f lavfi -i "color=c=0xd8d8d8:s=200x300" \
    -vf "drawbox=x=0:y=0:w=200:h=56:c=0x404040:t=fill,drawbox=x=0:y=284:w=120:h=16:c=0x202020:t=fill$1" \
    -frames:v 1 -pix_fmt bgra "$out/$2.xwd" </dev/null
}
timeline_picture "" timeline-empty
timeline_picture ",drawbox=x=10:y=120:w=150:h=40:c=0x3050a0:t=fill" timeline-object
timeline_picture ",drawbox=x=10:y=266:w=150:h=10:c=0x3050a0:t=fill" timeline-low-object
for case in "timeline-empty|" "timeline-object|120" "timeline-low-object|266"; do
  got=$(timeline_object_row "${case%|*}")
  [ "$got" = "${case#*|}" ] || problems+=("timeline_object_row ${case%|*} gave \"$got\", not \"${case#*|}\"")
done

if [ "${#problems[@]}" -gt 0 ]; then
  echo "check-lib: $(printf '%s; ' "${problems[@]}")" >&2
  echo "check-lib: it said: $(cat "$out/said")" >&2
  exit 1
fi
echo "check-lib: passed"
