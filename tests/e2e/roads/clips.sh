#!/usr/bin/env bash
# Roads through the recorder and the clip and video commands, in the real application
# under Xvfb, each result checked from outside: the takes and the exported sounds read with
# sox and soxi, the still's picture compared with the movie's frame, dialogs reopened after
# a restart.
#   tests/e2e/roads/clips.sh [BUILD_DIR]        default build/release
# The recorder records from a private JACK server (the dummy driver) into whose inputs a
# JACK client plays a sine; every other road runs on the null audio device.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-clips "${1:-build/release}" 641 660

mkdir -p "$work/documents" "$work/media" "$work/exports"

# ---- the application's log ----

# Waits for a user-command line (an extended regular expression after "USRCMD <time> : ").
clips_await_command() {
  local pattern=$1 what=$2
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  until grep -qE "USRCMD .* : $pattern" "$log"; do
    app_running || fail_ended "while waiting for \"$pattern\" ($what)"
    if stall_over; then
      record_stacks "no \"$pattern\""
      fail "$what (no \"$pattern\" in $log; $stall_why)"
    fi
    sleep 0.1
  done
}
clips_count_commands() { grep -cE "USRCMD .* : $1" "$log" || true; }
# Waits until more than COUNT lines match PATTERN: clips_await_more PATTERN COUNT WHAT.
clips_await_more() {
  local pattern=$1 count=$2 what=$3
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  until [ "$(grep -cE -- "$pattern" "$log" || true)" -gt "$count" ]; do
    app_running || fail_ended "while waiting for \"$pattern\" ($what)"
    if stall_over; then
      record_stacks "no further \"$pattern\""
      fail "$what (no further \"$pattern\" in $log; $stall_why)"
    fi
    sleep 0.1
  done
}
# The object lines logged with the last command named $1.
clips_logged_objects() {
  awk -v name="$1" '$0 ~ "USRCMD .* : " name "$" {n = NR; objects = ""}
    n && NR > n && /USRCMD .* : -- / {sub(/.* : -- /, ""); objects = objects $0 "\n"}
    n && NR > n && /USRCMD .* : [^-]/ {n = 0}
    END {printf "%s", objects}' "$log"
}

# ---- menus (the application runs with STROVANE_LOG_MENUS=1) ----

# clips_choose LETTER MENU TITLE: opens the menu with Alt+LETTER, waits until it has written
# its items ("menu MENU: [x]Title | [ ]Other"), and chooses the enabled item TITLE with the
# arrow keys and Return.
clips_choose() {
  local letter=$1 menu=$2 title=$3 n rank downs=()
  n=$(grep -c -F "menu $menu: " "$log" || true)
  menu_key "$window" "$letter"
  clips_await_more "^menu $menu: " "$n" "Alt+${letter^^} opened no $menu"
  rank=$(grep -F "menu $menu: " "$log" | tail -n 1 | sed 's/^[^:]*: //' |
    awk -v RS=' [|] ' -v t="$title" '{ sub(/\n$/, "") } /^\[x\]/ { n++; if (substr($0, 4) == t) { print n; exit } }')
  if [ -z "$rank" ]; then
    xdotool key Escape
    fail "\"$title\" is not an enabled item of $menu: $(grep -F "menu $menu: " "$log" | tail -n 1)"
  fi
  for ((i = 1; i < rank; i++)); do downs+=(Down); done
  [ "${#downs[@]}" -eq 0 ] || xdotool key "${downs[@]}"
  xdotool key Return
}

# ---- sounds read from outside ----

# The peak of a sound file (0 to 1).
clips_peak() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'; }

# File > Export Raw Audio... of the selection to PATH (without its extension): the files
# it made, one a line, in $exported.
clips_export() {
  local path=$1 dialog before count
  before=$(find "$work/exports" -type f | sort)
  count=$(count_lines "action file.exportRawAudio returned")
  clips_choose f menu.file "Export Raw Audio..."
  await_window dialog "$show_seconds" "^Export Raw Audio$" "File > Export Raw Audio... showed no dialog"
  xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$path"
  xdotool key Return
  await_gone "$show_seconds" "^Export Raw Audio$" || fail "the export dialog did not close for $path"
  await_exported "$work/exports" "$before" "$count" "the export to $path"
  note "exported: $(echo "$exported" | tr '\n' ';')"
}

# CLIPS_ROADS (default "1 2 4"): the roads to take; 2 takes road 3 with it.
clips_road() { [[ " ${CLIPS_ROADS:-1 2 4} " == *" $1 "* ]]; }

# The JACK server and its sine client, ended with the run.
jack_pid=
simple_pid=
clips_cleanup() {
  local status=$? pid
  set +e
  for pid in $simple_pid $jack_pid; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  (exit $status)
  e2e_cleanup
}
trap clips_cleanup EXIT

# ==== road 1: the recorder ====
# A JACK server of this run's own with the dummy driver; jack_simple_client plays its sine
# into the recorder's inputs. Take 1 is recorded with both inputs joined (one stereo file)
# and played back while the sine no longer reaches the inputs: the application's own output
# (recorded with jack_rec) carries the take. The left fader is dragged down (the lock moves
# both), the inputs are no longer joined, and take 2 is recorded: two mono files, quieter.
# Import makes clips of the takes, undone and redone (the saved package loses them and gets
# them back where they stood, its take files kept); the saved package's take files are read
# with sox, and a restart finds the clips again.

if clips_road 1; then
jack_name=strovane-road-clips-$$
jackd --no-realtime -n "$jack_name" -d dummy -r 48000 -p 256 >"$out/jackd.log" 2>&1 &
jack_pid=$!
export JACK_DEFAULT_SERVER=$jack_name
for _ in $(seq 1 100); do jack_lsp >/dev/null 2>>"$runlog" && break; sleep 0.1; done
jack_lsp >/dev/null 2>>"$runlog" || fail "the JACK server $jack_name did not start: $(cat "$out/jackd.log")"
jack_simple_client >"$out/jack-sine.log" 2>&1 &
simple_pid=$!
for _ in $(seq 1 100); do jack_lsp 2>>"$runlog" | grep -q "^jack_simple_client:output2$" && break; sleep 0.1; done

# The application's JACK ports are PortAudio's: in_0, in_1, out_0, out_1.
clips_sine_to_inputs() {
  local verb=$1 side
  for side in 0 1; do
    jack_"$verb" "jack_simple_client:output$((side + 1))" "PortAudio:in_$side" 2>>"$runlog" ||
      fail "jack_$verb could not link the sine and the input $side"
  done
}

takes=$work/documents/Takes
# The recorder's input device is the JACK server's, the default once it runs.
unset STROVANE_AUDIO
make_document "$takes" "$((show_seconds * 3))"
log=$out/recorder.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Takes$" "$takes.ZOK"
sound_files() { find "$takes.ZOK" -maxdepth 1 -name 'mtgaudiochunk0x*.mtga' -size +28c -printf '%f\n' | sort; }
sound_files >"$out/takes-before.txt"
clips_choose f menu.file "Audio Recording..."
await_window rec_panel "$show_seconds" "^Audio Recording$" "File > Audio Recording... opened no recorder"
for _ in $(seq 1 50); do jack_lsp 2>>"$runlog" | grep -q "^PortAudio:in_1$" && break; sleep 0.1; done
clips_sine_to_inputs connect
# The panel's controls, from its top-left corner: the strip of inputs 1/2 (left fader,
# Join), the transport row (Play, Stop, Record), Import at the bottom right.
panel_w=$(xdotool getwindowgeometry "$rec_panel" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
panel_h=$(xdotool getwindowgeometry "$rec_panel" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
play_xy=(31 $((panel_h - 84)))
stop_xy=(77 $((panel_h - 84)))
record_xy=(169 $((panel_h - 84)))
import_xy=($((panel_w - 51)) $((panel_h - 23)))
join_xy=(22 $((panel_h - 117)))
fader_x=21
fader_y=90
click_panel() { xdotool mousemove --window "$rec_panel" "$1" "$2" click 1; }
sleep 1
screenshot recorder-open "$rec_panel"

# record_take SHOT: Record, about two seconds (the recorder's duration counts), Stop.
record_take() {
  local shot=$1 files
  click_panel "${record_xy[@]}"
  files=
  for _ in $(seq 1 100); do
    files=$(sound_files | comm -13 "$out/takes-before.txt" -)
    [ -n "$files" ] && break
    sleep 0.1
  done
  [ -n "$files" ] || fail "Record wrote no take file into $takes.ZOK"
  sleep 2
  screenshot "$shot-recording" "$rec_panel"
  click_panel "${stop_xy[@]}"
  sleep 1
  screenshot "$shot" "$rec_panel"
  new_takes=$(sound_files | comm -13 "$out/takes-before.txt" -)
  sound_files >"$out/takes-before.txt"
}

record_take take1
take1_files=$new_takes
[ "$(echo "$take1_files" | wc -l)" = 1 ] || fail "take 1, its inputs joined, is not one file: $take1_files"
# Played back with the sine away from the inputs: what the application plays is the take.
clips_sine_to_inputs disconnect
jack_rec -f "$out/take1-played.wav" -d 3 PortAudio:out_0 PortAudio:out_1 >"$out/jack-rec.log" 2>&1 &
rec_pid=$!
click_panel "${play_xy[@]}"
sleep 0.5
screenshot take1-playing "$rec_panel"
wait "$rec_pid" || fail "jack_rec could not record the application's output: $(cat "$out/jack-rec.log")"
clips_sine_to_inputs connect
played_peak=$(clips_peak "$out/take1-played.wav")
below 0.05 "$played_peak" || fail "Play in the recorder played nothing (the output's peak is $played_peak)"

# The left fader dragged down to about a third of its travel: with the lock on, the right
# input follows.
xdotool mousemove --window "$rec_panel" "$fader_x" "$fader_y" mousedown 1
for y in 100 120 140 150; do xdotool mousemove --window "$rec_panel" "$fader_x" "$y"; sleep 0.05; done
xdotool mouseup 1
click_panel "${join_xy[@]}"
sleep 0.5
screenshot recorder-fader-down "$rec_panel"
record_take take2
take2_files=$new_takes
[ "$(echo "$take2_files" | wc -l)" = 2 ] || fail "take 2, its inputs no longer joined, is not two files: $take2_files"

# Import asks how to place the clips of two takes: Return takes its default, one after the
# other.
click_panel "${import_xy[@]}"
await_window stacking "$show_seconds" "^Stacking$" "Import of two takes did not ask how to place them"
xdotool windowfocus --sync "$stacking" 2>>"$runlog" || true
sleep 0.3
xdotool key Return
await_gone "$show_seconds" "^Audio Recording$" || fail "Import did not close the recorder"
clips_await_command "Importe Selected Takes" "Import made no clips of the takes"
steady_shot takes-imported "$window"
save_or_fail "the takes"
# The import is one edit: undone, the takes' clips go from the saved package; redone, they
# stand again where they stood. The take files stay in the package all along.
take_places() { object_records "$takes.ZOK" | awk -F '\t' '$1 ~ /^Take_/' | sort; }
take_places >"$out/takes-imported-places.txt"
[ "$(grep -c . "$out/takes-imported-places.txt")" = 3 ] ||
  fail "the saved package does not hold three clips of the takes: $(object_records "$takes.ZOK" | tr '\n\t' '; ')"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+z
read_held
[[ $held == *" || [x]Redo Create Clips || "* ]] || fail "after the import's Undo the application holds \"$held\""
save_or_fail "the import undone"
[ -z "$(take_places)" ] || fail "after the import's Undo the saved package still holds $(take_places | tr '\n\t' '; ')"
for f in $take1_files $take2_files; do
  [ -s "$takes.ZOK/$f" ] || fail "the import undone and saved, the package lost the take file $f"
done
screenshot takes-undone "$window"
xdotool key --clearmodifiers ctrl+shift+z
read_held
[[ $held == "[x]Undo Create Clips || "* ]] || fail "after the import's Redo the application holds \"$held\""
save_or_fail "the import redone"
take_places >"$out/takes-redone-places.txt"
cmp -s "$out/takes-imported-places.txt" "$out/takes-redone-places.txt" ||
  fail "the import redone, the saved takes' clips stand as $(tr '\n\t' '; ' <"$out/takes-redone-places.txt"), not as imported: $(tr '\n\t' '; ' <"$out/takes-imported-places.txt")"
screenshot takes-redone "$window"
quit_app "$log"

# The saved takes, read from outside: take 1 stereo, take 2 two mono files, each about two
# seconds at 48 kHz; take 1 as loud as the sine, take 2 well under it and its two sides alike.
for f in $take1_files $take2_files; do
  [ -s "$takes.ZOK/$f" ] || fail "the saved package lost the take file $f"
done
mtga_to_wav "$takes.ZOK/$take1_files" "$out/take1.wav"
read -r rate channels frames <<<"$mtga_header"
[ "$rate $channels" = "48000 2" ] || fail "take 1 is $rate Hz, $channels channels, not 48 kHz stereo"
[ "$frames" -ge 72000 ] && [ "$frames" -le 480000 ] || fail "take 1 holds $frames frames, not about two seconds"
[ "$(soxi -s "$out/take1.wav")" = "$frames" ] || fail "take 1's header says $frames frames, its data $(soxi -s "$out/take1.wav")"
take1_peak=$(clips_peak "$out/take1.wav")
below 0.1 "$take1_peak" || fail "take 1's peak is $take1_peak: the sine was not recorded"
below "$(awk -v p="$take1_peak" 'BEGIN {print p * 0.7}')" "$played_peak" ||
  fail "take 1 played at a peak of $played_peak, recorded at $take1_peak"
side=0
for f in $take2_files; do
  side=$((side + 1))
  mtga_to_wav "$takes.ZOK/$f" "$out/take2-$side.wav"
  read -r rate channels frames <<<"$mtga_header"
  [ "$rate $channels" = "48000 1" ] || fail "take 2's file $side is $rate Hz, $channels channels, not 48 kHz mono"
  [ "$frames" -ge 72000 ] && [ "$frames" -le 480000 ] || fail "take 2's file $side holds $frames frames"
  peak=$(clips_peak "$out/take2-$side.wav")
  eval "take2_peak_$side=$peak"
  below 0.001 "$peak" || fail "take 2's file $side is silent"
  # The fader ends at about -24 dB.
  ratio=$(awk -v a="$peak" -v b="$take1_peak" 'BEGIN {print 20 * log(a / b) / log(10)}')
  below "$ratio" -18 && below -30 "$ratio" ||
    fail "take 2's file $side peaks at $peak ($ratio dB) after the fader went to about -24 dB; take 1 at $take1_peak"
done
below "$(awk -v a="$take2_peak_1" -v b="$take2_peak_2" 'BEGIN {d = a - b; print (d < 0 ? -d : d) / a}')" 0.05 ||
  fail "the locked faders left the two inputs apart: peaks $take2_peak_1 and $take2_peak_2"
note "takes: take 1 peak $take1_peak (played $played_peak), take 2 peaks $take2_peak_1 and $take2_peak_2"

# After a restart the document holds a clip of each take file.
log=$out/recorder-reopened.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Takes$" "$takes.ZOK"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
xdotool key --clearmodifiers ctrl+c
clips_await_command "Copy$" "Ctrl+C copied nothing in the reopened takes"
[ "$(clips_logged_objects Copy | grep -c "(audio clip)$")" = 3 ] ||
  fail "the reopened document does not hold three clips of the takes: $(clips_logged_objects Copy | tr '\n' ';')"
quit_app "$log"
for f in $take1_files $take2_files; do
  [ -s "$takes.ZOK/$f" ] || fail "the take file $f went after the restart"
done
kill "$simple_pid" 2>/dev/null || true
wait "$simple_pid" 2>/dev/null || true
simple_pid=
kill "$jack_pid" 2>/dev/null || true
wait "$jack_pid" 2>/dev/null || true
jack_pid=
unset JACK_DEFAULT_SERVER
export STROVANE_AUDIO=null
echo "road clips: the recorder records, plays a take, follows its fader and join, imports and keeps the takes: passed"
fi

# ==== road 2: Edit > Split with the play bar inside the selected clip ====
# A five-second sound imported at time 0 is selected; a click in the ruler puts the play bar
# inside it and Ctrl+T splits it there. Both parts exported (File > Export Raw Audio...) last
# as long as the clip together, the left one up to the split time the log names, and played
# one after the other they are the sound itself. Undo leaves the one clip, whole again.
if clips_road 2; then
tone=$work/media/tone.wav
sox -n -r 48000 -c 2 -b 16 "$tone" synth 5 sine 440 vol 0.5 2>>"$runlog" || fail "sox could not write a tone"
tone_frames=$(soxi -s "$tone")
edits=$work/documents/Edits
make_document "$edits" "$((show_seconds * 3))"
log=$out/edits.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Edits\*?$" "$edits.ZOK" "$tone"
clips_await_command "- at startTime = 0 with vpos = [0-9]+, importing $tone" "the tone was not imported at time 0"
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
# The default zoom shows about 23 pixels a second from time 0 at the window's left edge:
# 60 pixels in is about 2.6 s.
xdotool mousemove --window "$window" 60 45 click 1
steady_shot split-before "$window"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+t
clips_await_command "Split at [0-9]+$" "Ctrl+T split nothing"
split_at=$(grep -oE "USRCMD .* : Split at [0-9]+$" "$log" | tail -n 1 | awk '{print $NF}')
[ "$split_at" -gt 0 ] && [ "$split_at" -lt "$tone_frames" ] || fail "the split is at $split_at, outside the clip of $tone_frames frames"
steady_shot split-done "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
clips_export "$work/exports/parts"
[ "$(echo "$exported" | wc -l)" = 2 ] || fail "the split parts exported as $(echo "$exported" | wc -l) files: $exported"
left=
right=
while read -r f; do
  frames=$(soxi -s "$f")
  if [ "$frames" = "$split_at" ]; then left=$f; elif [ "$frames" = $((tone_frames - split_at)) ]; then right=$f; fi
done <<<"$exported"
[ -n "$left" ] && [ -n "$right" ] ||
  fail "the parts last $(echo "$exported" | xargs -d '\n' soxi -s | tr '\n' ' ')frames, not $split_at and $((tone_frames - split_at))"
sox "$left" "$right" "$out/split-joined.wav" 2>>"$runlog"
difference=$(difference "$out/split-joined.wav" "$tone")
below "$difference" 0.001 || fail "the two parts one after the other differ from the sound by $difference"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+z
clips_await_command "Undo Split" "Ctrl+Z did not undo the split"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
sleep 0.3
n=$(clips_count_commands "Copy$")
xdotool key --clearmodifiers ctrl+c
clips_await_more "USRCMD .* : Copy$" "$n" "Ctrl+C copied nothing after the undo"
[ "$(clips_logged_objects Copy)" = "tone.wav (audio clip)" ] ||
  fail "after the undo the document does not hold the one clip: $(clips_logged_objects Copy | tr '\n' ';')"
clips_export "$work/exports/unsplit"
[ "$(echo "$exported" | wc -l)" = 1 ] && [ "$(soxi -s "$exported")" = "$tone_frames" ] ||
  fail "after the undo the clip exports as $exported, not one file of $tone_frames frames"
echo "road clips: Edit > Split at the play bar makes two parts of the clip's length; undo puts the clip back: passed"

# ==== road 3: Audio > Merge ====
# The split done again (redo) leaves two touching parts: Audio > Merge joins them into one
# clip that exports as the sound. Then two sounds on two tracks, both at time 0 (a louder
# two-second one and a quieter three-second one), merge by rendering: one clip as long as
# the longer one, which is the two sounds mixed.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+shift+z
clips_await_command "Redo Split" "Ctrl+Shift+Z did not redo the split"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
sleep 0.3
clips_choose a menu.audio "Merge"
clips_await_command "Merge$" "Audio > Merge ran no merge of the parts"
sleep 0.5
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
n=$(clips_count_commands "Copy$")
xdotool key --clearmodifiers ctrl+c
clips_await_more "USRCMD .* : Copy$" "$n" "Ctrl+C copied nothing after the merge"
[ "$(clips_logged_objects Copy | wc -l)" = 1 ] ||
  fail "the merge of the touching parts left $(clips_logged_objects Copy | tr '\n' ';')"
clips_export "$work/exports/joined"
[ "$(echo "$exported" | wc -l)" = 1 ] && [ "$(soxi -s "$exported")" = "$tone_frames" ] ||
  fail "the merged parts export as $exported, not one file of $tone_frames frames"
difference=$(difference "$exported" "$tone")
below "$difference" 0.001 || fail "the merged parts differ from the sound by $difference"

# A slice of time dragged across the merged clip's body (below its title) and Video >
# Create Clip from Selection: a new clip as long as the slice, the sound's stretch there.
height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
body_y=$(( (55 + height - 14) / 2 ))
xdotool mousemove --window "$window" 20 "$body_y" mousedown 1
for x in 40 60 80; do xdotool mousemove --window "$window" "$x" "$body_y"; sleep 0.05; done
xdotool mouseup 1
steady_shot slice-selected "$window"
n=$(clips_count_commands "Copy$")
xdotool key --clearmodifiers ctrl+c
clips_await_more "USRCMD .* : Copy$" "$n" "Ctrl+C copied nothing of the slice"
slice=$(grep -oE "USRCMD .* : - Selection \(slice\) from [0-9]+ to [0-9]+ in$" "$log" | tail -n 1) ||
  fail "the drag across the clip selected no slice of time"
read -r slice_from slice_to <<<"$(echo "$slice" | awk '{print $(NF-3), $(NF-1)}')"
[ "$slice_from" -ge 0 ] && [ "$slice_to" -gt "$slice_from" ] && [ "$slice_to" -le "$tone_frames" ] ||
  fail "the slice runs from $slice_from to $slice_to, not inside the clip"
clips_choose v menu.video "Create Clip from Selection"
clips_await_command "Create Clip From Selection$" "Video > Create Clip from Selection made no clip"
steady_shot clip-from-selection "$window"
xdotool windowfocus --sync "$window"
# Both clips selected, as the line the application logs after the key tells.
n=$(grep -cE "^state held: .* selection: objects audio clip 2(, .*)?$" "$log" || true)
xdotool key --clearmodifiers ctrl+a
clips_await_more "^state held: .* selection: objects audio clip 2(, .*)?$" "$n" "Ctrl+A did not select the clip and the one made from the slice"
clips_export "$work/exports/from-selection"
[ "$(echo "$exported" | wc -l)" = 2 ] || fail "the clip and the one made from the slice export as $exported"
made=
while read -r f; do [ "$(soxi -s "$f")" = $((slice_to - slice_from)) ] && made=$f; done <<<"$exported"
[ -n "$made" ] || fail "no exported clip lasts the slice's $((slice_to - slice_from)) frames: $(echo "$exported" | xargs -d '\n' soxi -s | tr '\n' ' ')"
sox "$tone" "$out/slice-expected.wav" trim "${slice_from}s" "$((slice_to - slice_from))s" 2>>"$runlog"
difference=$(difference "$made" "$out/slice-expected.wav")
below "$difference" 0.001 || fail "the clip made from the slice differs from the sound's stretch by $difference"
echo "road clips: Create Clip from Selection makes a clip of the slice: passed"
save_or_fail "the merge"
quit_app "$log"

loud=$work/media/loud.wav
quiet=$work/media/quiet.wav
sox -n -r 48000 -c 2 -b 16 "$loud" synth 2 sine 440 vol 0.5 2>>"$runlog" || fail "sox could not write a sound"
sox -n -r 48000 -c 2 -b 16 "$quiet" synth 3 sine 660 vol 0.25 2>>"$runlog" || fail "sox could not write a sound"
sox -m -v 1 "$loud" -v 1 "$quiet" "$out/expected-mix.wav" 2>>"$runlog"
mix=$work/documents/Mix
make_document "$mix" "$((show_seconds * 3))"
log=$out/mix.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Mix\*?$" "$mix.ZOK" "$loud" "$quiet"
clips_await_command "- at startTime = 0 with vpos = [0-9]+, importing $quiet" "the two sounds were not imported at time 0"
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
clips_choose a menu.audio "Merge"
clips_await_command "Merge$" "Audio > Merge ran no merge of the two sounds"
steady_shot merged "$window"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
n=$(clips_count_commands "Copy$")
xdotool key --clearmodifiers ctrl+c
clips_await_more "USRCMD .* : Copy$" "$n" "Ctrl+C copied nothing after the merge"
# Named after the earlier clip (its name's extension left out).
clips_logged_objects Copy | grep -qxE "loud(\.wav)? \(rendered\) \(audio clip\)" && [ "$(clips_logged_objects Copy | wc -l)" = 1 ] ||
  fail "the merge of the two sounds left $(clips_logged_objects Copy | tr '\n' ';'), not one clip \"loud (rendered)\""
clips_export "$work/exports/mixed"
[ "$(echo "$exported" | wc -l)" = 1 ] || fail "the merged sound exports as $exported"
[ "$(soxi -s "$exported")" = "$(soxi -s "$quiet")" ] ||
  fail "the merged sound lasts $(soxi -s "$exported") frames, the longer sound $(soxi -s "$quiet")"
difference=$(difference "$exported" "$out/expected-mix.wav")
below "$difference" 0.002 || fail "the merged sound differs from the two sounds mixed by $difference"
sox "$exported" "$out/mixed-tail.wav" trim 2.1 2>>"$runlog"
tail_peak=$(clips_peak "$out/mixed-tail.wav")
head_peak=$(clips_peak "$exported")
below 0.6 "$head_peak" && below "$tail_peak" 0.27 && below 0.23 "$tail_peak" ||
  fail "the merged sound peaks at $head_peak with both sounds and $tail_peak after the louder one ends"
save_or_fail "the render"
quit_app "$log"
echo "road clips: Audio > Merge joins touching parts into the sound and renders two sounds into their mix: passed"
fi

# ==== road 4: transitions, stills and video effects ====
# Two movies imported at one place overlap, and a cross fade joins them. Video > Video
# Transitions... with all selected opens its settings: the first progress value typed as
# 25 (per cent) and OK (Return) keep 0.25 in the saved project (the description's data atom,
# 16.16 fixed point). With the play bar inside the selected movies, Video > Create Still Clip from
# Frame makes a still whose picture is the movie's frame there. A video effect made around
# everything (Video > Create Video Effect, its first effect taken with Return) opens its
# settings on a double click on its title; another effect chosen there and OK rename it,
# and after a restart its settings show that effect. (Create Clip from Selection is taken
# in road 3's document, on a sound.)

# clips_data_atoms FILE: the payloads of the saved effect descriptions' data atoms, in
# hexadecimal, one a line (the archive writes each as a field of 8 bytes after its size).
clips_data_atoms() { { LC_ALL=C grep -obUaP '(?s)data\x00\x00\x07\xb5.{4}\x00\x00\x07\xb5\x00\x00\x00\x08\x00\x00\x07\xb7' "$1" || true; } |
  while IFS=: read -r offset _; do
    # A match that holds a line break goes on over the next lines: only offsets are read.
    [[ $offset =~ ^[0-9]+$ ]] || continue
    od -An -tx1 -j $((offset + 24)) -N 8 "$1" | tr -d ' '
  done; }
# clips_settings SHOT: takes the "Effect Settings" dialog's picture (its first value's text
# selected with Tab) and leaves the dialog in $settings_dialog.
clips_settings() {
  await_window settings_dialog "$show_seconds" "^Effect Settings$" "$2 showed no \"Effect Settings\""
  xdotool windowfocus --sync "$settings_dialog" 2>>"$runlog" || true
  sleep 0.5
  xdotool key Tab
  steady_shot "$1" "$settings_dialog"
}

if clips_road 4; then
movie=$work/media/movie.mov
movie2=$work/media/movie2.mov
for m in "$movie" "$movie2"; do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=d=3:s=160x120:r=25" -c:v mjpeg -q:v 2 "$m" </dev/null 2>>"$runlog" ||
    fail "ffmpeg could not write $m"
done
video=$work/documents/Video
make_document "$video" "$((show_seconds * 3))"
log=$out/video.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Video\*?$" "$video.ZOK" "$movie" "$movie2"
clips_await_command "- at startTime = 0 with vpos = [0-9]+, importing $movie2" "the two movies were not imported"
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
clips_choose v menu.video "Video Transitions..."
clips_settings transition-before "Video > Video Transitions..."
xdotool type --delay 20 "25"
steady_shot transition-typed "$settings_dialog"
xdotool key Return
await_gone "$show_seconds" "^Effect Settings$" || fail "OK did not close the transition's settings"
clips_await_command "Configure Video Transition$" "the transition's settings configured nothing"
save_or_fail "the configured transition"
# The package is written in full a moment after the save is logged.
for _ in $(seq 1 30); do
  clips_data_atoms "$video.ZOK/project.zov" >"$out/transition-data.txt"
  grep -qx "0000400000008000" "$out/transition-data.txt" && break
  sleep 0.2
done
grep -qx "0000400000008000" "$out/transition-data.txt" ||
  fail "the saved project keeps no transition going from 0.25 to 0.5: $(tr '\n' ' ' <"$out/transition-data.txt")"


# A still from the frame under the play bar, the movies selected: a click in the ruler puts
# the play bar about 1.7 s in. The cross fade joins two copies of one movie, so the still's
# picture is the movie's own frame there.
ls -A "$video.ZOK" | sort >"$out/video-files-before.txt"
xdotool mousemove --window "$window" 40 45 click 1
sleep 0.5
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
clips_choose v menu.video "Create Still Clip from Frame"
clips_await_command "Create Still Pict From Frame at [0-9]+$" "Video > Create Still Clip from Frame made no still"
still_at=$(grep -oE "USRCMD .* : Create Still Pict From Frame at [0-9]+$" "$log" | tail -n 1 | awk '{print $NF}')
[ "$still_at" -gt 0 ] && [ "$still_at" -lt 144000 ] || fail "the still was taken at $still_at, outside the movies"
steady_shot still-made "$window"
save_or_fail "the still"
still_files=$(ls -A "$video.ZOK" | sort | comm -13 "$out/video-files-before.txt" -)
note "files of the still: $still_files"
still_file=
for f in $still_files; do
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$video.ZOK/$f" >/dev/null 2>&1 && { still_file=$video.ZOK/$f; break; }
done
[ -n "$still_file" ] || fail "the package holds no picture of the still (new files: $still_files)"
ffmpeg -loglevel error -y -i "$still_file" -frames:v 1 -vf scale=160:120 -pix_fmt rgb24 "$out/still-picture.png" </dev/null 2>>"$runlog" ||
  fail "ffmpeg could not read the still's picture $still_file"
# Of all the movie's frames, the still's picture is nearest to the one at the still's time.
ffmpeg -loglevel error -i "$movie" -loop 1 -i "$out/still-picture.png" \
  -lavfi "[0:v]format=rgb24[m];[1:v]format=rgb24[s];[m][s]psnr=stats_file=$out/still-psnr.txt:shortest=1" -f null - </dev/null 2>>"$runlog" ||
  fail "ffmpeg could not compare the still with the movie's frames"
read -r best_frame best_psnr <<<"$(awk '{ n = $1; sub(/^n:/, "", n)
  for (i = 2; i <= NF; i++) if ($i ~ /^psnr_avg:/) { v = $i; sub(/^psnr_avg:/, "", v); if (v == "inf") v = 1000
    if (v + 0 > best) { best = v + 0; frame = n - 1 } } } END { print frame, best }' "$out/still-psnr.txt")"
expected_frame=$(( (still_at * 25 + 24000) / 48000 ))
note "the still's picture is nearest to the movie's frame $best_frame (PSNR $best_psnr dB); the still was taken at frame $expected_frame"
[ $((best_frame - expected_frame)) -ge -1 ] && [ $((best_frame - expected_frame)) -le 1 ] && below 20 "$best_psnr" ||
  fail "the still's picture is nearest to the movie's frame $best_frame (PSNR $best_psnr dB), not to the frame $expected_frame it was taken at"

# The still is a clip of its own beside the movies and the cross fade.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
n=$(clips_count_commands "Copy$")
xdotool key --clearmodifiers ctrl+c
clips_await_more "USRCMD .* : Copy$" "$n" "Ctrl+C copied nothing after the still"
still_name=$(clips_logged_objects Copy | grep -vxE "movie2?\.mov \(video clip\)|.* \(video transition\)" | head -n 1 | sed 's/ ([a-z ]*)$//')
[ -n "$still_name" ] || fail "the document holds no still beside the movies: $(clips_logged_objects Copy | tr '\n' ';')"

# A video effect around everything selected (Video > Create Video Effect, its first effect
# taken with Return); a double click on its title, the topmost in the window, opens its
# settings, where Down chooses the next effect and OK keeps it: the effect is renamed after
# it, in the window and in the project reopened after a restart.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
steady_shot effect-before-made "$window"
n=$(clips_count_commands "Create ")
clips_choose v menu.video "Create Video Effect"
if await_window settings_dialog 3 "^Effect Settings$"; then
  xdotool windowfocus --sync "$settings_dialog" 2>>"$runlog" || true
  xdotool key Return
  await_gone "$show_seconds" "^Effect Settings$" || fail "Return did not close the new effect's settings"
fi
clips_await_more "USRCMD .* : Create " "$n" "Video > Create Video Effect made no effect"
first_effect=$(grep -oE "USRCMD .* : Create .*" "$log" | tail -n 1 | sed 's/.* : Create //')
# The effect's title band is the topmost object: it stands where the first of the objects it
# holds stood or above, and the window shows it (the picture changed).
before_effect_row=$(timeline_object_row effect-before-made)
[ -n "$before_effect_row" ] || fail "the objects to put in a video effect do not show in the window (picture effect-before-made)"
effect_above() {
  local row
  row=$(timeline_object_row "$1")
  if [ -n "$row" ] && [ "$row" -le "$before_effect_row" ] && ! cmp -s "$out/effect-before-made.xwd" "$out/$1.xwd"; then
    top=$row
    return 0
  fi
  picture_why="the topmost object's edge is at row ${row:-none} (before: $before_effect_row), the picture $(cmp -s "$out/effect-before-made.xwd" "$out/$1.xwd" && echo unchanged || echo changed)"
  return 1
}
await_picture effect-made effect_above "the video effect does not show in the window"
opened=
painted=$(painted_count "^Effect Settings$")
for dy in 4 8 12 16 20; do
  xdotool mousemove --window "$window" 30 $((top + dy)) click --repeat 2 --delay 80 1
  await_window settings_dialog 3 "^Effect Settings$" && { opened=1; break; }
done
[ -n "$opened" ] || fail "a double click on the video effect's title opened no settings"
await_painted "^Effect Settings$" "$painted" "the effect's settings"
xdotool windowfocus --sync "$settings_dialog" 2>>"$runlog" || true
steady_shot effect-before "$settings_dialog"
n=$(count_lines "key done Down")
xdotool key Down
await_line "key done Down" "$n" "Down in the effect's settings"
other_effect() { ! cmp -s "$out/effect-before.xwd" "$out/$1.xwd"; }
await_picture effect-chosen other_effect "Down in the effect's settings chose no other effect (pictures effect-before, effect-chosen)" "$settings_dialog"
xdotool key Return
await_gone "$show_seconds" "^Effect Settings$" || fail "OK did not close the effect's settings"
clips_await_command "Configure Video Effect$" "the effect's settings configured nothing"
save_or_fail "the configured effect"
quit_app "$log"

log=$out/video-reopened.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Video$" "$video.ZOK"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
xdotool key --clearmodifiers ctrl+c
clips_await_command "Copy$" "Ctrl+C copied nothing in the reopened document"
clips_logged_objects Copy >"$out/video-objects.txt"
# Everything lies inside the effect now: the copy names the effect alone.
[ -s "$still_file" ] && grep -aqF "$still_name" "$video.ZOK/project.zov" ||
  fail "after a restart the project no longer has the still \"$still_name\" or its picture $(basename "$still_file")"
effect_name=$(grep -m 1 "(video effect)$" "$out/video-objects.txt") || fail "the reopened document holds no video effect: $(tr '\n' ';' <"$out/video-objects.txt")"
case $effect_name in
  "$first_effect"*) fail "after a restart the effect is still \"$effect_name\", named after the effect it was made with" ;;
esac
# The effect's settings, opened again with a double click on its title, show the effect
# chosen, and the transition inside it still goes from 0.25.
await_object_row effect-reopened-window "after a restart the video effect does not show in the window"
top=$object_row
opened=
painted=$(painted_count "^Effect Settings$")
for dy in 4 8 12 16 20; do
  xdotool mousemove --window "$window" 30 $((top + dy)) click --repeat 2 --delay 80 1
  await_window settings_dialog 3 "^Effect Settings$" && { opened=1; break; }
done
[ -n "$opened" ] || fail "after a restart a double click on the effect's title opened no settings"
await_painted "^Effect Settings$" "$painted" "the effect's settings after a restart"
xdotool windowfocus --sync "$settings_dialog" 2>>"$runlog" || true
steady_shot effect-reopened "$settings_dialog"
xdotool key Escape
await_gone "$show_seconds" "^Effect Settings$" || fail "Escape did not close the effect's settings"
cmp -s "$out/effect-chosen.xwd" "$out/effect-reopened.xwd" ||
  fail "after a restart the effect's settings do not show the effect chosen (pictures effect-chosen, effect-reopened)"
clips_data_atoms "$video.ZOK/project.zov" >"$out/effect-data.txt"
grep -qx "0000400000008000" "$out/effect-data.txt" ||
  fail "after a restart the project keeps no transition going from 0.25: $(tr '\n' ' ' <"$out/effect-data.txt")"
quit_app "$log"
echo "road clips: a transition's and a video effect's settings changed with OK are kept; a still shows the movie's frame: passed"
fi

echo "road clips: passed"
