#!/usr/bin/env bash
# Destructive processing and raw audio export in the real application, driven from the
# keyboard under Xvfb and judged from outside: every item of Audio > Process chosen on one
# known sound, its dialog answered, the document saved, and the sound file the processing
# wrote into the package read with sox (a resampled or stretched sound against sox's own
# resampling or stretch of the source); Ctrl+Z then brings the original back. File > Export Raw Audio... writes AIFF, AIFC and WAVE files that sox reads at
# the rate, channels, length and level chosen. With a menu open, Left and Right walk the menu
# bar and leave the clip where it is.
#   tests/e2e/roads/processing.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-processing "${1:-build/release}" 601 620
# The palettes' timers keep the application busy all along: a wait that sees no end is cut
# at four times its length (two minutes at least), not ten.
export WAIT_CAP_FACTOR=${WAIT_CAP_FACTOR:-4} WAIT_CAP_MIN=${WAIT_CAP_MIN:-60}

log=

# open_menu LETTER ID: opens a menu of the bar with Alt+LETTER and waits until it has listed
# its items.
open_menu() {
  local letter=$1 id=$2 n
  n=$(count_lines "menu $id: ")
  menu_key "$window" "$letter"
  await_line "menu $id: " "$n" "Alt+$letter opening $id"
}

# choose LETTER TOP [SUB] ITEM: chooses an item of a menu (of a submenu of it) from the
# keyboard: Down to it among the enabled items, Return.
choose() {
  local letter=$1 top=$2 sub=$3 item=$4 rank n
  open_menu "$letter" "$top"
  if [ -n "$sub" ]; then
    rank=$(enabled_rank "$top" "$sub") || fail "$sub is not enabled in $top: $(last_line "menu $top: ")"
    n=$(count_lines "menu $sub: ")
    downs "$rank"
    xdotool key Right
    await_line "menu $sub: " "$n" "Right opening $sub"
    top=$sub
  fi
  rank=$(enabled_rank "$top" "$item") || fail "$item is not enabled in $top: $(last_line "menu $top: ")"
  downs "$rank"
  xdotool key Return
}


# ---- sounds read from outside ----

# The package's own sound files, by name.
sound_files() { find "$package.ZOK" -maxdepth 1 -name 'mtgaudiochunk0x*.mtga' -printf '%f\n' | sort; }
# stat_of FILE FIELD [SOX EFFECTS...]: one line of `sox FILE -n [EFFECTS] stat` (FIELD as sox
# names it: "Maximum amplitude", "RMS     amplitude", "Mean    amplitude", "Samples read", ...).
stat_of() {
  local file=$1 field=$2
  shift 2
  sox "$file" -n "$@" stat 2>&1 | awk -F ':' -v f="$field" '$1 == f {gsub(/ /, "", $2); print $2}'
}
# The largest absolute sample of a file (after EFFECTS).
peak_of() {
  local file=$1
  shift
  sox "$file" -n "$@" stat 2>&1 | awk -F ':' '$1 == "Maximum amplitude" {a = $2} $1 == "Minimum amplitude" {b = -$2}
    END {if (b > a) a = b; printf "%.6f\n", a}'
}
# within VALUE LOW HIGH: LOW <= VALUE <= HIGH.
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# ---- the document: one known sound ----

mkdir -p "$work/documents" "$work/expected"
package=$work/documents/Process
source=$work/documents/source.wav
# Two seconds at 48 kHz: a 0.25 sine at 440 Hz on the left, a 0.125 sine at 1 kHz on the
# right, both 0.05 above zero (the DC offset Adjust DC Offset takes away). Whole periods, so
# that each channel's mean is its offset.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$source" synth 2 sine 440 sine 1000 remix 1v0.25 2v0.125 dcshift 0.05 ||
  fail "sox could not write the source sound"
src_frames=$(frames_of "$source")
[ "$src_frames" -eq 96000 ] || fail "the source sound has $src_frames frames"
src_peak=$(peak_of "$source")

make_document "$package" "$((show_seconds * 3))"
log=$out/processing.log
STROVANE_LOG_MENUS=1 open_document "$log" Process "$package.ZOK" "$source"
save_or_fail "the document"
sound_files >"$out/sounds-before.txt"

# ---- road: with a menu open the arrows walk the menu bar, the clip stays ----
# Alt+A opens the Audio menu; Right moves to the next menu of the bar (its items are logged
# as it opens) and Left back again; no Nudge runs on the selected clip behind them.
focus_document
xdotool key --clearmodifiers ctrl+a
sleep 0.3
nudges=$(count_lines "Nudge")
for walk in "a menu.audio menu.video menu.audio" "e menu.edit menu.audio menu.edit"; do
  read -r letter first next back <<<"$walk"
  open_menu "$letter" "$first"
  n=$(count_lines "menu $next: ")
  xdotool key Right
  await_line "menu $next: " "$n" "Right in the open $first menu moving to $next"
  n=$(count_lines "menu $back: ")
  xdotool key Left
  await_line "menu $back: " "$n" "Left in the open $next menu moving back to $back"
  xdotool key Escape Escape
  sleep 0.3
done
[ "$(count_lines "Nudge")" -eq "$nudges" ] ||
  fail "the arrows in an open menu nudged the clip behind it: $(grep -F "Nudge" "$log" | tail -n 2 | tr '\n' ';')"
echo "road processing: Left and Right in an open menu walk the menu bar, the clip stays: passed"

# View > Grid: its two grids' items (the same titles) stand under a heading each; the
# submenu's picture is kept to look at.
before_menus=$(visible_windows)
open_menu i menu.view
rank=$(enabled_rank menu.view menu.grid) || fail "View > Grid is not enabled: $(last_line "menu menu.view: ")"
n=$(count_lines "menu menu.grid: ")
downs "$rank"
xdotool key Right
await_line "menu menu.grid: " "$n" "Right opening View > Grid"
[ "$(items_of menu.grid | wc -l)" -eq 4 ] || fail "View > Grid lists $(items_of menu.grid | wc -l) items: $(last_line "menu menu.grid: ")"
sleep 0.5
grid_popup=$(comm -13 <(echo "$before_menus") <(visible_windows) | tail -n 1)
[ -z "$grid_popup" ] || screenshot view-grid-menu "$grid_popup"
xdotool key Escape Escape Escape
sleep 0.3

# ---- road: every item of Audio > Process on the clip, saved, read with sox, undone ----

# The package's one new sound file since the last call (its name in $new_sound).
new_sound=
take_new_sound() {
  local what=$1 names
  names=$(sound_files | comm -13 "$out/sounds-before.txt" -)
  sound_files >"$out/sounds-before.txt"
  [ -n "$names" ] || fail "$what wrote no sound file into $package.ZOK"
  [ "$(echo "$names" | wc -l)" -eq 1 ] || fail "$what wrote more than one sound file: $(echo "$names" | tr '\n' ' ')"
  new_sound=$package.ZOK/$names
}

# What a dialog asks, answered: a value typed into its first field (after Tab presses), Return.
answer_dialog() {
  local title=$1 tabs=$2 value=$3 dialog i
  await_window dialog "$show_seconds" "^$title\$" "no \"$title\" dialog"
  xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
  sleep 0.3
  for ((i = 0; i < tabs; i++)); do xdotool key Tab; done
  if [ -n "$value" ]; then
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 -- "$value"
  fi
  screenshot "dialog-$(echo "$title" | tr ' ' '-')" "$dialog"
  local alerts shown
  alerts=$(count_lines "window shown QMessageBox ")
  shown=$(count_lines "window shown ")
  xdotool key Return
  await_closed "$title" "$alerts" "$shown"
}

# await_closed TITLE ALERTS SHOWN: waits until no window titled TITLE stands (the dialog, and
# the progress window of the same title that its work shows). Every window the step showed
# counts (the log's "window shown" lines after the first SHOWN): an alert among them (after
# the first ALERTS) fails the step with its text, whichever window it stands over.
await_closed() {
  local title=$1 wait_alerts=$2 shown=$3
  poll_until "$((show_seconds * 2))" "the \"$title\" dialog closing" no_window_named "^$title\$" && return 0
  record_stacks "the \"$title\" dialog did not close"
  fail "Return did not close the \"$title\" dialog; the windows shown since: $(grep -a '^window shown ' "$log" | tail -n +$((shown + 1)) | sed 's/^window shown //' | tr '\n' ';') ($wait_why)"
}

# process ITEM NAME CHECK [DIALOG TABS VALUE]: chooses Audio > Process > ITEM on the selected
# clip, answers its dialog, waits for the command NAME, saves, and hands the new sound file
# (as a WAVE file) to CHECK; then Ctrl+Z, saves again, and checks that the clip is the source.
process() {
  local item=$1 name=$2 check=$3 dialog=${4:-} tabs=${5:-0} value=${6:-} n result
  focus_document
  xdotool key --clearmodifiers ctrl+a
  sleep 0.2
  n=$(count_lines ": $name")
  choose a menu.audio menu.audioProcess "$item"
  [ -z "$dialog" ] || answer_dialog "$dialog" "$tabs" "$value"
  await_line ": $name" "$n" "Audio > Process > $item running $name"
  ! grep -qF "Exception raised" "$log" || fail "$item: $(grep -m 1 -F "Exception raised" "$log")"
  save_or_fail "the document"
  take_new_sound "$item"
  result=$work/expected/$item.wav
  mtga_to_wav "$new_sound" "$result"
  "$check" "$result" || fail "$item: the processed sound $(basename "$new_sound") is wrong: $reason"
  undo_to_source "$item" "$name"
  echo "road processing: Audio > Process > $item, saved and undone: passed"
}

# Ctrl+Z, saved. The processed sound file stays in the package for Redo; the clip plays the
# source again, which the next item (checked against the source) and the exports made from
# the package reopened after the last item (read against the source) show.
undo_to_source() {
  local item=$1 name=$2 n
  n=$(count_lines ": Undo $name")
  focus_document
  xdotool key --clearmodifiers ctrl+z
  await_line ": Undo $name" "$n" "Ctrl+Z undoing $item"
  save_or_fail "the document"
  [ -e "$new_sound" ] || fail "$item undone and saved: its sound file, kept for Redo, has gone from the package"
}

reason=
# Each check reads the processed file ($1) against the source; $reason says what is wrong.
same_length() {
  local frames
  frames=$(frames_of "$1")
  [ "$frames" -eq "$src_frames" ] || { reason="$frames frames instead of $src_frames"; return 1; }
}
close_to() {
  local result=$1 expected=$2 limit=$3 d
  d=$(difference "$result" "$expected")
  below "$d" "$limit" || { reason="it differs by up to $d from what it should be"; return 1; }
}
check_gain() {
  same_length "$1" || return 1
  sox "$source" "$work/expected/gain.wav" vol 0.5011872
  close_to "$1" "$work/expected/gain.wav" 0.0005
}
check_normalize() {
  local peak
  same_length "$1" || return 1
  peak=$(peak_of "$1")
  within "$peak" 0.999 1.0001 || { reason="its peak is $peak, not 1"; return 1; }
  sox -V1 "$source" "$work/expected/normalize.wav" vol "$(awk -v p="$src_peak" 'BEGIN {printf "%.7f", 1 / p}')"
  close_to "$1" "$work/expected/normalize.wav" 0.002
}
check_dc() {
  local channel mean
  same_length "$1" || return 1
  for channel in 1 2; do
    mean=$(stat_of "$1" "Mean    amplitude" remix "$channel")
    within "$mean" -0.001 0.001 || { reason="channel $channel keeps a mean of $mean"; return 1; }
  done
  sox "$source" "$work/expected/dc.wav" dcshift -0.05
  close_to "$1" "$work/expected/dc.wav" 0.001
}
check_invert() {
  same_length "$1" || return 1
  sox "$source" "$work/expected/invert.wav" vol -1
  close_to "$1" "$work/expected/invert.wav" 0.00001
}
check_loopsmooth() {
  local start end
  same_length "$1" || return 1
  # A 256-frame rise at the start and fall at the end; the frames between as they were.
  start=$(peak_of "$1" trim 0 4s); end=$(peak_of "$1" trim 95996s)
  below "$start" 0.01 || { reason="its first frames reach $start"; return 1; }
  below "$end" 0.01 || { reason="its last frames reach $end"; return 1; }
  sox "$1" "$work/expected/loop-middle.wav" trim 256s 95488s
  sox "$source" "$work/expected/loop-source-middle.wav" trim 256s 95488s
  close_to "$work/expected/loop-middle.wav" "$work/expected/loop-source-middle.wav" 0.00001
}
check_swap() {
  same_length "$1" || return 1
  sox "$source" "$work/expected/swap.wav" remix 2 1
  close_to "$1" "$work/expected/swap.wav" 0.00001
}
check_reverse() {
  same_length "$1" || return 1
  sox "$source" "$work/expected/reverse.wav" reverse
  close_to "$1" "$work/expected/reverse.wav" 0.00001
}
# fade_ends FILE FIRST LAST: the peaks of the first and last 10 ms against the source's.
fade_ends() {
  first=$(peak_of "$1" trim 0 480s); last=$(peak_of "$1" trim 95520s)
  middle=$(peak_of "$1" trim 47760s 480s)
}
check_fade() {
  local direction=$1 attenuation=$2 file=$3 low high quiet loud
  same_length "$file" || return 1
  fade_ends "$file"
  # The quiet end at the attenuation (within the first 10 ms: up to 0.5 % of the way more),
  # the loud one at the source's level, the middle half-way for a linear fade from 60 dB.
  low=$(awk -v p="$src_peak" -v a="$attenuation" 'BEGIN {printf "%.6f", p * 10 ^ (-a / 20) * 0.8}')
  high=$(awk -v p="$src_peak" -v a="$attenuation" 'BEGIN {g = 10 ^ (-a / 20); printf "%.6f", p * (g + (1 - g) * 0.006) * 1.2}')
  if [ "$direction" = in ]; then quiet=$first loud=$last; else quiet=$last loud=$first; fi
  within "$quiet" "$low" "$high" || { reason="the quiet end reaches $quiet, not $low to $high"; return 1; }
  within "$loud" "$(awk -v p="$src_peak" 'BEGIN {print p * 0.98}')" "$(awk -v p="$src_peak" 'BEGIN {print p * 1.001}')" ||
    { reason="the loud end reaches $loud, not the source's $src_peak"; return 1; }
  if [ "$attenuation" = 60 ]; then
    within "$middle" "$(awk -v p="$src_peak" 'BEGIN {print p * 0.45}')" "$(awk -v p="$src_peak" 'BEGIN {print p * 0.55}')" ||
      { reason="the middle reaches $middle, not half the source's $src_peak"; return 1; }
  fi
}
check_fade_in() { check_fade in 60 "$1"; }
check_fade_out() { check_fade out 60 "$1"; }
check_advanced_fade_in() { check_fade in 20 "$1"; }
check_advanced_fade_out() { check_fade out 20 "$1"; }
# check_length FRAMES FILE: a new length.
check_length() {
  local want=$1 file=$2 frames
  frames=$(frames_of "$file")
  [ "$frames" -eq "$want" ] || { reason="$frames frames, not $want"; return 1; }
}
# like_stretch FILE EXPECTED: FILE holds, 100 ms after 100 ms, the tones of EXPECTED (sox's
# stretch of the source): on each channel its tone (440 Hz on the left, 1 kHz on the right) at
# EXPECTED's amplitude within 1 dB, and its mean (the offset) within 0.01. The first and last
# windows, where a stretch may begin and end otherwise, are left out. A sound padded with
# silence, or stretched with its pitch, has windows that differ.
like_stretch() {
  local bad
  bad=$(python3 - "$1" "$2" <<'PY'
import array, math, subprocess, sys
def read(path):
    raw = subprocess.run(['sox', path, '-t', 'f32', '-c', '2', '-'], capture_output=True, check=True).stdout
    a = array.array('f')
    a.frombytes(raw)
    return a[0::2], a[1::2]
def tone(samples, f):
    w = 2 * math.pi * f / 48000
    re = sum(v * math.cos(w * k) for k, v in enumerate(samples))
    im = sum(v * math.sin(w * k) for k, v in enumerate(samples))
    return 2 * math.hypot(re, im) / len(samples)
got, want = read(sys.argv[1]), read(sys.argv[2])
window = 4800
count = min(len(got[0]), len(want[0])) // window
for i in range(1, count - 1):
    for c, f in ((0, 440), (1, 1000)):
        g, w = got[c][i * window:(i + 1) * window], want[c][i * window:(i + 1) * window]
        tg, tw = tone(g, f), tone(w, f)
        mg, mw = sum(g) / window, sum(w) / window
        if abs(20 * math.log10(max(tg, 1e-9) / max(tw, 1e-9))) > 1 or abs(mg - mw) > 0.01:
            print(f'at {i * window / 48000:.1f} s its channel {c + 1} holds {f} Hz at {tg:.4f} and a mean of {mg:.4f}, sox\'s stretch {tw:.4f} and {mw:.4f}')
            sys.exit()
PY
  )
  [ -z "$bad" ] || { reason=$bad; return 1; }
}
# Resample to half the length: the source read at twice its speed, as sox's resampler has it
# (the edges, where the two filters ring differently, left out).
check_resample() {
  check_length 48000 "$1" || return 1
  sox "$source" "$work/expected/resample.wav" speed 2 rate 48000 2>>"$runlog"
  sox "$1" "$work/expected/resample-middle.wav" trim 1000s 46000s
  sox "$work/expected/resample.wav" "$work/expected/resample-sox-middle.wav" trim 1000s 46000s
  close_to "$work/expected/resample-middle.wav" "$work/expected/resample-sox-middle.wav" 0.002
}
check_simple_resample() {
  check_length 192000 "$1" || return 1
  sox "$source" "$work/expected/stretch-twice.wav" tempo 0.5 2>>"$runlog"
  like_stretch "$1" "$work/expected/stretch-twice.wav"
}
check_time_stretch() {
  check_length 144000 "$1" || return 1
  sox "$source" "$work/expected/stretch.wav" tempo 0.6666667 2>>"$runlog"
  like_stretch "$1" "$work/expected/stretch.wav"
}

process audio.gain "Gain" check_gain Gain 0 -6.0206
process audio.normalize "Normalize" check_normalize Normalize 0 0
process audio.adjustDCOffset "DC Adjust" check_dc
process audio.invertPhase "Invert Phase" check_invert
process audio.loopsmooth "Loop Smoothing" check_loopsmooth
process audio.swapChannels "Swap Channels" check_swap
process audio.reverse "Reverse" check_reverse
process audio.fadeIn "fadeIn" check_fade_in
process audio.fadeOut "fadeOut" check_fade_out
process audio.advancedFadeIn "Advanced Fade In" check_advanced_fade_in "Fade In" 0 20
process audio.advancedFadeOut "Advanced Fade Out" check_advanced_fade_out "Fade Out" 0 20
process audio.resample "Resample" check_resample Resample 1 48000
process audio.dirtyResampler "Resample" check_simple_resample Resample 1 192000
process audio.timeStretch "Time Stretch" check_time_stretch "Time Stretch" 1 144000

quit_app "$log"

# ---- road: File > Export Raw Audio... in AIFF, AIFC and WAVE ----
# The clip selected (the selection is exported), the file's path typed into the panel's name
# field, the format and the rate chosen in the panel's own lists from the keyboard (Tab until
# the focus, logged, reaches them; Home, then Down), in the package reopened after the items
# above were undone and saved. The written files read with soxi and sox: the format, rate,
# channels and length chosen, and the source's samples (the clip is the source again).

log=$out/export.log
STROVANE_LOG_MENUS=1 start_app "$log" "^Process$" "$package.ZOK"
sleep 1

# tab_to NAME: Tab until the focus log names the control NAME.
tab_to() {
  local name=$1 i
  for i in $(seq 1 40); do
    grep "^focus " "$log" | tail -n 1 | grep -qF "\"$name\"" && return 0
    xdotool key Tab
    sleep 0.1
  done
  fail "40 Tab presses did not reach \"$name\" in the export panel: $(grep "^focus " "$log" | tail -n 1)"
}
# export_raw NAME FORMAT RATE: exports the selected clip to $work/exports/NAME with the
# FORMAT-th and RATE-th items of the panel's lists (from 0).
export_raw() {
  local name=$1 format=$2 rate=$3 panel
  mkdir -p "$work/exports"
  focus_document
  xdotool key --clearmodifiers ctrl+a
  sleep 0.2
  choose f menu.file "" file.exportRawAudio
  await_window panel "$show_seconds" "^Export Raw Audio\$" "File > Export Raw Audio... showed no panel"
  xdotool windowfocus --sync "$panel" 2>>"$runlog" || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$work/exports/$name"
  tab_to fFileFormatPopup
  xdotool key Home
  downs $((format + 1))
  tab_to fSampleRatePopup
  xdotool key Home
  downs $((rate + 1))
  screenshot "export-$name" "$panel"
  local before count
  before=$(find "$work/exports" -type f | sort)
  count=$(count_lines "action file.exportRawAudio returned")
  xdotool key Return
  await_gone "$((show_seconds * 2))" "^Export Raw Audio\$" || fail "Return did not close the export panel for $name"
  await_exported "$work/exports" "$before" "$count" "the export of $name"
  [ "$exported" = "$work/exports/$name" ] || fail "the export of $name wrote $(echo "$exported" | tr '\n' ' ')"
  ! grep -qF "Exception raised" "$log" || fail "the export of $name failed: $(grep -m 1 -F "Exception raised" "$log")"
}
# check_export FILE TYPE ENCODING BITS RATE FRAMES LIMIT: soxi reads the file as written, and
# its samples are the source's (at the source's rate: within LIMIT; at another rate: its peak).
check_export() {
  local file=$1 type=$2 encoding=$3 bits=$4 rate=$5 frames=$6 limit=$7 got peak
  [ -s "$file" ] || fail "no exported file $file: $(ls "$work/exports")"
  got="$(soxi -t "$file"),$(soxi -e "$file"),$(soxi -b "$file"),$(soxi -r "$file"),$(soxi -c "$file"),$(soxi -s "$file")"
  [ "$got" = "$type,$encoding,$bits,$rate,2,$frames" ] ||
    fail "soxi reads $(basename "$file") as $got, not $type,$encoding,$bits,$rate,2,$frames"
  if [ "$rate" = 48000 ]; then
    sox "$file" -e floating-point -b 32 "$work/exports/read.wav"
    close_to "$work/exports/read.wav" "$source" "$limit" || fail "$(basename "$file") is not the source: $reason"
  else
    peak=$(peak_of "$file")
    within "$peak" "$(awk -v p="$src_peak" 'BEGIN {print p * 0.97}')" "$(awk -v p="$src_peak" 'BEGIN {print p * 1.03}')" ||
      fail "$(basename "$file") peaks at $peak, not at the source's $src_peak"
  fi
}
# Formats: 0 AIFF 8 bit, 1 AIFF 16 bit, 2 AIFF 24 bit, 3 AIFF 32 bit float, 4-6 WAV 8, 16, 24
# bit. Rates: 0 22.05, 1 32, 2 44.1, 3 48 kHz, ...
export_raw Export16.aiff 1 3
check_export "$work/exports/Export16.aiff" aiff "Signed Integer PCM" 16 48000 96000 0.0002
echo "road processing: Export Raw Audio as 16-bit AIFF: passed"
export_raw ExportFloat.aifc 3 3
check_export "$work/exports/ExportFloat.aifc" aifc "Floating Point PCM" 32 48000 96000 0.00001
echo "road processing: Export Raw Audio as 32-bit float AIFC: passed"
export_raw Export24.wav 6 2
check_export "$work/exports/Export24.wav" wav "Signed Integer PCM" 24 44100 88200 0
echo "road processing: Export Raw Audio as 24-bit WAVE at 44.1 kHz: passed"

quit_app "$log"
echo "road processing: passed"
