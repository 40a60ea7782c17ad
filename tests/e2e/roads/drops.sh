#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-drops "${1:-build/release}" 661 680

# Files dropped on the timeline from another program, the import panel of File > Import...
# and the export settings panel of File > Export Clip..., in the real application under
# Xvfb, driven with xdotool and judged from outside: the application's log, the saved
# package, the exported movie read with ffprobe, pictures of the window.
#   tests/e2e/roads/drops.sh [BUILD_DIR]        default build/release
#
# The drags come from tests/e2e/tools/dragsource.cpp: a small window that starts a drag of
# its files when pressed. xdotool presses in it, moves over the timeline and releases: a
# real drag and drop between two processes.
#
# DROPS_ROADS names the roads to take, of "drops" (files dropped on the timeline), "import"
# (the import panel) and "export" (the export settings panel); by default all three. The
# panels' roads work on the document the drops road left: the export road exports its clips,
# so it takes the drops road first even when DROPS_ROADS does not name it.

roads=${DROPS_ROADS:-drops import export}
road_on() { case " $roads " in *" $1 "*) return 0 ;; esac; return 1; }
if road_on export && ! road_on drops; then roads="drops $roads"; fi

dragsource=$(dirname "$(dirname "$app")")/tests/e2e/tools/e2e-dragsource
[ -x "$dragsource" ] || fail "no drag source at $dragsource (ninja e2e-dragsource)"
dialog_wait=$((show_seconds * 2))

# await_log LOG TEXT SECONDS WHAT: waits until LOG holds the line TEXT (grep -E); fails
# with WHAT once the application has made no progress for SECONDS.
await_log() {
  local log=$1 text=$2 seconds=$3 what=$4
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$seconds"
  while ! grep -qE -- "$text" "$log" 2>/dev/null; do
    if [ -n "$app_pid" ] && ! app_running; then fail_ended "while waiting for \"$text\" ($what)"; fi
    if stall_over; then
      record_stacks "no \"$text\""
      fail "$what (no \"$text\" in $log after $(seconds_since "$stall_start") s; $stall_why)"
    fi
    sleep 0.1
  done
}

# await_log_count LOG TEXT N WHAT: waits until more than N lines of LOG hold TEXT.
await_log_count() {
  local log=$1 text=$2 n=$3 what=$4
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$dialog_wait"
  until [ "$(log_count "$log" "$text")" -gt "$n" ]; do
    ! stall_over || fail "$what ($stall_why)"
    sleep 0.1
  done
}

# How many lines of LOG hold TEXT (grep -E).
log_count() { grep -cE -- "$2" "$1" 2>/dev/null || true; }

# ---- media and a document ----
media=$work/media
mkdir -p "$media"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=2:sample_rate=48000" -ac 2 "$media/tone.wav" ||
  fail "ffmpeg could not write a tone"
ffmpeg -loglevel error -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" -c:v mjpeg -q:v 3 "$media/movie.mov" ||
  fail "ffmpeg could not write a movie"
ffmpeg -loglevel error -f lavfi -i "testsrc=size=320x240:rate=1:duration=1" -frames:v 1 "$media/still.png" ||
  fail "ffmpeg could not write a still"
# A document of a word processor (a text file becomes a text clip: not this one).
echo "A letter, not media." >"$media/letter.docx"
# Named like a sound, holding text.
echo "Not a sound at all, only words in a file named like one." >"$media/broken.wav"
cp "$media/letter.docx" "$out/letter.copy"

mkdir -p "$work/documents"
package=$work/documents/Drops
make_document "$package" "$dialog_wait"

# ---- drops on the timeline ----

# drag_files X Y ANSWER FILE...: drags FILE... from a drag source onto the point (X, Y) of
# the document's window and releases there. ANSWER "copy" waits for the timeline to accept
# the drag before the release; "none" gives it a moment to answer and releases anyway. The
# source's output ends up in $drag_output.
drag_count=0
drag_files() {
  local x=$1 y=$2 answer=$3 source_pid source_window step sx sy
  shift 3
  end_drag_source
  drag_count=$((drag_count + 1))
  drag_output=$out/drag-$drag_count.txt
  QT_QPA_PLATFORM=xcb "$dragsource" "$@" >"$drag_output" 2>&1 &
  source_pid=$!
  second_pid=$source_pid
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  until grep -q "^drag source ready" "$drag_output"; do
    kill -0 "$source_pid" 2>/dev/null || fail "the drag source ended: $(cat "$drag_output")"
    ! stall_over || fail "the drag source did not show ($stall_why)"
    sleep 0.1
  done
  await_window source_window "$show_seconds" "^Drag Source$" "the drag source's window"
  # Out of the way of the timeline: the screen's lower right corner.
  xdotool windowmove --sync "$source_window" 1140 920 2>>"$runlog" || true
  xdotool mousemove --sync 1200 960 mousedown 1
  stall_begin "$show_seconds"
  until grep -q "^drag started" "$drag_output"; do
    ! stall_over || fail "a press in the drag source started no drag ($stall_why)"
    sleep 0.1
  done
  # Over to the timeline in steps, as a hand moves: each step is a position the target answers.
  local wx wy
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  wx=$X wy=$Y
  for step in 1 2 3 4 5 6 7 8; do
    sx=$((1200 + (wx + x - 1200) * step / 8))
    sy=$((960 + (wy + y - 960) * step / 8))
    xdotool mousemove "$sx" "$sy"
    sleep 0.05
  done
  if [ "$answer" = copy ]; then
    stall_begin "$show_seconds"
    until grep -q "^drag answer: copy" "$drag_output"; do
      xdotool mousemove "$((wx + x))" "$((wy + y + 1))"
      sleep 0.1
      xdotool mousemove "$((wx + x))" "$((wy + y))"
      ! stall_over || fail "the timeline did not accept the drag of $* ($stall_why)"
      sleep 0.1
    done
  else
    sleep 0.5
    xdotool mousemove "$((wx + x))" "$((wy + y + 1))"
    sleep 0.5
    xdotool mousemove "$((wx + x))" "$((wy + y))"
    sleep 0.5
  fi
  xdotool mouseup 1
  stall_begin "$show_seconds"
  until grep -q "^drag ended" "$drag_output"; do
    ! stall_over || fail "the drag did not end after the release ($stall_why)"
    sleep 0.1
  done
}

# The drop is read from the source after the release: the source of the last drag stays
# until the next drag, or until the document is quit.
end_drag_source() {
  [ -n "$second_pid" ] || return 0
  kill "$second_pid" 2>/dev/null || true
  wait "$second_pid" 2>/dev/null || true
  second_pid=
}

# gray SHOT X Y: the gray level (0 to 255) of a 5 by 5 square at (X, Y) of a picture.
gray() {
  ffmpeg -loglevel error -i "$out/$1.xwd" -vf "crop=5:5:$2:$3" -f rawvideo -pix_fmt gray - |
    od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } } END { print int(s / n) }'
}

# clip_at SHOT X Y: true when a clip's top left corner is at (X, Y) of the picture: just
# inside, its title bar; just outside, up and to the left, the timeline's background (the
# level of the empty timeline at the same place).
clip_at() {
  local shot=$1 x=$2 y=$3 inside outside empty
  inside=$(gray "$shot" $((x + 6)) $((y + 3)))
  outside=$(gray "$shot" $((x - 12)) $((y - 12)))
  empty=$(gray drops-empty $((x + 6)) $((y + 3)))
  note "clip_at $shot $x $y: inside $inside, outside $outside, empty timeline $empty"
  [ $((inside - empty)) -gt 8 ] || [ $((empty - inside)) -gt 8 ] || return 1
  [ $((outside - empty)) -le 8 ] && [ $((empty - outside)) -le 8 ]
}

# clips_where_dropped SHOT: whether a clip's corner is at each place a file was dropped, with
# the vertical shift $shift_y (0 unless set) of a view reopened otherwise scrolled.
clips_where_dropped() {
  local what x y
  for what in tone movie still; do
    eval "x=\$${what}_x y=\$${what}_y"
    clip_at "$1" "$x" $((y + ${shift_y:-0})) || { picture_why="no clip's corner at ($x, $((y + ${shift_y:-0}))) where the $what was dropped"; return 1; }
  done
}

# first_clip_row SHOT X: the first row below the ruler (row 60 on) where the 5 pixels from
# X on differ from the timeline's background (the level of most rows there).
first_clip_row() {
  local height
  height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
  ffmpeg -loglevel error -i "$out/$1.xwd" -vf "crop=5:$height:$2:0" -f rawvideo -pix_fmt gray - |
    od -An -v -tu1 -w5 | awk '
      { s = 0; for (i = 1; i <= NF; i++) s += $i; row[NR] = int(s / NF); count[row[NR]]++ }
      END {
        for (v in count) if (count[v] > best) { best = count[v]; bg = v }
        for (r = 61; r <= NR; r++) { d = row[r] - bg; if (d > 8 || d < -8) { print r - 1; exit } }
      }'
}

# The start time and vertical position the log gave the import of FILE: "TIME VPOS".
import_place() {
  grep -aE -- "importing $1 ?\$" "$log" | tail -n 1 | sed -E 's/.*startTime = (-?[0-9]+) with vpos = (-?[0-9]+),.*/\1 \2/'
}

road_drops() {
  log=$out/drops.log
  STROVANE_LOG_MENUS=1 start_app "$log" "^Drops$" "$package.ZOK"
  steady_shot drops-empty "$window"

  # A sound, a movie carried with a letter, a still: each where it is dropped, the clip's
  # top left corner at the pointer.
  tone_x=200 tone_y=250
  movie_x=380 movie_y=450
  still_x=540 still_y=650
  drag_files "$tone_x" "$tone_y" copy "$media/tone.wav"
  await_log "$log" "importing $media/tone.wav" "$show_seconds" "the dropped sound was not imported"
  # Of a letter and a movie dragged together, only the movie is taken.
  drag_files "$movie_x" "$movie_y" copy "$media/letter.docx" "$media/movie.mov"
  await_log "$log" "importing $media/movie.mov" "$show_seconds" "the dropped movie was not imported"
  grep -q "^drag ended: copy" "$drag_output" || fail "the drop of the movie was refused: $(cat "$drag_output")"
  grep -aq "importing $media/letter.docx" "$log" && fail "the letter dragged with the movie was imported"
  grep -aq "Drop of 1 files on the timeline" "$log" || fail "the drop of a letter and a movie was not one file"
  drag_files "$still_x" "$still_y" copy "$media/still.png"
  await_log "$log" "importing $media/still.png" "$show_seconds" "the dropped still was not imported"
  # The drag source's window goes first: a picture of the timeline shows what lies over it.
  end_drag_source
  await_gone "$show_seconds" "^Drag Source$" || fail "the drag source's window stays after its end"
  await_picture drops-three clips_where_dropped "a drop left no clip where it was made (see drops-three.png)"

  # The times and heights the imports were given follow the drop points along straight lines:
  # the second drop is as far from the first, in time per pixel, as the third.
  read -r tone_time tone_vpos <<<"$(import_place "$media/tone.wav")"
  read -r movie_time movie_vpos <<<"$(import_place "$media/movie.mov")"
  read -r still_time still_vpos <<<"$(import_place "$media/still.png")"
  note "placed: tone $tone_time/$tone_vpos, movie $movie_time/$movie_vpos, still $still_time/$still_vpos"
  [ "$tone_time" -lt "$movie_time" ] && [ "$movie_time" -lt "$still_time" ] ||
    fail "the drops' times do not follow their places left to right: $tone_time, $movie_time, $still_time"
  # Heights grow upward.
  [ "$tone_vpos" -gt "$movie_vpos" ] && [ "$movie_vpos" -gt "$still_vpos" ] ||
    fail "the drops' heights do not follow their places top to bottom: $tone_vpos, $movie_vpos, $still_vpos"
  # |(t2 - t1)(x3 - x1) - (t3 - t1)(x2 - x1)| within one pixel's worth of time on either side.
  per_pixel=$(((still_time - tone_time) / (still_x - tone_x)))
  off=$(((movie_time - tone_time) * (still_x - tone_x) - (still_time - tone_time) * (movie_x - tone_x)))
  [ "${off#-}" -le $((2 * per_pixel * (still_x - tone_x))) ] ||
    fail "the drops' times are not where they were dropped: $tone_time at x $tone_x, $movie_time at $movie_x, $still_time at $still_x"
  echo "road drops: a sound, a movie and a still dropped from another program land where they were dropped passed"

  # A letter alone: the timeline refuses the drag, nothing is imported.
  drops_before=$(log_count "$log" "Drop of [0-9]+ files")
  drag_files 450 300 none "$media/letter.docx"
  grep -q "^drag ended: refused" "$drag_output" || fail "the timeline took the drop of a letter: $(cat "$drag_output")"
  sleep 0.5
  app_running || fail_ended "after the drop of a letter"
  [ "$(log_count "$log" "Drop of [0-9]+ files")" = "$drops_before" ] || fail "the drop of a letter was taken (log: $log)"
  cmp -s "$media/letter.docx" "$out/letter.copy" || fail "the dropped letter changed"

  # Text named like a sound: the drop is taken, the import says the file's format is not
  # supported, and no clip is made.
  before=$(visible_windows)
  drag_files 300 820 copy "$media/broken.wav"
  # The alert bears the application's name; a progress window ("Create Clips") may come first.
  alert=
  stall_begin "$dialog_wait"
  while [ -z "$alert" ]; do
    app_running || fail_ended "after the drop of a file named like a sound"
    for w in $(comm -13 <(echo "$before") <(visible_windows)); do
      [ "$(xdotool getwindowname "$w" 2>>"$runlog")" = Strovane-AV ] && alert=$w
    done
    [ -n "$alert" ] || ! stall_over || fail "the drop of text named like a sound showed no alert ($stall_why)"
    sleep 0.1
  done
  steady_shot drops-unsupported "$alert"
  xdotool windowfocus --sync "$alert" 2>>"$runlog" || true
  xdotool key Return
  stall_begin "$dialog_wait"
  while visible_windows | grep -qx "$alert"; do
    ! stall_over || fail "Return did not close the alert about the unsupported file ($stall_why)"
    sleep 0.1
  done
  grep -aq "importing $media/broken.wav" "$log" || fail "the drop of text named like a sound was not tried (log: $log)"
  echo "road drops: a letter is refused and text named like a sound is reported, nothing imported passed"

  # Saved, reopened: the three clips are in the package and at their places; the file that
  # could not be read is not.
  end_drag_source
  save_or_fail "the document"
  quit_app "$log"
  for name in tone.wav movie.mov still.png; do
    grep -aqF "$name" "$package.ZOK/project.zov" || fail "the saved package has no clip of $name"
  done
  grep -aqF "broken.wav" "$package.ZOK/project.zov" && fail "the saved package holds the file that could not be read"
  log=$out/drops-reopened.log
  STROVANE_LOG_MENUS=1 start_app "$log" "^Drops$" "$package.ZOK"
  # The view may open scrolled another way: the clips keep their places relative to the first
  # one (the tone's top edge, found in its column), each corner as far from it as when dropped.
  reopened_where_dropped() {
    tone_top=$(first_clip_row "$1" $((tone_x + 6)))
    [ -n "$tone_top" ] || { picture_why="the window shows no clip in the tone's column"; return 1; }
    shift_y=$((tone_top - tone_y))
    note "reopened: the tone's top edge at row $tone_top, $shift_y from where it was dropped"
    clips_where_dropped "$1"
  }
  await_picture drops-reopened reopened_where_dropped \
    "reopened, the clips are not where they were dropped, relative to the tone (see drops-reopened.png)"
  quit_app "$log"
  echo "road drops: the dropped clips are saved and reopen where they were dropped passed"
}

# ---- the import panel: media files inside other document packages ----

# last_focus LOG: the last focus line of LOG (STROVANE_LOG_MENUS): "CLASS "NAME" in ... of "WINDOW"".
last_focus() { grep -a "^focus " "$1" | tail -n 1; }

# focus_to LOG NAME WHAT: presses Tab until the widget named NAME has the focus.
focus_to() {
  local log=$1 name=$2 what=$3 n
  for n in $(seq 1 16); do
    last_focus "$log" | grep -qF " \"$name\" in " && return 0
    xdotool key Tab
    sleep 0.3
  done
  last_focus "$log" | grep -qF " \"$name\" in " || fail "Tab never reached $what ($name); the focus: $(last_focus "$log")"
}

# await_focus LOG NAME WHAT: waits until the widget named NAME has the focus.
await_focus() {
  local log=$1 name=$2 what=$3
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$dialog_wait"
  until last_focus "$log" | grep -qF " \"$name\" in "; do
    ! stall_over || fail "$what never took the focus ($stall_why; the focus: $(last_focus "$log"))"
    sleep 0.1
  done
}

# Two packages beside a sound: the first holds two sounds, the second a movie and a sound,
# each with its own bookkeeping file that the panel does not offer.
imports=$work/imports
mkdir -p "$imports/PackA.ZOK" "$imports/PackB.ZOK"
cp "$package.ZOK/project.zov" "$imports/PackA.ZOK/project.zov"
cp "$package.ZOK/project.zov" "$imports/PackB.ZOK/project.zov"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=330:duration=1:sample_rate=48000" "$imports/PackA.ZOK/a.wav" &&
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=550:duration=1:sample_rate=48000" "$imports/PackA.ZOK/b.wav" &&
  ffmpeg -loglevel error -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" -c:v mjpeg -q:v 3 "$imports/PackB.ZOK/c.mov" &&
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=660:duration=1:sample_rate=48000" "$imports/PackB.ZOK/d.wav" &&
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=770:duration=1:sample_rate=48000" "$imports/e.wav" ||
  fail "ffmpeg could not write the files to import"

# open_import LOG: File > Import... from the keyboard (Alt+F, the third item), then the
# folder typed into the open panel's name field and Return, then the names: $1 the log, the
# rest the names as the field takes them.
open_import() {
  local log=$1 names=$2 panel
  local menus downs
  menus=$(log_count "$log" "^menu menu.file:")
  menu_key "$window" f
  await_log_count "$log" "^menu menu.file:" "$menus" "Alt+F opened no File menu"
  # The menu opens on its first enabled item; Down passes over the disabled ones.
  downs=$(grep -a "^menu menu.file:" "$log" | tail -n 1 | sed 's/^menu menu.file: //' | tr '|' '\n' |
    awk '/\[x\]/ { if ($0 ~ /Import\.\.\./) { print n; exit } n++ }')
  [ -n "$downs" ] || fail "the File menu offers no Import...: $(grep -a "^menu menu.file:" "$log" | tail -n 1)"
  for _ in $(seq 1 "$downs"); do xdotool key Down; done
  xdotool key Return
  await_window panel "$dialog_wait" "^Select media files to import$" "File > Import... showed no open panel"
  xdotool windowfocus --sync "$panel" 2>>"$runlog" || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$imports/"
  xdotool key Return
  sleep 0.8
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$names"
  steady_shot "import-open-panel-$import_count" "$panel"
  xdotool key Return
  import_count=$((import_count + 1))
}
import_count=0

# The two panels are driven in one session of the document: its imports are exported.
road_panels() {
  log=$out/import.log
  STROVANE_LOG_MENUS=1 start_app "$log" "^Drops$" "$package.ZOK"
  sleep 1
  ! road_on import || road_import
  ! road_on export || road_export
  save_or_fail "the document"
  quit_app "$log"
}

road_import() {
  imports_before=$(log_count "$log" "importing ")
  open_import "$log" '"PackA.ZOK" "PackB.ZOK" "e.wav"'
  await_window import_panel "$dialog_wait" "^Import$" "the packages chosen showed no import panel"
  steady_shot import-panel-a "$import_panel"
  # In the first package every file it offers (two sounds, not its bookkeeping file).
  xdotool windowfocus --sync "$import_panel" 2>>"$runlog" || true
  focus_to "$log" fTableView "the import panel's file table"
  xdotool key --clearmodifiers ctrl+a
  sleep 0.3
  # The second package from the pop-up (Shift+Tab back to it, Down), then its first file
  # alone: the movie plays in the preview.
  xdotool key --clearmodifiers shift+Tab
  await_focus "$log" fDocumentPopupButton "the import panel's package pop-up"
  xdotool key Down
  sleep 0.5
  xdotool key Tab
  await_focus "$log" fTableView "the import panel's file table"
  # Ctrl+Home: the table's first row (Home alone goes to the row's first cell); it is made
  # current without being chosen, so Down and Up choose it.
  xdotool key --clearmodifiers ctrl+Home
  sleep 0.2
  xdotool key Down
  sleep 0.2
  xdotool key Up
  sleep 1.5
  screenshot import-panel-preview-1 "$import_panel"
  sleep 0.5
  screenshot import-panel-preview-2 "$import_panel"
  # Both files: the preview goes.
  xdotool key --clearmodifiers shift+Down
  steady_shot import-panel-b "$import_panel"
  # Back to the first package: its two files are still selected.
  xdotool key --clearmodifiers shift+Tab
  await_focus "$log" fDocumentPopupButton "the import panel's package pop-up"
  xdotool key Up
  steady_shot import-panel-a-again "$import_panel"
  # Import, the default button.
  xdotool key Return
  await_gone "$dialog_wait" "^Import$" || fail "Return did not close the import panel"
  # Several files: the question how to place them, answered with its default (Horizontally).
  await_window stacking "$dialog_wait" "^Stacking$" "the import of several files asked nothing"
  xdotool windowfocus --sync "$stacking" 2>>"$runlog" || true
  sleep 0.3
  xdotool key Return
  await_log "$log" "importing $imports/PackB.ZOK/d.wav" "$show_seconds" "the files chosen in the import panel were not imported"
  # The loose file first, then the first package's files, then the second's.
  got=$(grep -aoE "importing $imports/[^ ]+" "$log" | sed "s|importing $imports/||" | tr '\n' ' ')
  [ "$got" = "e.wav PackA.ZOK/a.wav PackA.ZOK/b.wav PackB.ZOK/c.mov PackB.ZOK/d.wav " ] ||
    fail "the import panel imported \"$got\", not e.wav and the four files chosen in order"
  grep -aq "importing $imports/PackA.ZOK/project.zov" "$log" && fail "the import panel offered a package's own file"
  echo "road drops: the import panel takes files from two packages and the loose file passed"

  # Cancel: the panel closes and nothing is imported, the loose file neither.
  imports_before=$(log_count "$log" "importing ")
  open_import "$log" '"PackA.ZOK" "e.wav"'
  await_window import_panel "$dialog_wait" "^Import$" "the package chosen showed no import panel"
  xdotool windowfocus --sync "$import_panel" 2>>"$runlog" || true
  focus_to "$log" fTableView "the import panel's file table"
  xdotool key --clearmodifiers ctrl+a
  sleep 0.3
  xdotool key Escape
  await_gone "$dialog_wait" "^Import$" || fail "Escape did not close the import panel"
  sleep 1
  [ "$(log_count "$log" "importing ")" = "$imports_before" ] || fail "Cancel in the import panel still imported (log: $log)"
  app_running || fail_ended "after Cancel in the import panel"
  echo "road drops: Cancel in the import panel imports nothing passed"
}

# ---- the export settings panel: File > Export Clip... with a codec chosen ----
road_export() {
  exported=$work/documents/Drops.mov
  rm -f "$exported"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+e
  await_window export_panel "$dialog_wait" "^Export$" "Ctrl+E showed no export panel"
  xdotool windowfocus --sync "$export_panel" 2>>"$runlog" || true
  sleep 0.3
  focus_to "$log" fChooseCodec "the export panel's Choose Codec..."
  xdotool key space
  steady_shot export-panel "$export_panel"
  xdotool key Return
  await_window target "$dialog_wait" "^Export Clip$" "the export asked for no file name"
  xdotool windowfocus --sync "$target" 2>>"$runlog" || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$exported"
  xdotool key Return
  await_window settings "$dialog_wait" "^Export Settings$" "Choose Codec... showed no export settings panel"
  xdotool windowfocus --sync "$settings" 2>>"$runlog" || true
  steady_shot export-settings-first "$settings"
  # Photo - JPEG, the last compressor of the list.
  focus_to "$log" imageSettings "the export settings' picture Settings..."
  xdotool key space
  await_window chooser "$dialog_wait" "^Compression Settings$" "Settings... showed no compressor list"
  xdotool windowfocus --sync "$chooser" 2>>"$runlog" || true
  sleep 0.3
  xdotool key End
  sleep 0.2
  xdotool key Return
  await_gone "$dialog_wait" "^Compression Settings$" || fail "Return did not close the compressor list"
  # The 4:3 ratio held, then a width of 640: the height follows.
  xdotool windowfocus --sync "$settings" 2>>"$runlog" || true
  focus_to "$log" fFixed43RatioCheckbox "the export settings' Fixed 4:3 ratio"
  xdotool key space
  focus_to "$log" fWidthField "the export settings' width"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "640"
  # 16-bit sound, the first of the list.
  focus_to "$log" audioSettings "the export settings' sound Settings..."
  xdotool key space
  await_window chooser "$dialog_wait" "^Sound Settings$" "Settings... showed no sound format list"
  xdotool windowfocus --sync "$chooser" 2>>"$runlog" || true
  sleep 0.3
  xdotool key Home
  sleep 0.2
  xdotool key Return
  await_gone "$dialog_wait" "^Sound Settings$" || fail "Return did not close the sound format list"
  xdotool windowfocus --sync "$settings" 2>>"$runlog" || true
  focus_to "$log" fStreamingCheckbox "the export settings' streaming box"
  xdotool key space
  steady_shot export-settings-chosen "$settings"
  xdotool key Return
  stall_begin "$((show_seconds * 4))"
  until [ -s "$exported" ] && ! xdotool search --onlyvisible --name "^(Export|Exporting|Preparing)" >/dev/null 2>>"$runlog"; do
    app_running || fail_ended "while exporting"
    ! stall_over || fail "the export made no movie at $exported ($stall_why)"
    sleep 0.2
  done
  sleep 0.5
  video=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,codec_tag_string,width,height -of csv=p=0 "$exported")
  sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$exported")
  note "exported: video $video, sound $sound"
  [ "$video" = "mjpeg,jpeg,640,480" ] || fail "the exported picture is \"$video\", not Photo - JPEG at 640 x 480"
  [ "$sound" = "pcm_s16le" ] || fail "the exported sound is \"$sound\", not 16-bit"
  # The JPEG compressors keep the document's own rate: a new document in a fresh home is
  # DV NTSC, 29.97 frames a second (the settings panel shows it).
  IFS=, read -r rate duration <<<"$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,duration \
    -of csv=p=0 "$exported")"
  note "exported: $rate frames a second, $duration s"
  [ "$rate" = "30000/1001" ] || fail "the exported movie runs at $rate frames a second, not the document's 30000/1001"
  # The whole document: from the first clip's start to the last clip's end, as the log placed
  # the files imported (times in the document's 48000 units a second) and as long as each file
  # is (a still: two seconds, the default of a fresh home; a file ffprobe cannot read was never
  # made a clip). Within three frames: clips end on whole frames of the document.
  local line file start end length first="" last=""
  while read -r line; do
    start=$(sed -E 's/.*startTime = (-?[0-9]+) with.*/\1/' <<<"$line")
    file=$(sed -E 's/.*importing (.*[^ ]) ?$/\1/' <<<"$line")
    case $file in
      *.png) length=2 ;;
      *) length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2>/dev/null) || continue ;;
    esac
    [ -n "$length" ] || continue
    end=$(awk -v s="$start" -v l="$length" 'BEGIN { printf "%.0f", s + l * 48000 }')
    { [ -z "$first" ] || [ "$start" -lt "$first" ]; } && first=$start
    { [ -z "$last" ] || [ "$end" -gt "$last" ]; } && last=$end
  done < <(cat "$out/drops.log" "$log" | grep -aE -- "startTime = -?[0-9]+ with vpos = -?[0-9]+, importing ")
  [ -n "$first" ] || fail "the log names no clip placed in the document"
  span=$(awk -v f="$first" -v l="$last" 'BEGIN { printf "%.3f", (l - f) / 48000 }')
  note "the document's clips span $span s"
  awk -v d="$duration" -v s="$span" 'BEGIN { exit !(d - s <= 0.1 && s - d <= 0.1) }' ||
    fail "the exported movie lasts $duration s, not the $span s of the document's clips"
  # Prepared for streaming: the movie's index (moov) comes before its data (mdat).
  top_atoms() {
    local file=$1 offset=0 size type total
    total=$(stat -c %s "$file")
    while [ "$offset" -lt "$total" ]; do
      size=$(od -An -tu4 --endian=big -j "$offset" -N4 "$file" | tr -d ' ')
      type=$(dd if="$file" bs=1 skip=$((offset + 4)) count=4 status=none)
      echo "$type"
      [ "$size" = 1 ] && size=$(od -An -tu8 --endian=big -j $((offset + 8)) -N8 "$file" | tr -d ' ')
      [ "$size" -ge 8 ] || break
      offset=$((offset + size))
    done
  }
  atoms=$(top_atoms "$exported" | tr '\n' ' ')
  note "top-level atoms: $atoms"
  case $atoms in
    *moov*mdat*) ;;
    *) fail "the movie exported for streaming has its index after its data: $atoms" ;;
  esac
  echo "road drops: the export settings chosen (Photo - JPEG, 640 x 480 held at 4:3, 16-bit, streaming) at the document's rate and length are the exported movie's passed"
}

! road_on drops || road_drops
if road_on import || road_on export; then road_panels; fi
echo "road drops: passed ($roads)"
