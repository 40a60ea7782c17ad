#!/usr/bin/env bash
# Roads through the editors of the real application under Xvfb, each judged from outside:
#   zeptor       the noise-reduction plug-in's editor on a processor made from Audio > Effect:
#                a slider moved from the keyboard, the editor closed with Escape and Ctrl+W,
#                the document saved and opened again after a restart, the editor showing the
#                moved value (its picture, and the value in the saved package);
#   pad          the generic editor of a chorus's processor: its pad pressed and dragged, the
#                knob's frequency and depth in the saved package, the editor opened again;
#   markers      markers dragged from the ruler's upper band into its marker strip, one moved,
#                one dragged out again; the saved package and the ruler after a restart;
#   arrange      two clips selected, Arrange's Chain, Align Left, Align Right and Stack, each
#                checked in the log, the saved package and the window after a restart;
#   overview     a view saved in the Overview palette, the timeline moved by a click and a
#                drag of the overview's visible rectangle, the saved view recalled, and the
#                rectangle's corner pulled to zoom;
#   effects      every processor Audio > Effect offers made around an audio clip of its own
#                (found with Edit > Find..., the effect chosen from the menu), the document
#                saved, opened again after a restart and played: the log, the saved package
#                and the reopened document hold one processor of each effect.
#   tests/e2e/roads/editors.sh [BUILD_DIR]      default build/release
# EDITORS_ROADS (names, space-separated) takes only those roads.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-editors "${1:-build/release}" 621 640
export STROVANE_LOG_MENUS=1
roads=${EDITORS_ROADS:-zeptor pad markers arrange overview effects}
wait_seconds=$((show_seconds * 2))
mkdir -p "$work/documents"

# ---- menus, from the keyboard ----

# shows_within SECONDS PATTERN: whether a window named PATTERN shows within SECONDS (a plain
# deadline: for a window that may not come at all).
shows_within() {
  local tenths
  for ((tenths = 0; tenths < $1 * 10; tenths++)); do
    xdotool search --onlyvisible --name "$2" >/dev/null 2>>"$runlog" && return 0
    sleep 0.1
  done
  return 1
}

# ---- pictures ----

same_pictures() { cmp -s "$out/$1.xwd" "$out/$2.xwd"; }
# Whether a picture of the editor differs from the first one taken of it ("...-first").
differs_from_first() { ! same_pictures "${1%-*}-first" "$1"; }
# Whether a picture of the reopened noise-reduction editor is the one taken before the save.
as_before_the_save() { same_pictures zeptor-editor-again "$1"; }
# The pixels of a rectangle of a picture (x y width height) as raw RGB bytes in FILE.
crop_rgb() {
  ffmpeg -loglevel error -y -i "$out/$1.xwd" -vf "crop=$4:$5:$2:$3" -f rawvideo -pix_fmt rgb24 "$6"
}
same_part() {
  crop_rgb "$1" "$3" "$4" "$5" "$6" "$out/part-a.rgb"
  crop_rgb "$2" "$3" "$4" "$5" "$6" "$out/part-b.rgb"
  cmp -s "$out/part-a.rgb" "$out/part-b.rgb"
}
window_size() { xdotool getwindowgeometry "$1" | awk '/Geometry/ {print $2}'; }

# ---- the saved package ----

# The values a package's project holds under a tag of the archive (a 32-bit tag, then the
# value): tagged_values PACKAGE TAG BYTES prints each value as a signed integer (BYTES 8) or
# as a float (BYTES 4), one a line.
tagged_values() {
  python3 - "$1/project.zov" "$2" "$3" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
tag = struct.pack('>I', int(sys.argv[2]))
size = int(sys.argv[3])
at = data.find(tag)
while at >= 0:
    value = data[at + 4:at + 4 + size]
    if len(value) == size:
        print(struct.unpack('>q', value)[0] if size == 8 else repr(struct.unpack('>f', value)[0]))
    at = data.find(tag, at + 1)
EOF
}
vost_times() { tagged_values "$1" 1981 8; }
# Where the package's objects stand: "NAME START VERTICAL LENGTH" for each object record.
object_places() { object_records "$1" | cut -f 1-4 | tr '\t' ' '; }
floats() { tagged_values "$1" 1982 4; }

# ---- starting and saving ----

# A tone of SECONDS seconds at 48 kHz in FILE.
tone() { sox -n -r 48000 -c 2 -b 16 "$1" synth "$2" sine "${3:-440}" 2>>"$runlog" || fail "sox could not write $1"; }

# ---- road: the noise-reduction editor ----

# The editor of the processor: opened with a double click on the processor's title band, the
# first object below the ruler.
open_editor() {
  local shot=$1 top
  await_object_row "$shot-find" "no processor shows in the window"
  top=$object_row
  local painted
  painted=$(painted_count "^Parameters of ")
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool mousemove --window "$window" 40 $((top + 5)) click --repeat 2 --delay 80 1
  await_window editor "$wait_seconds" "^Parameters of " "a double click on the processor's title band opened no editor"
  await_painted "^Parameters of " "$painted" "the editor opened by a double click"
}

# close_editor KEY: the key typed in the editor closes it, and only it.
close_editor() {
  xdotool windowfocus --sync "$editor" 2>>"$runlog" || true
  xdotool key --clearmodifiers "$1"
  await_gone "$wait_seconds" "^Parameters of " || fail "$1 in the editor did not close it"
  # An alert carries the application's name: Ctrl+W reaching the document asks to save it.
  sleep 0.5
  xdotool search --all --onlyvisible --pid "$app_pid" --name "^Strovane-AV$" >/dev/null 2>>"$runlog" &&
    fail "$1 in the editor showed an alert, as closing the document would"
  app_running || fail_ended "after $1 in the editor"
}

# processor_on_sound NAME LOG EFFECT: a new document NAME (its package in $package) opened
# with a sound of 3 s of its own, the sound selected and put in a processor of EFFECT from
# Audio > Effect, the application's log in LOG ($log). The editor that may open on its own is
# closed, so that the road opens it as a person would.
processor_on_sound() {
  local name=$1 effect=$3 sound n
  package=$work/documents/$name
  sound=$work/documents/$name.wav
  log=$2
  tone "$sound" 3
  make_document "$package" "$wait_seconds"
  open_document "$log" "$name" "$package.ZOK" "$sound"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+a
  n=$(count_lines "USRCMD")
  pick a menu.audio "Effect" menu.processors "$effect"
  await_line "USRCMD" "$n" "Audio > Effect > $effect"
  if shows_within 3 "^Parameters of "; then
    editor=$(xdotool search --onlyvisible --name "^Parameters of " 2>>"$runlog" | head -n 1)
    close_editor Escape
  fi
}

road_zeptor() {
  local package log before
  processor_on_sound Noise "$out/zeptor.log" "Zeptor Pro"
  open_editor zeptor-first
  steady_shot zeptor-editor-first "$editor"
  # Alt+L takes the "Low adjust" slider of the Noise page; End moves it to its top, 18 dB.
  xdotool key --clearmodifiers alt+l
  sleep 0.3
  xdotool key End
  await_picture zeptor-editor-changed differs_from_first "Alt+L and End changed nothing in the editor" "$editor"
  close_editor Escape
  open_editor zeptor-again
  await_picture zeptor-editor-again differs_from_first "the editor opened again does not show the moved slider" "$editor"
  close_editor ctrl+w
  save_or_fail "the document"
  # The first floats of the package are the processor's preset: a value, a minimum and a
  # maximum for each parameter from index 0. "Low adjust" is parameter 4, now 18 dB.
  local low
  low=$(floats "$package.ZOK" | sed -n 13p)
  [ "$low" = 18.0 ] || fail "the saved preset holds \"Low adjust\" at $low, not 18 dB: $(floats "$package.ZOK" | head -n 21 | tr '\n' ' ')"
  quit_app "$log"

  log=$out/zeptor-reopened.log
  open_document "$log" Noise "$package.ZOK"
  open_editor zeptor-reopened
  await_picture zeptor-editor-reopened as_before_the_save \
    "after a restart the editor does not show what it showed before the save (pictures zeptor-editor-again, zeptor-editor-reopened)" "$editor"
  close_editor Escape
  quit_app "$log"
  echo "road editors: the noise-reduction editor keeps a slider moved from the keyboard across a restart passed"
}

# ---- road: the generic editor and its pad ----

# A chorus has no editor of its own: its processor opens the generic one, a row of controls
# for each parameter above the pad, whose knob a press or a drag puts under the pointer. Its
# parameters as the package saves them (a value, a minimum and a maximum each, from index
# 0): frequency (Hz), depth (ms), delay (ms), contour (Hz) and mix (%); the frequency follows
# the knob's column, the depth its row.
road_pad() {
  local package log size w h values frequency depth rest
  processor_on_sound Pad "$out/pad.log" Chorus
  save_or_fail "the document"
  values=$(floats "$package.ZOK" | sed -n 1,15p | tr '\n' ' ')
  read -r frequency _ _ depth _ _ rest <<<"$values"
  [ "$depth" = 2.0 ] || fail "a new chorus's saved parameters are \"$values\": its depth is not at its top, 2 ms"
  open_editor pad-first
  steady_shot pad-editor-first "$editor"
  # The pad fills the editor's lower part below the rows: pressed in it and dragged to the
  # right and down, the knob follows; the frequency rises, the depth falls.
  size=$(window_size "$editor")
  w=${size%x*} h=${size#*x}
  xdotool mousemove --window "$editor" $((w / 2)) $((h - 250)) mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove --window "$editor" $((w / 2 + (w / 2 - 100) * step / 6)) $((h - 250 + 50 * step / 6))
    sleep 0.05
  done
  xdotool mouseup 1
  await_picture pad-editor-moved differs_from_first "a drag in the pad changed nothing in the editor" "$editor"
  close_editor Escape
  # The edit marks the document changed, as an edit of a parameter does: Ctrl+S saves it.
  save_or_fail "the document"
  local moved
  moved=$(floats "$package.ZOK" | sed -n 1,15p | tr '\n' ' ')
  note "the chorus's parameters: \"$values\" before the drag, \"$moved\" after it"
  local f2 d2 rest2
  read -r f2 _ _ d2 _ _ rest2 <<<"$moved"
  python3 -c "import sys; sys.exit(0 if float('$f2') > float('$frequency') and float('$d2') < float('$depth') else 1)" ||
    fail "after a drag to the right and down in the pad the saved frequency and depth are $f2 Hz and $d2 ms (before: $frequency Hz and $depth ms)"
  [ "$rest2" = "$rest" ] || fail "a drag in the pad changed the parameters it does not steer: \"$rest\" became \"$rest2\""
  open_editor pad-again
  # Its rows show the values the drag set (the preset keeps its name, so the pop-up shows it
  # again, and the knob is placed anew from the values, to the pixel's rounding).
  pad_rows_as_moved() { same_part pad-editor-moved "$1" 0 36 "$w" 184; }
  await_picture pad-editor-again pad_rows_as_moved \
    "the editor opened again does not show the values the drag set in its rows (pictures pad-editor-moved, pad-editor-again)" "$editor"
  close_editor Escape
  quit_app "$log"
  echo "road editors: the generic editor's pad steers a chorus's frequency and depth, saved with the document passed"
}

# ---- road: markers ----

# The ruler lies under the menu bar, 36 pixels high; its upper band takes new markers, its
# lower 18 pixels are the marker strip. Rows in the document window.
ruler_top=20
ruler_upper=$((ruler_top + 6))
ruler_strip=$((ruler_top + 28))

# ruler_drag X1 Y1 X2 Y2: pressed at one point of the ruler, moved there in steps, released.
ruler_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 step
  xdotool mousemove --window "$window" "$x1" "$y1" mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove --window "$window" $((x1 + (x2 - x1) * step / 4)) $((y1 + (y2 - y1) * step / 4))
    sleep 0.05
  done
  xdotool mouseup 1
}

# marker_drag X1 Y1 X2 Y2 LINE: a drag that logs a line beginning with LINE; the line's
# numbers in $marker_times.
marker_drag() {
  local n
  n=$(count_lines "$5")
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  ruler_drag "$1" "$2" "$3" "$4"
  await_line "$5" "$n" "a drag in the ruler from ($1, $2) to ($3, $4)"
  marker_times=$(last_line "$5" | sed 's/^.* : //' | grep -oE -- '-?[0-9]+' | tr '\n' ' ')
  note "$5: $marker_times"
}

ruler_shot() { steady_shot "$1" "$window"; ruler_of "$1"; }
ruler_of() { crop_rgb "$1" 0 "$ruler_top" "$(window_size "$window" | cut -dx -f1)" 36 "$out/$1.rgb"; }
# Whether the ruler of a picture is the one saved after the edits.
ruler_as_edited() { ruler_of "$1" && cmp -s "$out/markers-edited.rgb" "$out/$1.rgb"; }

road_markers() {
  local package=$work/documents/Marks sound=$work/documents/marks.wav log kept moved gone times
  tone "$sound" 20
  make_document "$package" "$wait_seconds"
  log=$out/markers.log
  open_document "$log" Marks "$package.ZOK" "$sound"
  save_or_fail "the document"
  ruler_shot markers-none
  # Two markers, each dragged from the upper band down into the strip.
  marker_drag 300 "$ruler_upper" 300 "$ruler_strip" "Create Marker at time = "
  kept=${marker_times% }
  marker_drag 520 "$ruler_upper" 520 "$ruler_strip" "Create Marker at time = "
  gone=${marker_times% }
  [ "$kept" != "$gone" ] || fail "two markers made apart share the time $kept"
  ruler_shot markers-two
  cmp -s "$out/markers-none.rgb" "$out/markers-two.rgb" && fail "the ruler shows no marker after two were made"
  # The first one moved along the strip, the second one dragged up out of it.
  marker_drag 301 "$ruler_strip" 400 "$ruler_strip" "Move Marker from $kept to "
  moved=$(echo "$marker_times" | awk '{print $2}')
  [ -n "$moved" ] && [ "$moved" -gt "$kept" ] || fail "moving the marker at $kept to the right logged \"$marker_times\""
  marker_drag 521 "$ruler_strip" 521 "$ruler_upper" "Delete Marker at time = $gone"
  ruler_shot markers-edited
  save_or_fail "the document"
  times=$(vost_times "$package.ZOK")
  grep -qx -- "$moved" <<<"$times" || fail "the saved package holds no marker at the moved time $moved"
  ! grep -qx -- "$kept" <<<"$times" || fail "the saved package still holds the marker's first time $kept"
  ! grep -qx -- "$gone" <<<"$times" || fail "the saved package still holds the deleted marker at $gone"
  quit_app "$log"

  log=$out/markers-reopened.log
  open_document "$log" Marks "$package.ZOK"
  await_picture markers-reopened ruler_as_edited \
    "after a restart the ruler differs from the one saved (pictures markers-edited, markers-reopened)"
  quit_app "$log"
  echo "road editors: markers made, moved and deleted in the ruler are kept across a restart passed"
}

# ---- road: arrangement ----

# place_of PACKAGE NAME: "START VERTICAL" of the saved object of that name.
place_of() { object_places "$1" | awk -v n="$2" '$1 == n { print $2, $3; exit }'; }

# arrange TITLE: Arrange > TITLE on the selection; the names of the selection as the log
# lists them under the item's line go to $arranged (one a line).
arrange() {
  local title=$1 n
  n=$(count_lines ": $title")
  pick r menu.arrange "$title"
  await_line ": $title" "$n" "Arrange > $title"
  # The selection follows the item's line: "- Selection (objects) : ", then "-- NAME (KIND)".
  sleep 0.3
  arranged=$(awk -v line=": $title" 'index($0, line) { found = NR; names = "" }
    found && NR > found && /USRCMD .* : -- / { sub(/.* : -- /, ""); sub(/ \([^)]*\)$/, ""); names = names $0 "\n" }
    found && NR > found && /USRCMD/ && !/ : -/ { found = 0 }
    END { printf "%s", names }' "$app_log")
  note "Arrange > $title on: $(echo "$arranged" | tr '\n' ' ')"
}

road_arrange() {
  local package=$work/documents/Arrange long=$work/documents/long.wav short=$work/documents/short.wav log
  local first second first_len second_len p1 p2 s1 s2 v1 v2 before
  tone "$long" 3 330
  tone "$short" 2 660
  make_document "$package" "$wait_seconds"
  log=$out/arrange.log
  open_document "$log" Arrange "$package.ZOK" "$long" "$short"
  save_or_fail "the document"
  before=$(object_places "$package.ZOK")
  note "objects before: $(echo "$before" | tr '\n' ';')"
  [ -n "$(place_of "$package.ZOK" long.wav)" ] && [ -n "$(place_of "$package.ZOK" short.wav)" ] ||
    fail "the saved package does not show the two imported clips: $(echo "$before" | tr '\n' ';')"
  screenshot arrange-before "$window"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+a
  sleep 0.3
  local title
  for title in "Chain" "Align Left" "Align Right" "Stack"; do
    arrange "$title"
    first=$(sed -n 1p <<<"$arranged")
    second=$(sed -n 2p <<<"$arranged")
    [ -n "$second" ] || fail "Arrange > $title logged fewer than two selected clips: $arranged"
    first_len=144000 second_len=96000
    [ "$first" = long.wav ] || first_len=96000 second_len=144000
    save_or_fail "the document"
    read -r s1 v1 <<<"$(place_of "$package.ZOK" "$first")"
    read -r s2 v2 <<<"$(place_of "$package.ZOK" "$second")"
    note "after $title: $first at $s1 ($v1), $second at $s2 ($v2)"
    case $title in
      Chain) [ "$s2" -eq $((s1 + first_len)) ] || fail "after Chain $second starts at $s2, not at the end of $first ($((s1 + first_len)))" ;;
      "Align Left") [ "$s2" -eq "$s1" ] || fail "after Align Left $second starts at $s2, $first at $s1" ;;
      "Align Right") [ $((s2 + second_len)) -eq $((s1 + first_len)) ] || fail "after Align Right $second ends at $((s2 + second_len)), $first at $((s1 + first_len))" ;;
      Stack)
        [ "$s2" -eq $((s1 + first_len - second_len)) ] || fail "Stack moved $second in time to $s2"
        [ "$v1" != "$v2" ] || fail "after Stack both clips stand at the vertical position $v1" ;;
    esac
    screenshot "arrange-${title// /-}" "$window"
  done
  # A click in the empty timeline below the clips leaves them unselected, as they open.
  local width height
  width=$(window_size "$window" | cut -dx -f1)
  height=$(window_size "$window" | cut -dx -f2)
  xdotool mousemove --window "$window" 60 $((height - 30)) click 1
  arranged_shows() { ! same_part arrange-before "$1" 0 60 "$width" $((height - 80)); }
  await_picture arrange-final arranged_shows "the window shows the clips as they were before Arrange"
  quit_app "$log"

  log=$out/arrange-reopened.log
  open_document "$log" Arrange "$package.ZOK"
  # The window may open scrolled to another height: the clips are compared from the top of
  # the first one down.
  local top_final
  top_final=$(timeline_object_row arrange-final)
  [ -n "$top_final" ] || fail "no clips show in the window (picture arrange-final)"
  crop_rgb arrange-final 0 "$top_final" "$width" 120 "$out/arrange-final.rgb"
  arranged_as_before() {
    local top
    top=$(timeline_object_row "$1")
    [ -n "$top" ] && crop_rgb "$1" 0 "$top" "$width" 120 "$out/$1.rgb" && cmp -s "$out/arrange-final.rgb" "$out/$1.rgb"
  }
  await_picture arrange-reopened arranged_as_before \
    "after a restart the clips stand otherwise than arranged (pictures arrange-final, arrange-reopened)"
  quit_app "$log"
  echo "road editors: Arrange's Chain, Align Left, Align Right and Stack place two clips and the places are kept passed"
}

# ---- road: the overview palette ----

# Places in the overview palette's window: its saved-views pop-up on top, then the miniature.
overview_popup_x=180
overview_popup_y=17
overview_y=110
# The colour of the visible rectangle's frame and handle.
overview_frame_rgb=(66 99 165)

# The ruler and the timeline of a picture of the document window (above the scroll bar), as
# raw bytes in $out/NAME.timeline.
timeline_of() {
  local size
  size=$(window_size "$window")
  crop_rgb "$1" 0 "$ruler_top" "${size%x*}" $((${size#*x} - ruler_top - 24)) "$out/$1.timeline"
}
timeline_shot() { steady_shot "$1" "$window"; timeline_of "$1"; }
same_timeline() { cmp -s "$out/$1.timeline" "$out/$2.timeline"; }

# saved_view KEYS...: opens the saved-views pop-up with a click and types KEYS in it.
saved_view() {
  xdotool mousemove --window "$overview" "$overview_popup_x" "$overview_popup_y" click 1
  sleep 0.5
  xdotool key "$@"
  sleep 0.5
}

# overview_changes WHAT BEFORE AFTER: waits until the timeline's picture AFTER differs from
# BEFORE.
overview_changes() {
  local what=$1 before=$2 after=$3
  timeline_changed() { timeline_of "$1" && ! same_timeline "$before" "$1"; }
  await_picture "$after" timeline_changed "$what did not change the timeline (pictures $before, $after)"
}
# Whether a picture's timeline is the one shown when the view was saved.
timeline_as_kept() { timeline_of "$1" && same_timeline overview-kept "$1"; }

# The visible rectangle in the overview's picture: its right edge and its bottom row, the
# last column and row of the miniature (x 6 on) that hold its frame's colour.
visible_rect_corner() {
  local size
  size=$(window_size "$overview")
  ffmpeg -loglevel error -i "$out/$1.xwd" -f rawvideo -pix_fmt rgb24 - |
    od -An -v -tu1 -w$((${size%x*} * 3)) | awk -v r="$2" -v g="$3" -v b="$4" '
      NR > 30 { for (x = 6; x < NF / 3; x++) if ($(3 * x + 1) == r && $(3 * x + 2) == g && $(3 * x + 3) == b) { if (x > right) right = x; bottom = NR - 1 } }
      END { if (right) print right, bottom }'
}

road_overview() {
  local package=$work/documents/Views sound=$work/documents/long-tone.wav log corner
  tone "$sound" 120
  make_document "$package" "$wait_seconds"
  log=$out/overview.log
  open_document "$log" Views "$package.ZOK" "$sound"
  await_window overview "$wait_seconds" "^Overview$" "no Overview palette beside the document"
  save_or_fail "the document"
  timeline_shot overview-start
  # A click in the miniature centres the timeline there: the view to keep.
  xdotool mousemove --window "$overview" 90 "$overview_y" click 1
  overview_changes "a click in the overview" overview-start overview-kept
  screenshot overview-palette-kept "$overview"
  # Saved: the pop-up's item after "Saved Views" is "Save View…", which asks for a name; the
  # one proposed is taken.
  saved_view Down Return
  await_window name "$wait_seconds" "^Save View$" "the overview's \"Save View…\" asked for no name"
  xdotool windowfocus --sync "$name" 2>>"$runlog" || true
  xdotool key Return
  await_gone "$wait_seconds" "^Save View$" || fail "Return did not close the \"Save View\" sheet"
  # Elsewhere by a click, then by a drag of the visible rectangle.
  xdotool mousemove --window "$overview" 260 "$overview_y" click 1
  overview_changes "a click far right in the overview" overview-kept overview-clicked
  xdotool mousemove --window "$overview" 260 "$overview_y" mousedown 1
  for x in 240 220 200 180; do xdotool mousemove --window "$overview" "$x" "$overview_y"; sleep 0.05; done
  xdotool mouseup 1
  overview_changes "a drag of the visible rectangle" overview-clicked overview-dragged
  # The saved view again: the timeline shows what it showed when the view was saved.
  saved_view Down Return
  await_picture overview-recalled timeline_as_kept \
    "the saved view did not bring back the timeline as it was saved (pictures overview-kept, overview-recalled)"
  # The visible rectangle's corner pulled right and down: a wider frame, a zoom out.
  screenshot overview-palette-recalled "$overview"
  corner=$(visible_rect_corner overview-palette-recalled "${overview_frame_rgb[@]}")
  [ -n "$corner" ] || fail "the overview shows no visible rectangle (picture overview-palette-recalled)"
  local cx=${corner% *} cy=${corner#* }
  xdotool mousemove --window "$overview" $((cx - 1)) $((cy - 1)) mousedown 1
  for step in 1 2 3 4; do xdotool mousemove --window "$overview" $((cx - 1 + 15 * step)) $((cy - 1)); sleep 0.05; done
  xdotool mouseup 1
  overview_changes "pulling the visible rectangle's corner" overview-recalled overview-zoomed
  screenshot overview-palette-zoomed "$overview"
  save_or_fail "the document"
  grep -aqF "New Position 1" "$package.ZOK/project.zov" || fail "the saved package holds no view \"New Position 1\""
  quit_app "$log"

  log=$out/overview-reopened.log
  open_document "$log" Views "$package.ZOK"
  await_window overview "$wait_seconds" "^Overview$" "no Overview palette beside the reopened document"
  await_painted "^Overview$" 0 "the Overview palette beside the reopened document"
  timeline_shot overview-reopened
  saved_view Down Return
  await_picture overview-reopened-recalled timeline_as_kept \
    "after a restart the saved view does not bring back the timeline it kept (pictures overview-kept, overview-reopened-recalled)"
  quit_app "$log"
  echo "road editors: the overview's clicks, drags and corner move the timeline, and a saved view brings it back after a restart passed"
}

# ---- road: every effect of Audio > Effect ----



# find_clip NAME: Edit > Find... (Ctrl+F) with NAME typed and Return selects the object of
# that name (the keys that follow come after it: the application handles keys in order).
find_clip() {
  xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+f 2>>"$runlog" || xdotool key --clearmodifiers ctrl+f
  await_window finder "$wait_seconds" "^Find$" "Ctrl+F showed no Find dialog"
  # The field keeps the last search.
  xdotool windowfocus --sync "$finder" key --clearmodifiers ctrl+a 2>>"$runlog" || xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$1"
  xdotool key Return
}

# What the log tells of each processor made, in the order they were made, one a line:
# "ID<TAB>ENCLOSED<TAB>STATE", the item chosen (its "action ID begins" line), the objects its
# "Create AudioProcessor" enclosed ("-- NAME (KIND)" lines under it, joined by ";") and the
# state the application held once the item had returned (its first "state held" line after).
processors_logged() {
  awk 'match($0, /^action processor\.[0-9]+ begins$/) { id = $2; made[++n] = id; listing = 0; next }
    !id { next }
    index($0, ": Create AudioProcessor") { listing = 1; next }
    listing && /USRCMD .* : -- / { sub(/.* : -- /, ""); enclosed[id] = enclosed[id] $0 ";"; next }
    /USRCMD/ && !/ : -/ { listing = 0 }
    $0 == "action " id " returned" { returned = id; next }
    returned == id && /^state held: / { state[id] = substr($0, 13); id = ""; returned = "" }
    END { for (k = 1; k <= n; k++) print made[k] "\t" enclosed[made[k]] "\t" state[made[k]] }' "$app_log"
}

# The lines of the log that tell a fault: an error raised, or an alert (a window with the
# application's name as its title).
log_faults() { grep -E 'Exception raised|^window shown .* "Strovane-AV"$' "$app_log" || true; }

# play_moment: Space plays for a moment and Space stops. The Audio menu's first item names
# what Space does next ("Pause" while the transport plays: in $play_item), and the Time
# palette's clock moves between two pictures.
read_play_item() {
  local n
  n=$(count_lines "menu menu.audio: ")
  menu_key "$window" a
  await_line "menu menu.audio: " "$n" "Alt+A opening the Audio menu"
  xdotool key Escape
  play_item=$(items_of menu.audio | head -n 1 | sed 's/^\[.\]//; s/\t.*//')
}
play_moment() {
  local clock moved=
  await_window clock "$wait_seconds" "^Time$" "no Time palette beside the document"
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers space
  read_play_item
  [ "$play_item" = Pause ] || fail "after Space the Audio menu offers \"$play_item\", not Pause: the transport does not play"
  for _ in $(seq 1 20); do
    screenshot effects-clock-a "$clock"
    sleep 0.3
    screenshot effects-clock-b "$clock"
    same_pictures effects-clock-a effects-clock-b || { moved=1; break; }
  done
  [ -n "$moved" ] || fail "the Time palette's clock stands still while the document plays"
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers space
  read_play_item
  [ "$play_item" = Play ] || fail "after Space again the Audio menu offers \"$play_item\", not Play: the transport still plays"
  app_running || fail_ended "after playing the document"
}

road_effects() {
  local package=$work/documents/Effects log count i id title clip n editors held_doc bad start=$SECONDS
  make_document "$package" "$wait_seconds" read_effects
  count=$(wc -l <"$out/effects.txt")
  [ "$count" -gt 0 ] || fail "Audio > Effect offers no effect: $(last_line "menu menu.processors: ")"
  # The log and the package tell the processors apart by their effect's title.
  [ -z "$(cut -f2 "$out/effects.txt" | sort | uniq -d)" ] ||
    fail "Audio > Effect offers two items of one title: $(cut -f2 "$out/effects.txt" | sort | uniq -d | tr '\n' ' ')"
  # A sound of its own for each effect, named so that Find tells them apart.
  local sounds=()
  for ((i = 1; i <= count; i++)); do
    clip=$(printf 'fx%02d' "$i")
    tone "$work/documents/$clip.wav" 2 $((200 + 20 * i))
    sounds+=("$work/documents/$clip.wav")
  done
  log=$out/effects.log
  open_document "$log" Effects "$package.ZOK" "${sounds[@]}"
  i=0
  while IFS=$'\t' read -r -u 3 id title; do
    i=$((i + 1))
    clip=$(printf 'fx%02d' "$i")
    note "effect $i: \"$title\" ($id) around $clip.wav"
    find_clip "$clip"
    n=$(count_lines "Create AudioProcessor")
    editors=$(count_lines '"Parameters of ')
    pick a menu.audio "Effect" menu.processors "$title"
    await_line "Create AudioProcessor" "$n" "Audio > Effect > $title"
    # The effect's editor, if it opened one, is closed.
    if [ "$(count_lines '"Parameters of ')" -gt "$editors" ]; then
      await_window editor "$wait_seconds" "^Parameters of " "the editor of $title"
      close_editor Escape
    fi
  done 3<"$out/effects.txt"
  # The state after the last key logged.
  read_held
  # Each effect chosen once, in the menu's order, made a processor around its own clip: the
  # Edit menu then offers to undo it by the effect's name, and the document holds one more.
  processors_logged >"$out/effects-made.txt"
  bad=$(awk -F'\t' 'NR == FNR { id[FNR] = $1; title[FNR] = $2; count = FNR; next }
      { k = ++made; want = sprintf("fx%02d.wav (audio clip);", k)
        if ($1 != id[k]) { print "the " k ". processor made is " $1 ", not " id[k] " (" title[k] ")"; next }
        if ($2 != want) print title[k] " enclosed \"" $2 "\", not " want
        if (index($3, "[x]Undo Create " title[k] " || ") != 1) print "after " title[k] " the Edit menu would offer \"" $3 "\""
        else if ($3 !~ ("audio proc " k "( |,)")) print "after " title[k] " the document holds \"" $3 "\"" }
      END { if (made != count) print made + 0 " processors made, not " count }' "$out/effects.txt" "$out/effects-made.txt")
  [ -z "$bad" ] || fail "the log (its processors in $out/effects-made.txt): $(echo "$bad" | head -n 5 | tr '\n' ';')"
  save_or_fail "the document"
  # Each processor is an object of the archive named after its effect (the first of it), its
  # clip the object that follows it.
  object_places "$package.ZOK" | awk '{ sub(/ -?[0-9]+ -?[0-9]+ -?[0-9]+$/, ""); print }' >"$out/effects-objects.txt"
  bad=$(awk -F'\t' 'NR == FNR { clip[$2 " 1"] = sprintf("fx%02d.wav", FNR); next }
      previous in clip { held[previous] = $0 } { previous = $0 }
      END {
        for (p in clip)
          if (!(p in held)) print "no processor \"" p "\" holding a clip"
          else if (held[p] != clip[p]) print "\"" p "\" holds \"" held[p] "\", not " clip[p]
      }' "$out/effects.txt" "$out/effects-objects.txt")
  [ -z "$bad" ] || fail "the saved package (its objects in $out/effects-objects.txt): $(echo "$bad" | tr '\n' ';')"
  [ -z "$(log_faults)" ] || fail "making the processors told of a fault: $(log_faults | head -n 3)"
  quit_app "$log"
  note "the $count processors were made and saved in $((SECONDS - start)) s"

  log=$out/effects-reopened.log
  open_document "$log" Effects "$package.ZOK"
  read_held
  held_doc=${held##* || }
  [[ $held_doc == "audio clip $count, audio proc $count |"* ]] ||
    fail "after a restart the document holds \"$held_doc\", not $count clips in $count processors"
  play_moment
  [ -z "$(log_faults)" ] || fail "the reopened document told of a fault: $(log_faults | head -n 3)"
  quit_app "$log"
  note "the road of the $count effects took $((SECONDS - start)) s"
  echo "road editors: each of the $count effects of Audio > Effect makes a processor around a clip, saved, reopened and played passed"
}

# ---- the roads ----

for road in $roads; do
  case $road in
    zeptor) road_zeptor ;;
    pad) road_pad ;;
    markers) road_markers ;;
    arrange) road_arrange ;;
    overview) road_overview ;;
    effects) road_effects ;;
    *) fail "no road \"$road\"" ;;
  esac
done
echo "road editors: passed"
