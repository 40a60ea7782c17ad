#!/usr/bin/env bash
# Roads through the commands that change how clips are heard, shown and placed, in the real
# application under Xvfb, each result read from outside: the sound exported with File >
# Export Raw Audio... compared with sox's, the saved package's records, the window's picture,
# and the package's rendered movies read with ffmpeg.
#   tests/e2e/roads/clipstates.sh [BUILD_DIR]   default build/release
# CLIPSTATES_ROADS (default "1 2"): the roads to take.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-clipstates "${1:-build/release}" 701 720

mkdir -p "$work/documents" "$work/media" "$work/exports"
road() { [[ " ${CLIPSTATES_ROADS:-1 2} " == *" $1 "* ]]; }

# run_item LETTER MENU TITLE COMMAND: chooses the menu's item and waits until the command
# named COMMAND (a pattern) is logged once more.
run_item() {
  local letter=$1 menu=$2 title=$3 command=$4 n
  n=$(commands_logged "$command")
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  pick "$letter" "$menu" "$title"
  await_command "$command" "$n" "$title ran no \"$command\""
}

# The names of the objects selected: Ctrl+C logs them ("NAME (KIND)"), one a line.
selected_objects() {
  local n
  n=$(commands_logged "Copy$")
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+c
  await_command "Copy$" "$n" "Ctrl+C copied nothing"
  awk '/USRCMD .* : Copy$/ {objects = ""; n = 1; next}
    n && /USRCMD .* : -- / {sub(/.* : -- /, ""); objects = objects $0 "\n"; next}
    n && /USRCMD .* : [^-]/ {n = 0}
    END {printf "%s", objects}' "$app_log"
}

select_all() {
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+a
  read_held
}

# ---- sounds read from outside ----

peak_of() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'; }
# The largest difference of two sound files' samples (their lengths equal).
difference() { sox -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}'; }
below() { awk -v x="$1" -v l="$2" 'BEGIN { exit !(x + 0 < l + 0) }'; }

# export_document NAME: File > Export Raw Audio... of the whole document (nothing selected)
# into one file; its path in $exported.
export_document() {
  local path=$work/exports/$1 dialog before count
  before=$(find "$work/exports" -type f | sort)
  count=$(count_lines "action file.exportRawAudio returned")
  pick f menu.file "Export Raw Audio..."
  await_window dialog "$show_seconds" "^Export Raw Audio$" "File > Export Raw Audio... showed no dialog"
  await_painted "^Export Raw Audio$" "$(($(painted_count "^Export Raw Audio$") - 1))" "the export's dialog"
  xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$path"
  xdotool key Return
  await_gone "$show_seconds" "^Export Raw Audio$" || fail "the export dialog did not close for $path"
  await_exported "$work/exports" "$before" "$count" "the export to $path"
  [ "$(echo "$exported" | wc -l)" = 1 ] || fail "the whole document exported as several files: $exported"
  note "exported: $exported"
}

# ---- the interface objects' saved records ----

# ui_records PACKAGE: each interface object's saved placement, a line each, apart by tabs:
# VERTICAL, HEIGHT, OLD_HEIGHT (the height to expand to), COLLAPSED (0/1), LOCKED (0/1) and
# the LOCKED_TIME (or "-"). The record holds after the mirrored engine object three 32-bit
# values, the collapsed flag, the background colour (an object record) and the lock.
ui_records() {
  python3 - "$1/project.zov" <<'PY'
import re, struct, sys
data = open(sys.argv[1], 'rb').read()
tag = lambda t: re.escape(struct.pack('>I', t))
record = re.compile(tag(1973) + b'(....)' + tag(1973) + b'(....)' + tag(1973) + b'(....)' + tag(1980) + b'(.)' +
                    tag(1977), re.S)
lock = re.compile(tag(1980) + b'(.)', re.S)
for m in record.finditer(data):
    v, h, old = (struct.unpack('>i', m.group(i))[0] for i in (1, 2, 3))
    locked = lock.search(data, m.end(), m.end() + 200)
    locked_flag = locked.group(1)[0] if locked else -1
    when = '-'
    if locked_flag == 1 and data[locked.end():locked.end() + 4] == struct.pack('>I', 1981):
        when = str(struct.unpack('>q', data[locked.end() + 4:locked.end() + 12])[0])
    print(v, h, old, m.group(4)[0], locked_flag, when, sep='\t')
PY
}

# object_rows SHOT: how many rows of the timeline (from the ruler down to the scroll bar) in
# a picture of the document window differ from its background at x 10 to 39, where the
# clips at time 0 stand.
object_rows() {
  local height
  height=$(od -An -tu4 --endian=big -j 20 -N 4 "$out/$1.xwd" 2>>"$runlog" | tr -d ' ')
  ffmpeg -loglevel error -i "$out/$1.xwd" -vf "crop=30:$((height - 24 - 60)):10:60" -f rawvideo -pix_fmt gray - 2>>"$runlog" |
    od -An -v -tu1 -w30 | awk '
      { s = 0; for (i = 1; i <= NF; i++) s += $i; row[NR] = int(s / NF); count[row[NR]]++ }
      END {
        for (v in count) if (count[v] > best) { best = count[v]; bg = v }
        for (r = 1; r <= NR; r++) { d = row[r] - bg; if (d > 30 || d < -30) n++ }
        print n + 0
      }'
}

# ==== road 1: two sounds heard alone and together, collapsed and expanded, locked ====
# Two sounds at time 0, one above the other. One clicked and made the solo (Edit > Solo):
# the whole document exported holds that sound alone; Edit > All On: both sounds mixed.
# Arrange > Collapse shrinks both clips to their titles (the window shows them shorter, the
# saved records say collapsed) and Arrange > Expand gives them their heights back. Locked
# (Edit > Lock, saved with their locked time), the clips keep their time when everything is
# nudged right; unlocked (Edit > Unlock), they go with the nudge.
if road 1; then
loud=$work/media/loud.wav
quiet=$work/media/quiet.wav
sox -n -r 48000 -c 2 -b 16 "$loud" synth 2 sine 440 vol 0.5 2>>"$runlog" || fail "sox could not write a sound"
sox -n -r 48000 -c 2 -b 16 "$quiet" synth 2 sine 660 vol 0.25 2>>"$runlog" || fail "sox could not write a sound"
sox -m -v 1 "$loud" -v 1 "$quiet" "$out/expected-mix.wav" 2>>"$runlog"
package=$work/documents/States
make_document "$package" "$((show_seconds * 3))"
STROVANE_LOG_MENUS=1 start_app "$out/states.log" "^States\*?$" "$package.ZOK" "$loud" "$quiet"
await_command "- at startTime = 0 with vpos = [0-9]+, importing $quiet" 0 "the two sounds were not imported at time 0"
await_object_row imported "the imported sounds do not show in the window"
top=$object_row

# The topmost clip clicked alone, made the solo.
xdotool mousemove --window "$window" 25 $((top + 15)) click 1
soloed=$(selected_objects)
case $soloed in
  "loud.wav (audio clip)") solo_sound=$loud ;;
  "quiet.wav (audio clip)") solo_sound=$quiet ;;
  *) fail "a click on the topmost clip selected \"$(echo "$soloed" | tr '\n' ';')\", not one of the sounds" ;;
esac
run_item e menu.edit "Solo" "Solo$"
# A click below the clips leaves nothing selected: the export takes the whole document.
xdotool mousemove --window "$window" 600 700 click 1
read_held
[[ $held == *"selection: none" ]] || fail "a click below the clips left a selection: the application holds \"$held\""
export_document soloed
d=$(difference "$exported" "$solo_sound")
below "$d" 0.002 || fail "with $(basename "$solo_sound") the solo, the exported document differs from it by $d (the mix differs by $(difference "$exported" "$out/expected-mix.wav"))"
run_item e menu.edit "All On" "All On$"
export_document all-on
d=$(difference "$exported" "$out/expected-mix.wav")
below "$d" 0.002 || fail "after All On the exported document differs from both sounds mixed by $d (the solo sound by $(difference "$exported" "$solo_sound"))"
echo "road clipstates: Edit > Solo exports the soloed sound alone, All On both: passed"

# Collapsed, the clips show as their titles alone: the rows they take in the window's
# picture, and their saved records (collapsed, the title's height, the height to expand to).
select_all
save_or_fail "the sounds"
ui_records "$package.ZOK" >"$out/records-expanded.txt"
steady_shot expanded
expanded_rows=$(object_rows expanded)
run_item r menu.arrange "Collapse" "Collapse$"
shorter() {
  rows=$(object_rows "$1")
  [ "$rows" -gt 0 ] && [ $((rows * 2)) -le "$expanded_rows" ] && return 0
  picture_why="the clips take $rows rows, $expanded_rows expanded"
  return 1
}
await_picture collapsed shorter "Arrange > Collapse did not show the clips as their titles"
save_or_fail "the collapsed clips"
ui_records "$package.ZOK" >"$out/records-collapsed.txt"
[ "$(awk -F '\t' '$4 == 1 && $2 < $3' "$out/records-collapsed.txt" | wc -l)" = 2 ] ||
  fail "Arrange > Collapse saved no two collapsed clips: $(tr '\n\t' '; ' <"$out/records-collapsed.txt") (expanded: $(tr '\n\t' '; ' <"$out/records-expanded.txt"))"
select_all
run_item r menu.arrange "Expand" "Expand$"
as_tall() {
  rows=$(object_rows "$1")
  [ "$rows" = "$expanded_rows" ] && return 0
  picture_why="the clips take $rows rows, $expanded_rows before the collapse"
  return 1
}
await_picture expanded-again as_tall "Arrange > Expand did not give the clips their heights back"
save_or_fail "the expanded clips"
ui_records "$package.ZOK" >"$out/records-expanded-again.txt"
# The height to expand to stays recorded; the place, the height and the flag are as before.
cmp -s <(cut -f 1,2,4 "$out/records-expanded.txt") <(cut -f 1,2,4 "$out/records-expanded-again.txt") ||
  fail "after Arrange > Expand the saved records are $(tr '\n\t' '; ' <"$out/records-expanded-again.txt"), not as before the collapse: $(tr '\n\t' '; ' <"$out/records-expanded.txt")"
echo "road clipstates: Arrange > Collapse and Expand, seen in the window and the saved records: passed"

# Locked (Edit > Lock), the clips keep their time when the selection holding them is nudged
# right; unlocked (Edit > Unlock), they go with the nudge.
clip_starts() { object_records "$package.ZOK" | awk -F '\t' '$1 ~ /^(loud|quiet)\.wav$/ {print $1, $2}' | sort | tr '\n' ';'; }
# nudge_right WHAT: Right (Arrange > Nudge Right) on everything, saved; the offset in $offset.
nudge_right() {
  local n
  select_all
  n=$(commands_logged "Nudge \(offset = ")
  xdotool key Right
  await_command "Nudge \(offset = " "$n" "Right nudged nothing $1"
  offset=$(grep -aoE "USRCMD .* : Nudge \(offset = [0-9-]+\)" "$app_log" | tail -n 1 | grep -oE "[0-9-]+\)$" | tr -d ')')
  [ "$offset" -gt 0 ] || fail "Right nudged $1 by $offset"
  save_or_fail "the clips nudged $1"
}
select_all
run_item e menu.edit "Lock" "Lock To Timeline$"
save_or_fail "the locked clips"
ui_records "$package.ZOK" >"$out/records-locked.txt"
[ "$(awk -F '\t' '$5 == 1 && $6 == 0' "$out/records-locked.txt" | wc -l)" = 2 ] ||
  fail "Edit > Lock saved no two clips locked at time 0: $(tr '\n\t' '; ' <"$out/records-locked.txt")"
nudge_right "locked"
[ "$(clip_starts)" = "loud.wav 0;quiet.wav 0;" ] ||
  fail "the locked clips nudged right by $offset were saved at $(clip_starts), not at their locked time 0"
select_all
run_item e menu.edit "Unlock" "Unlock From Timeline$"
nudge_right "unlocked"
[ "$(clip_starts)" = "loud.wav $offset;quiet.wav $offset;" ] ||
  fail "the unlocked clips nudged right by $offset were saved at $(clip_starts)"
steady_shot unlocked-nudged
echo "road clipstates: Edit > Lock keeps the clips' time when nudged, Unlock lets them go: passed"
quit_app "$app_log"
fi

# ==== road 2: a movie under an effect rendered, faded in, stretched ====
# A movie of one colour in a video effect (Video > Create Video Effect, "Invert Colours"
# chosen in its settings) rendered with Edit > Render Clip: the package's new movie shows the
# colour inverted. The rendered clip faded in (Audio > Process > Fade In): the package's
# newest movie begins black and ends in the clip's colour. Stretched to twice its length
# (Audio > Process > Time Stretch...): the saved clip lasts twice as long.

# mean_rgb MOVIE FRAME: the frame's mean colour, "R G B" (0 to 255); FRAME "last" for the last.
mean_rgb() {
  local select="eq(n\\,$2)" frames
  if [ "$2" = last ]; then
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1")
    select="eq(n\\,$((frames - 1)))"
  fi
  ffmpeg -loglevel error -i "$1" -vf "select=$select,scale=1:1:flags=area,format=rgb24" -frames:v 1 -f rawvideo - </dev/null 2>>"$runlog" |
    od -An -tu1 | awk '{print $1, $2, $3}'
}
# near_rgb "R G B" "R G B" LIMIT: whether each component differs by less than LIMIT.
near_rgb() { awk -v a="$1" -v b="$2" -v l="$3" 'BEGIN { split(a, x, " "); split(b, y, " ")
  for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d >= l || x[i] == "") exit 1 } }'; }
# new_movie WHAT: the movie the package gained since $out/files-before.txt (listed anew).
new_movie() {
  local f names
  names=$(ls -A "$package.ZOK" | sort | comm -13 "$out/files-before.txt" -)
  ls -A "$package.ZOK" | sort >"$out/files-before.txt"
  movie_file=
  for f in $names; do
    ffprobe -v error -select_streams v:0 -show_entries stream=codec_type -of csv=p=0 "$package.ZOK/$f" 2>/dev/null | grep -q video &&
      movie_file=$package.ZOK/$f
  done
  [ -n "$movie_file" ] || fail "$1 left no new movie in the package (new files: $(echo $names))"
  note "$1 made the movie $(basename "$movie_file")"
}

# continue_past_render_alert COUNT WHAT: a command on a rendered clip first warns that the
# clip can no longer be un-rendered: waits for that alert (beyond the first COUNT) and
# answers it with Return (continue). Its waits stand for the alert on purpose (alert_expected:
# see await_line).
render_warning="alert text: Your selection contains some object that are the result of a render operation."
continue_past_render_alert() {
  local alert alert_expected=1
  await_line "$render_warning" "$1" "$2 on the rendered clip gave no warning"
  await_window alert "$show_seconds" "^Strovane-AV$" "$2: the warning's window did not show"
  xdotool windowfocus --sync "$alert" 2>>"$runlog" || true
  xdotool key Return
  await_gone "$show_seconds" "^Strovane-AV$" || fail "$2: Return did not close the warning"
}

if road 2; then
movie=$work/media/colour.mov
ffmpeg -loglevel error -y -f lavfi -i "color=c=0x3060a0:d=2:s=160x120:r=25" -c:v mjpeg -q:v 2 "$movie" </dev/null 2>>"$runlog" ||
  fail "ffmpeg could not write $movie"
source_rgb=$(mean_rgb "$movie" 10)
inverted_rgb=$(awk -v c="$source_rgb" 'BEGIN { split(c, x, " "); print 255 - x[1], 255 - x[2], 255 - x[3] }')
package=$work/documents/Frames
make_document "$package" "$((show_seconds * 3))"
STROVANE_LOG_MENUS=1 start_app "$out/frames.log" "^Frames\*?$" "$package.ZOK" "$movie"
await_command "- at startTime = 0 with vpos = [0-9]+, importing $movie" 0 "the movie was not imported at time 0"
save_or_fail "the movie"
ls -A "$package.ZOK" | sort >"$out/files-before.txt"

select_all
n=$(commands_logged "Create ")
pick v menu.video "Create Video Effect"
await_window settings_dialog "$show_seconds" "^Effect Settings$" "Video > Create Video Effect showed no \"Effect Settings\""
await_painted "^Effect Settings$" 0 "the new effect's settings"
xdotool windowfocus --sync "$settings_dialog" 2>>"$runlog" || true
# The effect list has the keyboard: a letter chooses the effect it begins.
xdotool type --delay 50 "Inv"
steady_shot effect-chosen "$settings_dialog"
xdotool key Return
await_gone "$show_seconds" "^Effect Settings$" || fail "Return did not close the new effect's settings"
await_command "Create " "$n" "Video > Create Video Effect made no effect"
# Everything selected is the effect alone, the movie inside it.
select_all
effect=$(selected_objects)
[ "$effect" = "Invert Colours (video effect)" ] || fail "the document holds \"$(echo "$effect" | tr '\n' ';')\", not the effect \"Invert Colours\" alone"
run_item e menu.edit "Render Clip" "Render Clip$"
save_or_fail "the rendered effect"
new_movie "Edit > Render Clip"
rendered_rgb=$(mean_rgb "$movie_file" 10)
near_rgb "$rendered_rgb" "$inverted_rgb" 12 ||
  fail "the rendered effect's movie $(basename "$movie_file") shows the colour $rendered_rgb, not $inverted_rgb, the movie's $source_rgb inverted"
note "the movie's colour $source_rgb, inverted $inverted_rgb, rendered $rendered_rgb"
echo "road clipstates: Edit > Render Clip renders the video effect into a movie: passed"

# The rendered clip faded in: its new movie begins black and ends in the rendered colour.
select_all
n=$(commands_logged "fadeIn")
warnings=$(count_lines "$render_warning")
pick a menu.audio "Process" menu.audioProcess "Fade In"
continue_past_render_alert "$warnings" "Audio > Process > Fade In"
await_command "fadeIn" "$n" "Audio > Process > Fade In ran no fade"
# Ctrl+S right away: the document window has the keyboard back once the progress window goes.
save_or_fail "the faded movie"
new_movie "Audio > Process > Fade In"
first_rgb=$(mean_rgb "$movie_file" 0)
last_rgb=$(mean_rgb "$movie_file" last)
note "the faded movie begins in $first_rgb and ends in $last_rgb"
near_rgb "$first_rgb" "0 0 0" 24 && near_rgb "$last_rgb" "$rendered_rgb" 24 ||
  fail "the faded movie $(basename "$movie_file") begins in the colour $first_rgb and ends in $last_rgb, not black and then $rendered_rgb"
echo "road clipstates: Audio > Process > Fade In fades a video clip in from black: passed"

# Stretched to twice its length.
object_records "$package.ZOK" | awk -F '\t' '$1 != "TopLevelContainer"' >"$out/places-faded.txt"
[ "$(wc -l <"$out/places-faded.txt")" = 1 ] || fail "the faded movie is not one clip: $(tr '\n\t' '; ' <"$out/places-faded.txt")"
clip_length=$(awk -F '\t' '{print $4}' "$out/places-faded.txt")
select_all
n=$(commands_logged "Time Stretch")
pick a menu.audio "Process" menu.audioProcess "Time Stretch..."
await_window stretch_dialog "$show_seconds" "^Time Stretch$" "Audio > Process > Time Stretch... showed no dialog"
await_painted "^Time Stretch$" 0 "the time stretch's dialog"
xdotool windowfocus --sync "$stretch_dialog" 2>>"$runlog" || true
xdotool key Tab
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$((clip_length * 2))"
steady_shot stretch-typed "$stretch_dialog"
xdotool key Return
await_gone "$show_seconds" "^Time Stretch$" || fail "Return did not close the time stretch's dialog"
await_command "Time Stretch" "$n" "the time stretch's dialog stretched nothing"
# Ctrl+S right away: the document window has the keyboard back once the progress window goes.
save_or_fail "the stretched movie"
object_records "$package.ZOK" | awk -F '\t' '$1 != "TopLevelContainer"' >"$out/places-stretched.txt"
# A video clip ends on a whole picture: the new end is rounded to the nearest picture of the
# working movie. Its 29.97 pictures a second are 1601.6 units apart at 48 kHz, so twice a
# clip of 62 pictures (99299 units) is typed as 198598, 123.9996 pictures, and saved as 124
# pictures, 198599 units: one unit over what was typed.
stretched=$(awk -F '\t' '{print $4}' "$out/places-stretched.txt")
note "the clip of $clip_length frames stretched to $((clip_length * 2)) is saved as $stretched frames long"
[ "$(wc -l <"$out/places-stretched.txt")" = 1 ] && [ $((stretched - clip_length * 2)) -ge 0 ] && [ $((stretched - clip_length * 2)) -le 1 ] ||
  fail "the clip stretched to $((clip_length * 2)) was saved as $(tr '\n\t' '; ' <"$out/places-stretched.txt") (before: $(tr '\n\t' '; ' <"$out/places-faded.txt"))"
echo "road clipstates: Audio > Process > Time Stretch... stretches a video clip: passed"
quit_app "$app_log"
fi

echo "road clipstates: passed"
