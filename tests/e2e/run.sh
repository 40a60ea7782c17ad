#!/usr/bin/env bash
# The real application under Xvfb, driven with xdotool as a person would drive it, and
# judged by what shows on the screen, its exit status and its log.
#   tests/e2e/run.sh [BUILD_DIR]        default build/release
# SHOW_SECONDS bounds the wait for the first window (default 5; slower builds raise it).
# Screenshots (PNG), the application's logs and the run's own log (e2e.log: every wait, the
# errors of xdotool, the stacks of a hang) are left in BUILD_DIR/e2e/.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/e2e/lib.sh

e2e_begin e2e "${1:-build/release}"
# The application tells what it has done (a window painted, a save over, an alert's text).
export STROVANE_LOG_MENUS=1

# A 32-bit header field of a picture.
xwd_field() { od -An -tu4 --endian=big -j "$2" -N4 "$1" | tr -d ' '; }
# The bytes of the pixels of a rectangle of a picture (x y width height), in hexadecimal.
pixels() {
  local file=$out/$1.xwd x=$2 y=$3 w=$4 h=$5
  local header bpl colours bytes row
  header=$(xwd_field "$file" 0); bytes=$(( $(xwd_field "$file" 44) / 8 ))
  bpl=$(xwd_field "$file" 48); colours=$(xwd_field "$file" 76)
  for ((row = y; row < y + h; row++)); do
    od -An -v -tx1 -j $((header + colours * 12 + row * bpl + x * bytes)) -N $((w * bytes)) "$file"
  done
}

# Opens a menu of the document's menu bar with its key (alt+e), takes its picture as SHOT and
# closes it again: open_menu KEY NAME SHOT.
open_menu() {
  local key=$1 name=$2 shot=$3 before popup
  before=$(visible_windows)
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$key"
  popup=
  for _ in $(seq 1 50); do
    popup=$(comm -13 <(echo "$before") <(visible_windows) | head -n 1)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "${key^} opened no $name menu"
  # Mapped is not yet painted: give the menu a moment before the picture.
  steady_shot "$shot" "$popup"
  xdotool key Escape
  sleep 0.2
}

# ---- start-up, the menu bar, quitting ----

log=$out/start.log
start_app "$log" "Strovane-AV"
steady_shot first-window root
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "${geometry%x*}" -ge 400 ] || fail "the first window is only $geometry"

# Alt+F opens the File menu: a new window of the application (the popup) shows.
open_menu alt+f File file-menu

# Start-up ran the engine and installed every hook.
for line in "TVostMediaEngine::Initialize(" "-> kVostOK" "ZzSetUserCommandsLogFileName" "ZzSetDialogPresenter (set)" \
            "MIProgressBarDlgManager::SetPresenter" "OfflineAudioProcessorDialogs::Install (set)" \
            "QUEXViewFactory::Install (set)" "TQUEXHost::SetViewFactory (set)" "TQUEXHost::SetObjectAccess (set)" \
            "synchronisation tick listener (set)"; do
  grep -qF -- "$line" "$log" || fail "the log does not show \"$line\""
done

quit_app "$log"
grep -qF "TVostMediaEngine::Deinitialize" "$log" || fail "the engine was not taken down"
# Quitting wrote the preferences, with the buffer size the device took.
settings=$XDG_CONFIG_HOME/Strovane-AV/Strovane-AV.conf
grep -q "^audioOutputDeviceBufferNbFrames=[1-9]" "$settings" 2>/dev/null || fail "quitting saved no preferences in $settings"
echo "e2e: start-up, File menu and quit passed"

# ---- a package: made from the starting point, then opened the way the desktop entry opens it ----

mkdir -p "$work/documents"
package=$work/documents/Song
log=$out/new.log
# With no document the first window is the starting point; File > New Document (Ctrl+N) asks
# for the new document's properties, then for its name.
start_app "$log" "Strovane-AV"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+n
await_window dialog "$show_seconds" "New Document Properties" \
  "Ctrl+N showed no \"New Document Properties\" dialog"
xdotool windowfocus --sync "$dialog"
steady_shot new-document-properties "$dialog"
xdotool key Return
await_window dialog "$show_seconds" "^New Document$" \
  "confirming the properties showed no \"New Document\" dialog"
xdotool windowfocus --sync "$dialog"
steady_shot new-document-dialog root
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 2 "$package"
# On a slow build the name field's completion list can take the first Return: pressed again
# while the dialog still shows.
window=
for attempt in 1 2 3 4; do
  xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
  xdotool key Return
  await_window window 5 "^Song$" && break
  xdotool search --onlyvisible --name "^New Document$" >/dev/null 2>>"$runlog" || break
done
[ -n "$window" ] || await_window window 20 "^Song$" \
  "the new document's window did not show"
steady_shot new-document root
quit_app "$log"
[ -f "$package.ZOK/project.zov" ] || fail "the starting point made no package at $package.ZOK"

# Opened with a sound after it: the sound is imported as one clip where new objects go (the
# play bar's time, the middle of the visible height).
tone=$work/documents/tone.wav
ffmpeg -loglevel error -f lavfi -i "sine=frequency=1000:duration=5:sample_rate=48000" -ac 2 "$tone" ||
  fail "ffmpeg could not write a tone"
log=$out/open.log
start_app "$log" "Song" "$package.ZOK" "$tone"
grep -qF "Opening document $package.ZOK from the command line" "$log" || fail "the package path did not arrive"
await_line "importing $tone" 0 "the import of the sound after the package"
await_object_row opened-document "the imported clip does not show in the window"

# await_in_log TEXT: polls until the application's log ($log) holds TEXT; returns 1 once the
# application has made no progress for SHOW_SECONDS (see stall_over): a busy one (an import
# under the sanitizers) is waited for.
await_in_log() {
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  until grep -qF -- "$1" "$log"; do
    app_running && ! stall_over || return 1
    sleep 0.1
  done
}

same_pictures() { cmp -s "$out/$1.xwd" "$out/$2.xwd"; }

# A click on the clip selects it: the pixels under the click change to the selected look.
# The clip hangs from the middle of the timeline's visible height (below the menu bar and
# the ruler, above the scroll bar), starting at time 0 on the left.
height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
click_x=60
click_y=$(( (55 + height - 14) / 2 - 17 ))
await_line "importing " 0 "the import of the sound named on the command line"
steady_shot unselected "$window"
n=$(count_lines "mouse done")
xdotool mousemove --window "$window" "$click_x" "$click_y" click 1
await_line "mouse done" "$n" "the click on the clip"
shows_selected() {
  [ "$(pixels unselected $((click_x - 20)) $((click_y - 6)) 40 12)" != "$(pixels "$1" $((click_x - 20)) $((click_y - 6)) 40 12)" ]
}
await_picture selected shows_selected "a click on the clip did not show it selected (pictures unselected, selected)"
echo "e2e: a click selects the imported clip"

# A click on the clip's title bar selects the clip itself (one on its body starts a slice of
# time): the time palette shows its bounds (its picture changes from the zeros of no
# selection), and a start typed into it moves the clip about 2 s (96000 frames at 48 kHz)
# from its start at 0. Ctrl+Z in the document window puts it back.
time_window=$(xdotool search --onlyvisible --name "^Time$" 2>>"$runlog" | head -n 1)
[ -n "$time_window" ] || fail "no time palette beside the document"
await_object_row time-find "the imported clip does not show in the window"
title_y=$((object_row + 5))
# click_at X Y: a click in the document window, once the application has handled it.
click_at() {
  local n
  n=$(count_lines "mouse done")
  xdotool mousemove --window "$window" "$1" "$2" click 1
  await_line "mouse done" "$n" "the click at ($1, $2)"
}
click_at 40 "$title_y"
steady_shot time-selected "$time_window"
click_at "$click_x" $((height - 30))
differs_from_selected() { ! same_pictures time-selected "$1"; }
await_picture time-unselected differs_from_selected \
  "the time palette shows the same with and without the clip selected (pictures time-selected, time-unselected)" "$time_window"
click_at 40 "$title_y"
same_as_selected() { same_pictures time-selected "$1"; }
await_picture time-reselected same_as_selected \
  "the time palette does not show the clip's bounds again (pictures time-selected, time-reselected)" "$time_window"
# The start's seconds field: the third field of the first row of fields.
time_seconds_x=153
time_seconds_y=71
xdotool mousemove --window "$time_window" "$time_seconds_x" "$time_seconds_y" click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 2 "2"
xdotool key Return
moved=
for _ in $(seq 1 20); do
  grep -qE "Move \(through Time Palette\), offset = 9[0-9]{4}$" "$log" && { moved=1; break; }
  sleep 0.2
done
[ -n "$moved" ] || fail "a start of 2 s typed in the time palette did not move the clip (log: $log)"
steady_shot time-typed "$window"
steady_shot time-typed-palette "$time_window"
xdotool windowfocus --sync "$window"
n=$(count_lines ": Undo ")
xdotool key --clearmodifiers ctrl+z
await_line ": Undo " "$n" "Ctrl+Z undoing the typed start"
echo "e2e: the time palette shows the selected clip and a typed start moves it"

# Space plays: the play bar moves between two pictures of the window. Space again stops:
# two later pictures are the same.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers space
moved=
for attempt in $(seq 1 20); do
  screenshot playing-a "$window"
  sleep 0.5
  screenshot playing-b "$window"
  if ! same_pictures playing-a playing-b; then moved=1; break; fi
done
[ -n "$moved" ] || fail "Space did not move the play bar"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers space
still=
# The last tick of the play bar may land after the key: a few tries until it rests.
for attempt in $(seq 1 20); do
  sleep 0.3
  screenshot stopped-a "$window"
  sleep 0.5
  screenshot stopped-b "$window"
  if same_pictures stopped-a stopped-b; then still=1; break; fi
done
[ -n "$still" ] || fail "Space again did not stop the play bar"
echo "e2e: Space plays and stops the document"
# The import is an edit: saved first, so that quitting asks nothing.
save_or_fail "the document"
quit_app "$log"
echo "e2e: a package made from the starting point opens from the command line"

# ---- play to the end, then Space plays again ----
# The playback palette's "Go to end" button puts the play bar on the document's end. Space
# plays from there: the document stops at its end and goes back to its start (the timeline
# scrolls back to the clip), the Audio menu's Play item reads Play again, and Space then
# plays once more: the play bar moves.
log=$out/end.log
STROVANE_LOG_MENUS=1 start_app "$log" "Song" "$package.ZOK"
await_window playback "$show_seconds" "^Playback$" \
  "the playback palette did not show with the document"
await_painted "^Playback$" 0 "the playback palette"
steady_shot end-start "$window"
playback_size=$(xdotool getwindowgeometry "$playback" | awk '/Geometry/ {print $2}')
# Twelve buttons in one row, 4 pixels of margin and 2 between buttons: "Go to end" is the fifth.
button=$(( (${playback_size%x*} - 8 - 22) / 12 ))
xdotool mousemove --window "$playback" $(( 4 + 4 * (button + 2) + button / 2 )) $(( ${playback_size#*x} / 2 )) click 1
at_end() { ! same_pictures end-start "$1"; }
await_picture end-at-end at_end "the playback palette's Go to end did not move the timeline to the document's end (pictures end-start, end-at-end)"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers space
back=
for attempt in $(seq 1 20); do
  sleep 0.3
  screenshot end-back-a "$window"
  sleep 0.3
  screenshot end-back-b "$window"
  if ! same_pictures end-at-end end-back-a && same_pictures end-back-a end-back-b; then back=1; break; fi
done
[ -n "$back" ] || fail "playing at the end did not stop the document and bring it back to its start"
open_menu alt+a Audio end-audio-menu
grep "^menu menu.audio:" "$log" | tail -n 1 | grep -q "\]Play" ||
  fail "after the end the Audio menu does not read Play: $(grep "^menu menu.audio:" "$log" | tail -n 1)"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers space
moved=
for attempt in $(seq 1 20); do
  screenshot end-again-a "$window"
  sleep 0.5
  screenshot end-again-b "$window"
  if ! same_pictures end-again-a end-again-b; then moved=1; break; fi
done
[ -n "$moved" ] || fail "Space after the end did not play again"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Return
sleep 0.3
quit_app "$log"
echo "e2e: played to its end the document stops, and Space plays it again"

# ---- Open Recent: the package used above is offered after a restart ----
# The starting point's list is opened from the keyboard: Tab from New Document... reaches it,
# F4 opens it, Down and Return choose the first recent document.
log=$out/recent.log
start_app "$log" "Strovane-AV"
grep -q '^RecentDocuments=' "$settings" || fail "quitting kept no recent documents in $settings"
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key Tab
sleep 0.2
xdotool key F4
steady_shot recent-list root
xdotool key Down Return
await_window recent "$show_seconds" "^Song$" \
  "Open Recent did not open Song (log: $log)"
window=$recent
steady_shot recent-opened root
quit_app "$log"
echo "e2e: Open Recent opens the document of an earlier run"

# ---- menus: the mute key equivalent hatches the selected clip and retitles the Edit menu ----
# The package holds the tone imported and saved above; Select All (Ctrl+A) selects it and
# Ctrl+M (Edit > Mute) mutes it: the window's picture changes. The Edit menu, opened
# with Alt+E, then reads "Un-Mute": STROVANE_LOG_MENUS=1 makes each menu write its items to
# the log as it opens, and the popup's picture is kept to look at.
log=$out/menus.log
STROVANE_LOG_MENUS=1 start_app "$log" "Song" "$package.ZOK"
xdotool windowfocus --sync "$window"
n=$(count_lines "key done A")
xdotool key --clearmodifiers ctrl+a
await_line "key done A" "$n" "Ctrl+A selecting the clip"
steady_shot mute-before "$window"
xdotool windowfocus --sync "$window"
n=$(count_lines "USRCMD")
xdotool key --clearmodifiers ctrl+m
await_line "USRCMD" "$n" "Ctrl+M muting the clip"
grep -q "USRCMD .* : Mute$" "$log" || fail "Ctrl+M ran no Mute command (log: $log)"
hatched() { ! same_pictures mute-before "$1"; }
await_picture mute-after hatched "Ctrl+M did not change the selected clip on the screen (pictures mute-before, mute-after)"
open_menu alt+e Edit edit-menu-unmute
grep -q "^menu menu.edit:.*\[x\]Un-Mute" "$log" || fail "the Edit menu does not read \"Un-Mute\" (log: $log)"
grep -q "^menu menu.edit:.*Render Clip" "$log" || fail "the Edit menu holds no \"Render Clip\""
grep -q "^menu menu.edit:.*Insert Silence…" "$log" || fail "the Edit menu holds no \"Insert Silence…\""
# Saved, so that quitting asks nothing.
save_or_fail "the document"
quit_app "$log"
echo "e2e: the mute key hatches the selected clip and the Edit menu reads Un-Mute"

# ---- the palettes: Tab in a document window hides every palette, Tab shows them again ----

log=$out/palettes.log
start_app "$log" "Song" "$package.ZOK"
await_window shown "$show_seconds" "^Playback$" \
  "the playback palette did not show with the document"
await_window shown "$show_seconds" "^Time$" \
  "the time palette did not show with the document"
steady_shot palettes-shown root
before=$(visible_windows)
[ "$(echo "$before" | wc -l)" -ge 3 ] || fail "fewer than two palettes beside the document window: $before"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab
hidden=
for _ in $(seq 1 40); do
  [ "$(visible_windows)" = "$window" ] && { hidden=1; break; }
  sleep 0.05
done
[ -n "$hidden" ] || fail "Tab left windows other than the document's: $(visible_windows)"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab
shown=
for _ in $(seq 1 40); do
  [ "$(visible_windows)" = "$before" ] && { shown=1; break; }
  sleep 0.05
done
[ -n "$shown" ] || fail "Tab again did not show the same palettes: $(visible_windows) instead of $before"
quit_app "$log"
grep -q "^PlayStopPauseVisible=true" "$settings" || fail "quitting did not remember the playback palette as shown"
echo "e2e: Tab hides the palettes and Tab shows the same ones again"

# ---- the palettes: a frame saved on a screen that is no longer attached is laid out anew ----

# The time palette was last on a second screen to the right of this one.
grep -q '^NSWindow%20Frame%20MITimePalette=' "$settings" || fail "no frame of the time palette in $settings"
sed -i 's/^NSWindow%20Frame%20MITimePalette=.*/NSWindow%20Frame%20MITimePalette="1500 300 263 144 1280 0 1024 768 "/' "$settings"
log=$out/palettes-detached.log
start_app "$log" "Song" "$package.ZOK"
await_window time_window "$show_seconds" "^Time$" \
  "the time palette did not show"
sleep 0.3
screen_width=$(xdotool getdisplaygeometry | awk '{print $1}')
time_x=$(xdotool getwindowgeometry "$time_window" | awk '/Position/ {split($2, p, ","); print p[1]}')
time_w=$(xdotool getwindowgeometry "$time_window" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
[ $((time_x + time_w)) -le "$screen_width" ] ||
  fail "the time palette stayed off screen at x = $time_x (width $time_w, screen $screen_width)"
screenshot palettes-laid-out-again
quit_app "$log"
echo "e2e: a palette saved on a detached screen is laid out again"

# ---- a clip dragged with the mouse: 200 pixels to the right, then Ctrl+Z puts it back ----
log=$out/drag.log
drag_tone=$work/documents/drag-tone.wav
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=3:sample_rate=48000" "$drag_tone" ||
  fail "ffmpeg could not write a tone"
start_app "$log" "Song" "$package.ZOK" "$drag_tone"
await_line "importing $drag_tone" 0 "the import of the sound to drag"
# The clip's top edge: the first row of the timeline that is not its background.
win_height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
await_object_row drag-find "the imported clip does not show in the window"
clip_top=$object_row
grab_x=40
grab_y=$((clip_top + 5))
# A click on the title bar selects the clip (and changes nothing else).
click_at "$grab_x" "$grab_y"
steady_shot drag-before "$window"
# Pressed on the title bar and dragged with Ctrl held (no snapping), 50 pixels a step.
xdotool mousemove --window "$window" "$grab_x" "$grab_y" mousedown 1
xdotool keydown ctrl
for step in 1 2 3 4; do
  xdotool mousemove --window "$window" $((grab_x + 50 * step)) "$grab_y"
  sleep 0.05
done
n=$(count_lines "Move (through main view)")
xdotool mouseup 1
xdotool keyup ctrl
await_line "Move (through main view)" "$n" "the drag of the clip"
grep -qF "Move (through main view), offset = 409600" "$log" || fail "the drag made no move of 409600 frames (log: $log)"
dragged() { ! same_pictures drag-before "$1"; }
await_picture drag-after dragged "dragging the clip changed nothing in the window (pictures drag-before, drag-after)"
xdotool windowfocus --sync "$window"
n=$(count_lines ": Undo ")
xdotool key --clearmodifiers ctrl+z
await_line ": Undo " "$n" "Ctrl+Z undoing the drag"
# The timeline's part of the window, below the ruler and above the scroll bar, is compared:
# the ruler's guides of the selection are repainted only in part when a click selects.
timeline_part() {
  ffmpeg -loglevel error -y -i "$out/$1.xwd" -vf "crop=in_w:$((win_height - 72)):0:56" -f rawvideo -pix_fmt rgb24 "$out/$1-timeline.rgb"
}
timeline_part drag-before
restored() { timeline_part "$1" && cmp -s "$out/drag-before-timeline.rgb" "$out/$1-timeline.rgb"; }
await_picture drag-undone restored "Ctrl+Z did not give back the picture from before the drag (pictures drag-before, drag-undone)"
rm -f "$out"/*-timeline.rgb
save_or_fail "the document"
quit_app "$log"
echo "e2e: a clip dragged 200 pixels to the right moves, and Ctrl+Z puts it back"

# ---- DV capture: the panel, opened with the DV-file replay source, shows moving pictures ----
log=$out/dv-capture.log
dv_replay=$work/documents/replay.dv
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=720x576:rate=25" -f lavfi -i "sine=sample_rate=48000" -t 4 \
  -target pal-dv "$dv_replay" || fail "ffmpeg could not write a DV file"
# Opens the package with the DV replay source (and the camera named, if any) and opens
# File > DV Capture...: the panel is left in $dv_panel. open_dv_capture CAMERA WHAT.
open_dv_capture() {
  local camera=$1 what=$2
  STROVANE_DV_REPLAY=$dv_replay STROVANE_CAMERA=$camera start_app "$log" "Song" "$package.ZOK"
  sleep 1
  # File > DV Capture... is the File menu's last item: Up from the opened menu reaches it.
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key Up Return
  await_window dv_panel "$show_seconds" "DV Capture" \
    "File > DV Capture... opened no capture panel$what"
  [ -n "$dv_panel" ] || fail "File > DV Capture... opened no capture panel$what"
  sleep 1
}
open_dv_capture "" ""
screenshot dv-capture-first "$dv_panel"
moving=
for _ in $(seq 1 10); do
  sleep 0.3
  screenshot dv-capture-later "$dv_panel"
  if ! same_pictures dv-capture-first dv-capture-later; then moving=1; break; fi
done
[ -n "$moving" ] || fail "the capture panel's live picture does not move"
# Escape leaves the panel (no takes: nothing to ask).
xdotool windowfocus --sync "$dv_panel"
xdotool key Escape
for _ in $(seq 1 50); do
  [ -z "$(xdotool search --onlyvisible --name "DV Capture" 2>>"$runlog")" ] && break
  sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name "DV Capture" 2>>"$runlog")" ] || fail "Escape did not close the capture panel"
quit_app "$log"
echo "e2e: the DV capture panel shows the replay source's moving pictures"

# ---- DV capture: a take recorded from the replay source with the fake camera, kept, imported ----
# The panel's buttons are found from its bottom-left corner: Record is the first image
# button of the capture row, Stop the fourth; Import, the default button, takes Return.
log=$out/dv-take.log
# The take's file is a new movie file of the document, named by the number the document
# gives it: the one movie file that was not there before Record.
movie_files() { find "$package.ZOK" -maxdepth 1 -name 'MovieFile_*.mov' -printf '%f\n' | sort; }
new_take() { movie_files | comm -13 "$out/dv-take-before.txt" - | head -n 1; }
# Opens the package with the DV replay source and the fake camera, opens File > DV Capture...,
# records about two seconds and stops: the panel is left in $dv_panel, the take's path in
# $take. record_take WHAT SHOT: WHAT names the take in a failure, SHOT begins the pictures'
# names.
record_take() {
  local what=$1 shot=$2 panel_height name
  movie_files >"$out/dv-take-before.txt"
  take=
  open_dv_capture fake " for $what"
  screenshot "$shot-camera" "$dv_panel"
  panel_height=$(xdotool getwindowgeometry "$dv_panel" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
  capture_row=$((panel_height - 115))
  xdotool mousemove --window "$dv_panel" 33 "$capture_row" click 1
  for _ in $(seq 1 50); do
    name=$(new_take)
    [ -n "$name" ] && take=$package.ZOK/$name && [ -s "$take" ] && break
    sleep 0.1
  done
  [ -n "$take" ] && [ -s "$take" ] || fail "Record made no take file for $what in $package.ZOK"
  sleep 2
  screenshot "$shot-recording" "$dv_panel"
  xdotool mousemove --window "$dv_panel" 183 "$capture_row" click 1
  sleep 1
  screenshot "$shot-listed" "$dv_panel"
}
record_take "the take" dv-take
take_probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,codec_tag_string,width,height -of csv=p=0 "$take")
[ "$take_probe" = "dvvideo,dvcp,720,576" ] || fail "the take is \"$take_probe\", not PAL DV"
xdotool windowfocus --sync "$dv_panel"
xdotool key Return
for _ in $(seq 1 50); do
  [ -z "$(xdotool search --onlyvisible --name "DV Capture" 2>>"$runlog")" ] && break
  sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name "DV Capture" 2>>"$runlog")" ] || fail "Import did not close the capture panel"
grep -qF "Import Selected Takes (DV)" "$log" || fail "the kept take was not imported (log: $log)"
grep -qF "importing $take" "$log" || fail "the import did not take in $take (log: $log)"
steady_shot dv-take-imported "$window"
# Saved: the document holds the take's clip, and the take's file in the package is still
# the DV movie that was recorded, every frame of it.
save_or_fail "the document"
grep -aqF "Take_1" "$package.ZOK/project.zov" || fail "the saved document has no clip \"Take_1\""
saved_probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "$take" 2>&1)
saved_codec=${saved_probe%%,*}
saved_frames=${saved_probe##*,}
[ "$saved_codec" = dvvideo ] && [ "${saved_frames:-0}" -gt 0 ] 2>/dev/null ||
  fail "after the save the take $take is \"$saved_probe\", not a DV movie with frames"
echo "e2e: after the save the take $(basename "$take") holds $saved_frames DV frames"
quit_app "$log"
echo "e2e: a take recorded from the replay source is kept and imported as a clip"
# ---- preferences: Edit > Preferences... opens the window; the undo depth set there survives a restart ----
# STROVANE_LOG_MENUS=1 tells which items of the Edit menu are enabled: Alt+E selects the first
# of them, Down walks to "Preferences...". The window opens with the focus on the undo slider:
# Home moves it to 0 ("0 Command"), Escape closes the window, which saves the preferences.
open_preferences() {
  local log=$1 rank painted
  painted=$(painted_count "^Preferences$")
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+e
  for _ in $(seq 1 50); do
    grep -q "^menu menu.edit:" "$log" && break
    sleep 0.1
  done
  rank=$(grep -m 1 "^menu menu.edit:" "$log" | sed 's/^menu menu.edit: //' | awk -v RS=' [|] ' '
    /^\[x\]/ { n++ } /^\[x\]Preferences\.\.\./ { print n; exit }')
  [ -n "$rank" ] || fail "the Edit menu offers no enabled \"Preferences...\" (log: $log)"
  for _ in $(seq 2 "$rank"); do xdotool key Down; done
  xdotool key Return
  await_window preferences "$show_seconds" "^Preferences$" \
    "Edit > Preferences... showed no \"Preferences\" window"
  xdotool windowfocus --sync "$preferences" 2>>"$runlog" || true
  await_painted "^Preferences$" "$painted" "the Preferences window"
}
# Escape closes the window. Keys reach the starting point again only once the window's modal
# session has ended, which the log tells ("Preferences window closed"); on a loaded machine
# that can take seconds, and a Ctrl+Q sent before is swallowed by the session, as any key
# for another window is.
close_preferences() {
  local log=$1
  xdotool key Escape
  for _ in $(seq 1 300); do
    grep -qF "Preferences window closed" "$log" && return 0
    sleep 0.1
  done
  fail "Escape did not end the Preferences window's session within 30 s (log: $log)"
}
settings=$XDG_CONFIG_HOME/Strovane-AV/Strovane-AV.conf
log=$out/preferences.log
STROVANE_LOG_MENUS=1 start_app "$log" "Strovane-AV"
open_preferences "$log"
grep -qF "Preferences window shown" "$log" || fail "the log does not show the Preferences window"
steady_shot preferences-factory "$preferences"
xdotool key Home
slider_moved() { ! same_pictures preferences-factory "$1"; }
await_picture preferences-undo-0 slider_moved "Home on the undo slider changed nothing in the window (pictures preferences-factory, preferences-undo-0)" "$preferences"
close_preferences "$log"
# The preferences are written once the window's modal session has ended: a slow build takes
# a moment after that.
for _ in $(seq 1 100); do
  grep -q "^undoStackDepth=0$" "$settings" 2>/dev/null && break
  sleep 0.1
done
grep -q "^undoStackDepth=0$" "$settings" || fail "closing the window did not save an undo depth of 0 in $settings"
quit_app "$log"
log=$out/preferences-again.log
STROVANE_LOG_MENUS=1 start_app "$log" "Strovane-AV"
open_preferences "$log"
steady_shot preferences-reopened "$preferences"
same_pictures preferences-undo-0 preferences-reopened ||
  fail "after a restart the Preferences window does not show the undo depth chosen before (pictures preferences-undo-0, preferences-reopened)"
close_preferences "$log"
quit_app "$log"
grep -q "^undoStackDepth=0$" "$settings" || fail "the undo depth of 0 did not survive the restart"
echo "e2e: Edit > Preferences... opens the window, and the undo depth set there survives a restart"
# ---- a one-clip document exported as a movie through File > Export Clip... (Ctrl+E) ----

export_package=$work/documents/Clip
export_movie=$work/documents/Clip.mov
export_source=$work/documents/export-source.mov
# Dialogs of a loaded machine take their time.
export_wait=$((show_seconds * 3))
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" -c:v mjpeg -q:v 3 "$export_source" ||
  fail "ffmpeg could not write a movie to import"
make_document "$export_package" "$export_wait"

log=$out/export.log
start_app "$log" "Clip" "$export_package.ZOK" "$export_source"
for _ in $(seq 1 100); do
  grep -qF "importing $export_source" "$log" && break
  sleep 0.2
done
grep -qF "importing $export_source" "$log" || fail "the movie to export was not imported"
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+e
await_window panel "$export_wait" "^Export$" \
  "Ctrl+E showed no export panel"
steady_shot export-panel "$panel"
xdotool windowfocus --sync "$panel" 2>>"$runlog" || true
xdotool key Return
# The save dialog offers the movie beside the package, with its name: Return takes it.
await_window target "$export_wait" "^Export Clip$" \
  "the export asked for no file name"
steady_shot export-target "$target"
xdotool windowfocus --sync "$target" 2>>"$runlog" || true
xdotool key Return
for _ in $(seq 1 300); do
  [ -s "$export_movie" ] && ! xdotool search --onlyvisible --name "^Export" >/dev/null 2>>"$runlog" && break
  sleep 0.2
done
[ -s "$export_movie" ] || fail "the export made no movie at $export_movie (log: $log)"
grep -qF "Export (selection = " "$log" || fail "the export was not logged"
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$export_movie")
case $codec in
  dvvideo,720,576 | dvvideo,720,480) ;;
  *) fail "the exported movie is \"$codec\", not DV" ;;
esac
ls -A "$work/documents" | grep -q '\.exporting' && fail "the export left its temporary file"

# Exported again with a link named like the old temporary file, pointing at another file of
# the user's: every question is answered with its default (Return), whatever dialogs stand
# between the panel and the export. The other file keeps its bytes; the target is a movie.
export_other=$work/documents/keep-me.bin
head -c 4096 /dev/urandom >"$export_other"
cp "$export_other" "$out/keep-me.copy"
rm -f "$export_movie"
ln -s "$export_other" "$export_movie.exporting"
xdotool windowfocus --sync "$window"
before=$(visible_windows)
xdotool key --clearmodifiers ctrl+e
await_window panel "$export_wait" "^Export$" \
  "Ctrl+E showed no export panel the second time"
sleep 0.3
xdotool windowfocus --sync "$panel" 2>>"$runlog" || true
xdotool key Return
answered=
for _ in $(seq 1 300); do
  if [ -s "$export_movie" ] && [ -z "$(comm -13 <(echo "$before") <(visible_windows))" ]; then
    break
  fi
  # A dialog other than a progress window: its default answer.
  for other in $(comm -13 <(echo "$before") <(visible_windows)); do
    name=$(xdotool getwindowname "$other" 2>>"$runlog" || true)
    case $name in
      Export | Exporting* | Preparing*) continue ;;
    esac
    sleep 0.3
    xdotool windowfocus --sync "$other" 2>>"$runlog" || continue
    xdotool key Return
    answered="$answered \"$name\""
    sleep 0.3
    break
  done
  sleep 0.2
done
[ -s "$export_movie" ] || fail "the export with a link in place made no movie (answered:$answered; log: $log)"
[ -L "$export_movie" ] && fail "the export left a link at $export_movie"
cmp -s "$export_other" "$out/keep-me.copy" || fail "the export wrote through the link into $export_other"
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$export_movie")
[ "$codec" = dvvideo ] || fail "the export with a link in place is \"$codec\", not a DV movie"
rm -f "$export_movie.exporting"
ls -A "$work/documents" | grep -q '\.exporting' && fail "the export left its temporary file"
save_or_fail "the document"
quit_app "$log"
echo "e2e: a one-clip document exported through the menu is a DV movie, and a link beside it is never written through"

# ---- a one-clip document played out to the fake camera through File > Export Clip... ----
# With STROVANE_CAMERA=fake the camera bus holds a fake deck, so the export panel offers the
# camera and starts on it. The play-out goes through the "DV File" output, which writes what
# the camera receives into "Strovane-AV Output.dv" in the user's movies or home folder.
camera_package=$work/documents/CameraClip
camera_source=$work/documents/camera-source.mov
camera_wait=$((show_seconds * 3))
# Each frame of the clip carries its number in eight bands from the top: band b bright when
# bit b of the number is set (b from 0 to 5), band 6 always bright, band 7 always dark, a
# pattern no picture of the device's own shows.
camera_bands="if(eq(floor(Y*8/H),6),230,if(eq(floor(Y*8/H),7),20,if(mod(floor(N/pow(2,floor(Y*8/H))),2),230,20)))"
ffmpeg -loglevel error -y -f lavfi -i "color=c=gray:size=320x240:rate=25:duration=2,format=gray,geq=lum='$camera_bands',format=yuvj420p" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" -c:v mjpeg -q:v 3 -c:a pcm_s16le "$camera_source" ||
  fail "ffmpeg could not write a movie for the camera export"
find "$HOME" -name "Strovane-AV Output.dv" -delete
make_document "$camera_package" "$camera_wait"

log=$out/camera-export.log
STROVANE_CAMERA=fake start_app "$log" "CameraClip" "$camera_package.ZOK" "$camera_source"
for _ in $(seq 1 100); do
  grep -qF "importing $camera_source" "$log" && break
  sleep 0.2
done
grep -qF "importing $camera_source" "$log" || fail "the movie for the camera was not imported"
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+e
await_window panel "$camera_wait" "^Export$" \
  "Ctrl+E showed no export panel with the fake camera"
steady_shot camera-export-panel "$panel"
xdotool windowfocus --sync "$panel" 2>>"$runlog" || true
xdotool key Return
# The camera's progress: the 4-s preroll, then the 2 s of the clip.
await_window progress "$camera_wait" "^Exporting to Camera$" \
  "the export to the camera showed no \"Exporting to Camera\" progress (log: $log)"
sleep 1
screenshot camera-export-progress "$progress"
for _ in $(seq 1 150); do
  xdotool search --onlyvisible --name "^Exporting to Camera$" >/dev/null 2>>"$runlog" || break
  sleep 0.2
done
xdotool search --onlyvisible --name "^Exporting to Camera$" >/dev/null 2>>"$runlog" && fail "the export to the camera did not end"
grep -qF "Export (selection = 0), (toCamera = 1)" "$log" || fail "the export to the camera was not logged"
grep -qF "Exception raised" "$log" && fail "the export to the camera failed: $(grep -m 1 -F "Exception raised" "$log")"
camera_tape=$(find "$HOME" -name "Strovane-AV Output.dv" | head -n 1)
[ -s "$camera_tape" ] || fail "the camera received nothing (no \"Strovane-AV Output.dv\" under $HOME)"
tape=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$camera_tape")
case $tape in
  dvvideo,720,576) rate=25 ;;
  dvvideo,720,480) rate=30 ;;
  *) fail "the camera received \"$tape\", not DV" ;;
esac
# The clip's 50 frames, paced out in order: each frame of what the camera received read band
# by band (the middle 40 columns, each eighth of the height averaged). The device's own
# picture may come before the clip and after it, as long as a loaded machine makes the
# preroll and the close take; among the clip's frames none. Each of the clip's frames shows
# once at 25 frames a second, once or twice at 29.97; its last one may stay on until the
# output closes.
camera_frames=$(ffmpeg -loglevel error -i "$camera_tape" -vf "crop=40:ih:(iw-40)/2:0,scale=1:8:flags=area" \
  -f rawvideo -pix_fmt gray - 2>>"$runlog" | od -An -tu1 -w8 -v | python3 -c '
import sys
rate, numbers = int(sys.argv[1]), []
for line in sys.stdin:
    bright = [int(v) > 128 for v in line.split()]
    ours = len(bright) == 8 and bright[6] and not bright[7]
    numbers.append(sum(1 << b for b in range(6) if bright[b]) if ours else None)
shown = [i for i, n in enumerate(numbers) if n is not None]
if not shown:
    sys.exit(f"none of its {len(numbers)} frames is one of the clip")
clip = numbers[shown[0]:shown[-1] + 1]
print(f"{len(numbers)} frames, {shown[0]} before the clip, {len(numbers) - shown[-1] - 1} after it")
if None in clip:
    sys.exit(f"the device picture shows at frame {shown[0] + clip.index(None)}, among the frames of the clip")
for i, (a, b) in enumerate(zip(clip, clip[1:])):
    if b != a and b != a + 1:
        sys.exit(f"at frame {shown[0] + i + 1} the clip goes from its frame {a} to {b}")
repeats = {n: clip.count(n) for n in set(clip)}
most = 1 if rate == 25 else 2
if clip[0] != 0 or clip[-1] != 49 or any(count > most for n, count in repeats.items() if n != 49):
    sys.exit(f"the clip runs {clip}, not from its frame 0 to 49, each at most {most} times")
' "$rate" 2>&1) || fail "the camera received a stream that does not play the clip: ${camera_frames//$'\n'/; }"
note "the camera received $camera_frames"
[ -e "$camera_package.ZOK/dvStream.dv" ] && fail "the export to the camera left its stream file"
save_or_fail "the document"
quit_app "$log"
echo "e2e: a one-clip document played out to the fake camera through the menu"

# ==== begin: copy, paste and delete; a double click on a text clip ====
# A package of its own holding one sound, its menus written to the log as they open.
# Select All and Ctrl+C put the clip on the application's clipboard: the Edit menu then
# offers Paste. A click in the ruler puts the play bar further right and Ctrl+V adds one
# copy there, selected alone; saved, the package holds both clips; Delete then takes the copy
# only (its log names the copy alone), and Select All with Ctrl+C finds the original alone.
open_edit_menu() { open_menu alt+e Edit "$1"; }
last_edit_menu() { grep "^menu menu.edit:" "$log" | tail -n 1; }
# Waits for a user-command line (an extended regular expression after "USRCMD <time> : ").
wait_command() {
  local pattern=$1 what=$2
  for _ in $(seq 1 50); do
    grep -qE "USRCMD .* : $pattern" "$log" && return 0
    sleep 0.1
  done
  fail "$what (log: $log)"
}
# The object lines logged with the last command named $1.
logged_objects() { awk -v name="$1" '$0 ~ "USRCMD .* : " name "$" {n = NR; objects = ""} n && NR > n && /USRCMD .* : -- / {sub(/.* : -- /, ""); objects = objects $0 "\n"} END {printf "%s", objects}' "$log"; }

clip_package=$work/documents/Clipboard
make_document "$clip_package" "$((show_seconds * 3))"
log=$out/clipboard.log
STROVANE_LOG_MENUS=1 start_app "$log" "Clipboard" "$clip_package.ZOK" "$tone"
for _ in $(seq 1 100); do
  grep -qF "importing $tone" "$log" && break
  sleep 0.2
done
grep -qF "importing $tone" "$log" || fail "the sound was not imported into Clipboard"
await_object_row clipboard-imported "the sound imported into Clipboard does not show in the window"
xdotool windowfocus --sync "$window"
n=$(count_lines "key done A")
xdotool key --clearmodifiers ctrl+a
await_line "key done A" "$n" "Ctrl+A in Clipboard"
open_edit_menu clipboard-edit-empty
last_edit_menu | grep -qF "[ ]Paste" || fail "the Edit menu offers Paste with nothing copied: $(last_edit_menu)"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+c
wait_command "Copy$" "Ctrl+C ran no copy"
open_edit_menu clipboard-edit-copied
last_edit_menu | grep -qF "[x]Paste" || fail "after Ctrl+C the Edit menu does not offer Paste: $(last_edit_menu)"
# The play bar goes where the ruler is clicked: 400 pixels in, 8 s at the default zoom.
ruler_y=45
click_at 400 "$ruler_y"
steady_shot clipboard-before-paste "$window"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+v
wait_command "Paste$" "Ctrl+V ran no paste"
pasted() { ! same_pictures clipboard-before-paste "$1"; }
await_picture clipboard-pasted pasted "Ctrl+V changed nothing in the window (pictures clipboard-before-paste, clipboard-pasted)"
save_or_fail "the document"
grep -qaF "tone.wav(Copy 1)" "$clip_package.ZOK/project.zov" || fail "the saved package holds no pasted copy"
grep -aoE 'tone\.wav(\(Copy 1\))?' "$clip_package.ZOK/project.zov" | grep -qx "tone.wav" ||
  fail "the saved package holds no original"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Delete
wait_command "Delete$" "Delete ran no delete"
steady_shot clipboard-deleted "$window"
[ "$(logged_objects Delete)" = "tone.wav(Copy 1) (audio clip)" ] ||
  fail "Delete did not take the pasted copy alone: $(logged_objects Delete | tr '\n' ';')"
xdotool windowfocus --sync "$window"
n=$(count_lines ": Copy")
xdotool key --clearmodifiers ctrl+a ctrl+c
await_line ": Copy" "$n" "Ctrl+C after Delete"
[ "$(logged_objects Copy)" = "tone.wav (audio clip)" ] ||
  fail "after Delete the document does not hold the original alone: $(logged_objects Copy | tr '\n' ';')"
save_or_fail "the document"
quit_app "$log"
echo "e2e: Copy offers Paste, Ctrl+V adds one copy selected alone, Delete leaves the original"

# A text clip made with Video > Create Text Clip... ("Hello" typed, Enter on the keypad makes
# the clip and closes the editor) shows in the window and opens in its editor again on a
# double click: the "Text Clip" window shows the text written the first time. The saved
# package holds the text.
titles=$work/documents/Titles
make_document "$titles" "$((show_seconds * 3))"
log=$out/text-clip.log
start_app "$log" "Titles" "$titles.ZOK"
steady_shot text-clip-empty "$window"
[ -z "$(timeline_object_row text-clip-empty)" ] || fail "the new document's timeline already shows an object (picture text-clip-empty)"
painted=$(painted_count "^Text Clip$")
n=$(count_lines "menu menu.video: ")
menu_key "$window" v
await_line "menu menu.video: " "$n" "Alt+V opening the Video menu"
# Create Text Clip... is the menu's first item, which opening it from the keyboard makes current.
xdotool key Return
await_window editor "$show_seconds" "^Text Clip$" \
  "Video > Create Text Clip... showed no editor"
await_painted "^Text Clip$" "$painted" "the new text clip's editor"
steady_shot text-clip-blank "$editor"
xdotool windowfocus --sync "$editor"
xdotool type --delay 2 "Hello"
text_typed() { ! same_pictures text-clip-blank "$1"; }
await_picture text-clip-new text_typed "the editor does not show the text typed into it (pictures text-clip-blank, text-clip-new)" "$editor"
n=$(count_lines "key done Enter")
xdotool windowfocus --sync "$editor"
xdotool key KP_Enter
await_gone "$show_seconds" "^Text Clip$" || fail "Enter on the keypad did not close the text clip's editor"
await_line "key done Enter" "$n" "Enter on the keypad in the text clip's editor"
await_object_row text-clip-made "the text clip does not show in the window"
text_top=$object_row
painted=$(painted_count "^Text Clip$")
xdotool mousemove --window "$window" 40 $((text_top + 8)) click --repeat 2 --delay 100 1
await_window editor "$show_seconds" "^Text Clip$" \
  "a double click on the text clip opened no editor"
await_painted "^Text Clip$" "$painted" "the text clip's editor opened again"
steady_shot text-clip-edit "$editor"
# It opens with the text selected: End puts the cursor after it, as it stood when written.
n=$(count_lines "key done End")
xdotool windowfocus --sync "$editor"
xdotool key End
await_line "key done End" "$n" "End in the text clip's editor"
text_shown_again() { same_pictures text-clip-new "$1"; }
await_picture text-clip-edit-end text_shown_again \
  "the text clip's editor opened again does not show the text as written (pictures text-clip-new, text-clip-edit-end)" "$editor"
xdotool windowfocus --sync "$editor"
xdotool key Escape
await_gone "$show_seconds" "^Text Clip$" || fail "Escape did not close the text clip's editor"
save_or_fail "the document"
grep -aqF "Hello" "$titles.ZOK/project.zov" || fail "the saved package holds no text \"Hello\""
quit_app "$log"
echo "e2e: a text clip written in its editor shows in the window, is saved with its text, and opens in its editor again"
# ==== end: copy, paste and delete; a double click on a text clip ====

# ---- the first layout: the document window beside the palettes, none over another ----
# A first launch (no settings yet) on a 1280 x 1024 and on a 1920 x 1080 screen: once the
# new document's window shows, no two of the application's windows overlap, and the
# document window takes most of the screen's width.
windows_apart() {
  local name=$1 shot=$2 ids=() xs=() ys=() ws=() hs=() id geometry i j doc_w
  sleep 1
  for id in $(visible_windows); do
    geometry=$(xdotool getwindowgeometry "$id") || continue
    ids+=("$id")
    xs+=("$(echo "$geometry" | awk '/Position/ {split($2, p, ","); print p[1]}')")
    ys+=("$(echo "$geometry" | awk '/Position/ {split($2, p, ","); print p[2]}')")
    ws+=("$(echo "$geometry" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')")
    hs+=("$(echo "$geometry" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')")
  done
  screenshot "$shot"
  [ "${#ids[@]}" -ge 4 ] || fail "$shot: fewer than three palettes beside the document window"
  for ((i = 0; i < ${#ids[@]}; i++)); do
    for ((j = i + 1; j < ${#ids[@]}; j++)); do
      if [ "${xs[i]}" -lt $((xs[j] + ws[j])) ] && [ "${xs[j]}" -lt $((xs[i] + ws[i])) ] &&
         [ "${ys[i]}" -lt $((ys[j] + hs[j])) ] && [ "${ys[j]}" -lt $((ys[i] + hs[i])) ]; then
        fail "$shot: \"$(xdotool getwindowname "${ids[i]}")\" (${ws[i]}x${hs[i]}+${xs[i]}+${ys[i]}) overlaps \"$(xdotool getwindowname "${ids[j]}")\" (${ws[j]}x${hs[j]}+${xs[j]}+${ys[j]})"
      fi
    done
  done
  doc_w=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
  [ $((doc_w * 2)) -ge "$(xdotool getdisplaygeometry | awk '{print $1}')" ] ||
    fail "$shot: the document window is only $doc_w pixels wide"
}
layout_1280() { windows_apart "$1" first-layout-1280x1024; }
layout_1920() { windows_apart "$1" first-layout-1920x1080; }

first_config=$XDG_CONFIG_HOME
export XDG_CONFIG_HOME=$work/config-first-1280
make_document "$work/documents/Layout1280" "$((show_seconds * 3))" layout_1280
echo "e2e: the first layout on a 1280 x 1024 screen leaves every window apart"

start_free_xvfb 251 400 1920x1080 "$out/xvfb-wide.log"
wide_display=$started_display
wide_pid=$started_pid
narrow_display=$DISPLAY
export DISPLAY=$wide_display
export XDG_CONFIG_HOME=$work/config-first-1920
make_document "$work/documents/Layout1920" "$((show_seconds * 3))" layout_1920
export DISPLAY=$narrow_display XDG_CONFIG_HOME=$first_config
kill "$wide_pid" 2>/dev/null && wait "$wide_pid" 2>/dev/null || true
wide_pid=
echo "e2e: the first layout on a 1920 x 1080 screen leaves every window apart"

# ==== begin: overlapping movies with sound, saved and opened again after each import ====
# Two movies with a sound track imported at one place overlap, and a cross fade joins their
# pictures; the document is saved and opened again, a third such movie is imported at the
# same place, saved and opened again. Each open shows the document window with no alert
# before it (a refused or repaired archive says so in one), and the last holds every clip.
overlap_package=$work/documents/Overlap
make_document "$overlap_package" "$((show_seconds * 3))"
overlap_movies=()
for name in a b c; do
  movie=$work/documents/overlap-$name.mov
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=d=3:s=160x120:r=25" -f lavfi -i "sine=frequency=440:duration=3:sample_rate=48000" \
    -c:v mjpeg -c:a pcm_s16le "$movie" </dev/null || fail "ffmpeg could not write $movie"
  overlap_movies+=("$movie")
done
# overlap_open STEP MOVIE...: opens the package with the movies after it, waits for their
# imports, and checks that the open was clean.
overlap_open() {
  local step=$1 movie
  shift
  log=$out/overlap-$step.log
  start_app "$log" "Overlap" "$overlap_package.ZOK" "$@"
  for movie in "$@"; do
    for _ in $(seq 1 100); do
      grep -qF "importing $movie" "$log" && break
      sleep 0.2
    done
    grep -qF "importing $movie" "$log" || fail "$(basename "$movie") was not imported into Overlap (log: $log)"
  done
  sleep 1
  for bad in "could not be opened" "left out"; do
    grep -qF "$bad" "$log" && fail "opening Overlap ($step) logged \"$bad\": $(grep -m 1 -F "$bad" "$log")"
  done
  return 0
}
overlap_save() {
  save_or_fail "Overlap"
  quit_app "$log"
}
overlap_open two "${overlap_movies[0]}" "${overlap_movies[1]}"
overlap_save
overlap_open third "${overlap_movies[2]}"
screenshot overlap-third "$window"
overlap_save
overlap_open reopened
screenshot overlap-reopened "$window"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
sleep 0.3
xdotool key --clearmodifiers ctrl+c
wait_command "Copy$" "Ctrl+C ran no copy in the reopened Overlap"
for kind in "video clip" "audio clip"; do
  count=$(logged_objects Copy | grep -c "($kind)" || true)
  [ "$count" -eq 3 ] || fail "the reopened Overlap holds $count ${kind}s, not 3: $(logged_objects Copy | tr '\n' ';')"
done
quit_app "$log"
echo "e2e: movies with sound imported over each other reopen whole after every save"
# ==== end: overlapping movies with sound, saved and opened again after each import ====

# ==== begin: a capture take of a run killed before any save, a second copy on the open package ====
# A take recorded and listed in the capture panel is the only copy of what was recorded, and
# the run is killed before a save. While it runs, a second copy of the application started on
# the same package says that it is open and opens nothing. The next run says where it put the
# take, and after an edit and a save the take is still there, byte for byte.
# The first window of process PID, within SECONDS, that is neither the splash nor the
# document window: an alert, whose window carries no title of its own.
alert_of() {
  local pid=$1 seconds=$2 w name
  for _ in $(seq 1 $((seconds * 10))); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>>"$runlog"); do
      name=$(xdotool getwindowname "$w" 2>>"$runlog") || continue
      case $name in Splash | Song) ;; *) echo "$w"; return 0 ;; esac
    done
    sleep 0.1
  done
  return 1
}

# reopen_after_kill NAME WHAT: kills the application as a crash would and starts it again on
# the package; the next run must say WHAT in an alert ($notice), pictured as NAME-notice; its
# log is $out/NAME-next.log ($log).
reopen_after_kill() {
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  log=$out/$1-next.log
  app_log=$log
  QT_QPA_PLATFORM=xcb "$app" "$package.ZOK" >"$log" 2>&1 &
  app_pid=$!
  # A progress window of the opening (a recording converted to WAVE) may show first and be
  # gone a moment later: the notice is the window that is still there to be pictured.
  local tries
  for tries in 1 2 3 4 5 6; do
    notice=$(alert_of "$app_pid" "$((show_seconds * 4))") || fail "the next run did not say $2"
    sleep 0.5
    screenshot "$1-notice" "$notice" && return 0
    note "the window $notice of the next run went before its picture (try $tries)"
  done
  fail "the next run's notice could not be pictured"
}

log=$out/unsaved-take.log
record_take "the unsaved take" unsaved-take
cp "$take" "$out/unsaved-take.mov"
second_log=$out/second-copy.log
QT_QPA_PLATFORM=xcb "$app" "$package.ZOK" >"$second_log" 2>&1 &
second_pid=$!
refusal=$(alert_of "$second_pid" "$((show_seconds * 4))") ||
  fail "a second copy of the application on the open package showed no refusal"
steady_shot second-copy-refused "$refusal"
xdotool search --all --onlyvisible --pid "$second_pid" --name "^Song$" >/dev/null 2>>"$runlog" &&
  fail "the second copy opened the package the first one holds"
kill "$second_pid" 2>/dev/null || true
wait "$second_pid" 2>/dev/null || true
second_pid=
grep -qF "Opening document $package.ZOK" "$second_log" || fail "the second copy did not try to open the package"
cmp -s "$take" "$out/unsaved-take.mov" || fail "the second copy changed the take"
reopen_after_kill unsaved-take "where the unsaved take went"
xdotool windowfocus --sync "$notice"
xdotool key Return
await_window window "$((show_seconds * 2))" "^Song$" \
  "the next run showed no document window"
recovered="$package.ZOK/Recovered Recordings/$(basename "$take")"
cmp -s "$out/unsaved-take.mov" "$recovered" || fail "the take is not whole at \"$recovered\""
sleep 0.5
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers ctrl+m
sleep 0.3
save_or_fail "the document"
cmp -s "$out/unsaved-take.mov" "$recovered" || fail "after the next run's save the take is not whole"
quit_app "$log"
echo "e2e: a take of a killed run is kept whole through the next run's save; a second copy opens nothing"
# ==== end: a capture take of a run killed before any save, a second copy on the open package ====

# ==== begin: a capture take of a run killed while the take was being written ====
# The run is killed while the capture panel records: the take's file has no movie index yet,
# and no player opens it. The next run says what it kept: the take, with its index rebuilt,
# in "Recovered Recordings". ffprobe plays it, every frame of it is a frame of the replay
# source that was recorded, and the document imports it when it is named on the command line.
log=$out/killed-take.log
movie_files >"$out/dv-take-before.txt"
take=
open_dv_capture fake " for the take killed while recording"
panel_height=$(xdotool getwindowgeometry "$dv_panel" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
xdotool mousemove --window "$dv_panel" 33 "$((panel_height - 115))" click 1
for _ in $(seq 1 50); do
  name=$(new_take)
  [ -n "$name" ] && take=$package.ZOK/$name && [ -s "$take" ] && break
  sleep 0.1
done
[ -n "$take" ] && [ -s "$take" ] || fail "Record made no take file in $package.ZOK before the kill"
sleep 2
screenshot killed-take-recording "$dv_panel"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
ffprobe -v error "$take" >/dev/null 2>&1 && fail "the take of the killed run already had its index: nothing to rebuild"
log=$out/killed-take-next.log
app_log=$log
QT_QPA_PLATFORM=xcb "$app" "$package.ZOK" >"$log" 2>&1 &
app_pid=$!
notice=$(alert_of "$app_pid" "$((show_seconds * 4))") ||
  fail "the next run did not say what it kept of the killed take"
sleep 0.5
screenshot killed-take-notice "$notice"
xdotool windowfocus --sync "$notice"
xdotool key Return
await_window window "$((show_seconds * 2))" "^Song$" \
  "the next run showed no document window"
recovered="$package.ZOK/Recovered Recordings/$(basename "$take")"
[ -s "$recovered" ] || fail "the killed take is not at \"$recovered\""
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "$recovered" 2>&1)
probe_frames=${probe##*,}
[ "${probe%%,*}" = dvvideo ] && [ "${probe_frames:-0}" -gt 10 ] 2>/dev/null ||
  fail "the recovered take is \"$probe\", not a DV movie that plays"
# Each recovered frame, byte for byte, is one of the replay source's frames.
frames_dir=$out/killed-take-frames
rm -rf "$frames_dir" && mkdir -p "$frames_dir/source" "$frames_dir/take"
ffmpeg -loglevel error -i "$recovered" -map 0:v -c copy -f rawvideo "$frames_dir/take.dv" ||
  fail "ffmpeg could not read the recovered take's frames"
split -b 144000 "$dv_replay" "$frames_dir/source/f"
split -b 144000 "$frames_dir/take.dv" "$frames_dir/take/f"
(cd "$frames_dir/source" && md5sum -- * | cut -d' ' -f1 | sort -u) >"$frames_dir/source.md5"
(cd "$frames_dir/take" && md5sum -- * | cut -d' ' -f1 | sort -u) >"$frames_dir/take.md5"
[ "$(comm -23 "$frames_dir/take.md5" "$frames_dir/source.md5" | wc -l)" -eq 0 ] ||
  fail "the recovered take holds frames that the replay source never sent"
quit_app "$log"
rm -rf "$frames_dir"
log=$out/killed-take-import.log
start_app "$log" "Song" "$package.ZOK" "$recovered"
await_in_log "importing $recovered" || true
grep -qF "importing $recovered" "$log" || fail "the recovered take was not imported (log: $log)"
steady_shot killed-take-imported "$window"
save_or_fail "the document with the recovered take"
grep -aqF "MovieFile_0" "$package.ZOK/project.zov" 2>/dev/null || grep -aqF "Recovered Recordings" "$package.ZOK/project.zov" ||
  fail "the saved document names no clip of the recovered take"
quit_app "$log"
echo "e2e: a take of a run killed while recording comes back with $probe_frames frames that play, and imports"
# ==== end: a capture take of a run killed while the take was being written ====

# ==== begin: a sound recording of a run killed while File > Audio Recording... recorded ====
# The run is killed while the recorder records the null device's input (silence, on its two
# inputs, joined as one stereo strip, at its 48 kHz). The next run says what it kept: the sound
# as a WAVE file in "Recovered Recordings", which other programs read at the recorder's rate
# and channels; the document imports it when it is named on the command line, and saves.
log=$out/killed-recording.log
sound_files() { find "$package.ZOK" -maxdepth 1 -name 'mtgaudiochunk0x*.mtga' -printf '%f\n' | sort; }
sound_files >"$out/killed-recording-before.txt"
start_app "$log" "Song" "$package.ZOK"
sleep 1
# File > Audio Recording... is the File menu's last item but one.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key Up Up Return
await_window rec_panel "$show_seconds" "^Audio Recording$" \
  "File > Audio Recording... opened no recorder panel"
sleep 1
screenshot killed-recording-panel "$rec_panel"
# Record is the fourth button of the transport row, found from the panel's bottom-left corner.
panel_height=$(xdotool getwindowgeometry "$rec_panel" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
xdotool mousemove --window "$rec_panel" 169 "$((panel_height - 84))" click 1
recording=
for _ in $(seq 1 50); do
  name=$(sound_files | comm -13 "$out/killed-recording-before.txt" - | head -n 1)
  [ -n "$name" ] && recording=$package.ZOK/$name && [ -s "$recording" ] && break
  sleep 0.1
done
[ -n "$recording" ] && [ -s "$recording" ] || fail "Record made no sound file in $package.ZOK before the kill"
recorded_before=$(stat -c %s "$recording")
sleep 2
screenshot killed-recording-recording "$rec_panel"
[ "$(stat -c %s "$recording")" -gt "$recorded_before" ] || fail "the recording's file $recording does not grow"
reopen_after_kill killed-recording "what it kept of the killed recording"
# The notice is in the log too, its line breaks written as "?": the first file under the
# heading of sound recordings.
grep -qF "Opening notice: " "$log" || fail "the next run logged no notice (log: $log)"
kept=$(grep -oE "Sound recordings, kept as WAVE files:\?[^?]*" "$log" | head -n 1 | cut -d'?' -f2) || true
[ -n "$kept" ] || fail "the next run's notice names no sound recording (log: $log)"
[ "${kept#Recovered Recordings/}" != "$kept" ] && [ "${kept%.wav}" != "$kept" ] ||
  fail "the notice names the recording \"$kept\", not a WAVE file in \"Recovered Recordings\""
xdotool windowfocus --sync "$notice"
xdotool key Return
await_window window "$((show_seconds * 2))" "^Song$" \
  "the next run showed no document window"
wav=$package.ZOK/$kept
[ -s "$wav" ] || fail "the notice names \"$kept\", which is not in $package.ZOK"
[ -e "$recording" ] && fail "the recording's own file is still at $recording next to its WAVE file"
probe=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,duration -of csv=p=0 "$wav" 2>&1)
[ "${probe%,*}" = "48000,2" ] || fail "ffprobe reads the recovered recording as \"$probe\", not 48 kHz stereo"
[ "$(soxi -r "$wav" 2>>"$runlog"),$(soxi -c "$wav" 2>>"$runlog")" = "48000,2" ] ||
  fail "soxi does not read the recovered recording as 48 kHz stereo"
recovered_frames=$(soxi -s "$wav" 2>>"$runlog")
[ "${recovered_frames:-0}" -gt 0 ] 2>/dev/null || fail "the recovered recording holds no frame (\"$probe\")"
quit_app "$log"
log=$out/killed-recording-import.log
start_app "$log" "Song" "$package.ZOK" "$wav"
await_in_log "importing $wav" || true
grep -qF "importing $wav" "$log" || fail "the recovered recording was not imported (log: $log)"
grep -qF "Not imported" "$log" && fail "the recovered recording was refused: $(grep -m 1 -F "Not imported" "$log")"
sleep 1
screenshot killed-recording-imported "$window"
save_or_fail "the document with the recovered recording"
grep -aqF "$(basename "$wav")" "$package.ZOK/project.zov" ||
  fail "the saved document names no clip of the recovered recording"
quit_app "$log"
echo "e2e: a recording of a run killed while recording comes back as a WAVE file of $recovered_frames frames, and imports"
# ==== end: a sound recording of a run killed while File > Audio Recording... recorded ====

# ==== begin: the package moved and renamed, then a copy opened while the original is away ====
# The package links the sounds imported in place: the tone outside it by its absolute path,
# the recording kept in its "Recovered Recordings" by its path in the package. Moved to
# another folder under another name, it opens without a question or an alert and plays. A
# copy of it opens while the original is moved away where no path the copy could hold leads
# (a mode of 000 would not keep root out): all through its playback, the copy holds no file of
# the original open.
# question_of PID SECONDS: the first visible window of PID, within SECONDS, that asks or tells
# something: an alert (titled with the application's name, as the starting point is, which
# does not show when a package opens) or a panel to locate a file.
question_of() {
  local pid=$1 seconds=$2 w name
  for _ in $(seq 1 $((seconds * 10))); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>>"$runlog"); do
      name=$(xdotool getwindowname "$w" 2>>"$runlog") || continue
      case $name in Strovane-AV | Locate* | Open*) echo "$w"; return 0 ;; esac
    done
    sleep 0.1
  done
  return 1
}
# open_moved_package NAME PACKAGE: opens PACKAGE (its window is "Renamed"), checks that it says
# nothing and that the sounds were found, plays it for a second, and leaves the files it held
# open meanwhile, looked at every tenth of a second, in $out/NAME-open-files.txt. Only the
# files it reads count: those the document keeps readable by path descriptors (O_PATH) do not.
open_moved_package() {
  local name=$1 path=$2 other
  log=$out/$name.log
  start_app "$log" "Renamed" "$path"
  if other=$(question_of "$app_pid" 2); then
    screenshot "$name-alert" "$other"
    fail "opening $path showed the window \"$(xdotool getwindowname "$other" 2>>"$runlog")\" (log: $log)"
  fi
  ! grep -qF "cannot be opened" "$log" || fail "opening $path asked for a file: $(grep -m 1 -F "cannot be opened" "$log")"
  ! grep -qF "Opening notice" "$log" || fail "opening $path gave a notice: $(grep -m 1 -F "Opening notice" "$log")"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers space
  : >"$out/$name-open-files.txt"
  local fd flags started=$SECONDS
  while [ $((SECONDS - started)) -lt 2 ]; do
    for fd in "/proc/$app_pid"/fd/*; do
      flags=$(awk '$1 == "flags:" {print $2}' "/proc/$app_pid/fdinfo/${fd##*/}" 2>/dev/null) || continue
      # O_PATH (010000000): a descriptor that reads nothing.
      [ -n "$flags" ] && [ $((8#$flags & 8#10000000)) -eq 0 ] || continue
      readlink "$fd" >>"$out/$name-open-files.txt" 2>/dev/null || true
    done
    sleep 0.1
  done
  screenshot "$name" "$window"
  xdotool key --clearmodifiers space
  sleep 0.3
  quit_app "$log"
}
own_link=$package.ZOK/$(basename "$wav")
[ -L "$own_link" ] || fail "the recovered recording was not imported in place: no link $own_link"
case $(readlink "$own_link") in
  /*) fail "the package links its own recording by the absolute path $(readlink "$own_link")" ;;
esac
[ "$(readlink "$package.ZOK/tone.wav")" = "$tone" ] || fail "the package does not link the tone outside it by its path"
mkdir -p "$work/moved" "$work/backup"
moved=$work/moved/Renamed.ZOK
mv "$package.ZOK" "$moved"
open_moved_package moved-package "$moved"
grep -qF "$moved/" "$out/moved-package-open-files.txt" || fail "the moved package played none of its own files"
! grep -qF "$package.ZOK" "$out/moved-package-open-files.txt" || fail "the moved package held files of its old place open"
copy=$work/backup/Renamed.ZOK
cp -a "$moved" "$copy"
mkdir -p "$work/away"
away=$work/away/Renamed.ZOK
mv "$moved" "$away"
open_moved_package copied-package "$copy"
grep -qF "$copy/" "$out/copied-package-open-files.txt" || fail "the copy played none of its own files"
! grep -qF -e "$moved/" -e "$away/" "$out/copied-package-open-files.txt" ||
  fail "the copy held files of the original open: $(grep -m 3 -F -e "$moved/" -e "$away/" "$out/copied-package-open-files.txt")"
# The archive, written where the package was first, names the package's files relative to it.
! grep -aqF "$package.ZOK/" "$copy/project.zov" || fail "the archive names files of the package by its old place"
echo "e2e: a package moved and renamed opens and plays without a word; its copy uses none of the original's files"
# ==== end: the package moved and renamed, then a copy opened while the original is away ====

# ==== begin: the package renamed while open, a copy put at its old name and held by another ====
# With the copy open, its package is renamed and a copy of it is put at the old name, which
# another program holds as a second copy of the application would. An edit and Ctrl+S then
# save into the package the document holds, under its new name, and an alert says so; the copy
# at the old name is not written.
log=$out/renamed-while-open.log
start_app "$log" "Renamed" "$copy"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers ctrl+m
wait_command "Mute$" "Ctrl+M ran no Mute command in the copy"
renamed=$work/backup/"Renamed v1.ZOK"
mv "$copy" "$renamed"
cp -a "$renamed" "$copy"
flock -n "$copy" sleep 600 &
holder=$!
sleep 0.3
kill -0 "$holder" 2>/dev/null || fail "the copy at the old name could not be held"
old_name_sum=$(find "$copy" -type f -exec md5sum {} + | sort)
renamed_sum=$(md5sum <"$renamed/project.zov")
# The save tells with an alert that it followed the package.
save_alert_expected=1 save_or_fail "the document"
told=
for _ in $(seq 1 100); do
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>>"$runlog"); do
    # An alert carries the application's name; the document window and the palettes their own.
    [ "$(xdotool getwindowname "$w" 2>>"$runlog")" = "Strovane-AV" ] && told=$w
  done
  [ -n "$told" ] && break
  sleep 0.1
done
[ -n "$told" ] || fail "Ctrl+S in a package renamed while open said nothing (log: $log)"
screenshot renamed-while-open-alert "$told"
grep -qF "The package of the document is now $renamed" "$log" || fail "the save did not follow the package to \"$renamed\" (log: $log)"
xdotool windowfocus --sync "$told" 2>>"$runlog" || true
xdotool key --clearmodifiers Return
sleep 0.3
[ "$(find "$copy" -type f -exec md5sum {} + | sort)" = "$old_name_sum" ] || fail "the save wrote into the copy another program holds at the old name"
[ "$(md5sum <"$renamed/project.zov")" != "$renamed_sum" ] || fail "the save did not write the package it holds under its new name"
quit_app "$log"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
echo "e2e: a package renamed while open is saved under its new name; the copy at its old name is not touched"
# ==== end: the package renamed while open, a copy put at its old name and held by another ====
