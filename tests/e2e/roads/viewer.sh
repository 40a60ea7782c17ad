#!/usr/bin/env bash
# The viewer, the meters, the Info palette, the text clip editor and the alerts of the real
# application under Xvfb (one screen split into two monitors of 1280 x 1024), each judged
# from outside:
#   text      Video > Create Text Clip...: a text typed, its style made italic, a duration of
#             7.5 s typed, OK; the clip's editor opened again by a double click shows the
#             same (its picture); the saved package holds the text, the italic face and the
#             length;
#   viewer    a movie of one colour and a loud sound imported: Window > Half Size, Normal
#             Size and Double Size each size the viewer's picture (the colour's rectangle on
#             the screen) as the document's picture size times a half, one and two; Window >
#             Full Screen asks for the screen, Tab and Return choose the second monitor,
#             whose whole height the picture then fills (its width centred); Escape leaves
#             full screen and the viewer shows the picture at its size again; while the
#             sound (-1 dBFS on the left, -20 dBFS on the right) plays, the Mixer's strips it
#             goes through light each meter to its channel's level, the others stay dark, and
#             all go dark once it stops; the Info palette (as it logs its fields' texts under
#             STROVANE_LOG_MENUS) shows the name, starts, ends and length of the sound at 0,
#             nudged right, inside a container, with the movie, and a slice across it;
#   alerts    an output device named in the preferences that is not there, and a second
#             document named on the command line: the alerts' texts, word for word.
#   tests/e2e/roads/viewer.sh [BUILD_DIR]      default build/release
# VIEWER_ROADS (names, space-separated) takes only those roads; VIEWER_DISPLAYS ("FIRST
# LAST", default "741 760") the X displays.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
read -r first_display last_display <<<"${VIEWER_DISPLAYS:-741 760}"
E2E_SCREEN=2560x1024 e2e_begin road-viewer "${1:-build/release}" "$first_display" "$last_display"
export WAIT_CAP_FACTOR=${WAIT_CAP_FACTOR:-4} WAIT_CAP_MIN=${WAIT_CAP_MIN:-60}
export STROVANE_LOG_MENUS=1
roads=${VIEWER_ROADS:-text viewer alerts}
wait_seconds=$((show_seconds * 2))
started=$SECONDS
documents=$work/documents
media=$work/media
mkdir -p "$documents" "$media"
settings=$XDG_CONFIG_HOME/Strovane-AV/Strovane-AV.conf

# Two monitors side by side: the application sees two screens.
xrandr --setmonitor left 1280/338x1024/270+0+0 screen >>"$runlog" 2>&1 || fail "xrandr could not make the left monitor"
xrandr --setmonitor right 1280/338x1024/270+1280+0 none >>"$runlog" 2>&1 || fail "xrandr could not make the right monitor"
[ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ] || fail "the display does not show two monitors: $(xrandr --listmonitors | tr '\n' ';')"

# set_preference KEY VALUE: the preference as the Preferences window stores it, before a start.
set_preference() {
  mkdir -p "$(dirname "$settings")"
  if grep -q "^$1=" "$settings" 2>/dev/null; then
    sed -i "s|^$1=.*|$1=$2|" "$settings"
  elif grep -q '^\[General\]$' "$settings" 2>/dev/null; then
    sed -i "s|^\\[General\\]\$|[General]\\n$1=$2|" "$settings"
  else
    printf '[General]\n%s=%s\n' "$1" "$2" >>"$settings"
  fi
}

same_pictures() { cmp -s "$out/$1.xwd" "$out/$2.xwd"; }

# key_to WINDOW KEYS...: the keys typed in a window.
key_to() {
  local target=$1
  shift
  xdotool windowfocus --sync "$target" 2>>"$runlog" || true
  xdotool key --clearmodifiers "$@"
}

# focus_on NAME WINDOW: Shift+Tab in WINDOW until the widget named NAME has the keyboard
# (the application logs each move of the focus); fails after 40 of them. Backwards: Tab in a
# text is a character, Shift+Tab leaves it.
focus_on() {
  local name=$1 target=$2 i n
  for ((i = 0; i < 40; i++)); do
    [[ "$(last_line "focus ")" != "focus "*" \"$name\" in "* ]] || return 0
    n=$(count_lines "focus ")
    key_to "$target" shift+Tab
    await_line "focus " "$n" "Shift+Tab moving the focus towards \"$name\""
  done
  fail "40 Shift+Tabs never gave \"$name\" the keyboard: $(last_line "focus ")"
}

# with_pixels SHOT SCRIPT [ARGS...]: the Python SCRIPT run on the picture SHOT's pixels (RGB,
# a row after the other, on its standard input), given the picture's width and height before
# ARGS.
with_pixels() {
  local shot=$1 script=$2 width height
  shift 2
  width=$(od -An -tu4 --endian=big -j 16 -N 4 "$out/$shot.xwd" 2>>"$runlog" | tr -d ' ')
  height=$(od -An -tu4 --endian=big -j 20 -N 4 "$out/$shot.xwd" 2>>"$runlog" | tr -d ' ')
  ffmpeg -loglevel error -i "$out/$shot.xwd" -f rawvideo -pix_fmt rgb24 - 2>>"$runlog" | python3 -c "$script" "$width" "$height" "$@"
}

# color_box SHOT R G B [X0 X1]: the rectangle "X Y WIDTH HEIGHT" of the pixels of the picture
# SHOT near the colour R G B (each within 40), looked for in the columns from X0 to X1 (the
# whole picture by default); nothing when none is.
color_box() {
  with_pixels "$1" '
import re, sys
w, h, r, g, b, x0 = (int(a) for a in sys.argv[1:7])
x1 = int(sys.argv[7]) if sys.argv[7] else w
near = lambda v: b"[" + re.escape(bytes([max(v - 40, 0)])) + b"-" + re.escape(bytes([min(v + 40, 255)])) + b"]"
run = re.compile(b"(?:" + near(r) + near(g) + near(b) + b")+", re.S)
data = sys.stdin.buffer.read()
left, right, top, bottom = w, -1, h, -1
for y in range(h):
    row = data[y * 3 * w:(y + 1) * 3 * w]
    at = 3 * x0
    while True:
        m = run.search(row, at, 3 * x1)
        if m is None:
            break
        if m.start() % 3:
            at = m.start() + 1
            continue
        first, last = m.start() // 3, (m.end() // 3) - 1
        left, right = min(left, first), max(right, last)
        top, bottom = min(top, y), y
        at = m.end()
if right >= 0:
    print(left, top, right - left + 1, bottom - top + 1)
' "$2" "$3" "$4" "${5:-0}" "${6:-}"
}

# strip_meters SHOT: the Mixer's meters in the picture SHOT, a strip a line: "X LEFT RIGHT
# LENGTH", the strip's left meter's column, the segments each of its meters lights (the
# runs of colour up the meter's middle) and the meters' length. A meter is a black bar with a
# light grey line along its top and left edge, 12 pixels wide; a strip's right meter stands
# 44 pixels right of its left one.
strip_meters() {
  with_pixels "$1" '
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
data = sys.stdin.buffer.read()
def px(x, y):
    i = 3 * (y * w + x)
    return data[i:i + 3]
edge = bytes((192, 192, 192))
meters = []
for x in range(w - 12):
    y = 0
    while y < h:
        if px(x, y) != edge:
            y += 1
            continue
        top = y
        while y < h and px(x, y) == edge:
            y += 1
        length = y - top
        if length < 100 or any(px(x + i, top) != edge for i in range(12)) or px(x + 12, top) == edge:
            continue
        lit, inside = 0, False
        for row in range(top + 1, top + length):
            r, g, b = px(x + 5, row)
            coloured = r + g + b > 60 and bytes((r, g, b)) != edge
            lit += coloured and not inside
            inside = coloured
        meters.append((top, x, lit, length))
meters.sort()
for (top, x, lit, length), (top2, x2, lit2, _) in zip(meters, meters[1:]):
    if top2 == top and x2 == x + 44:
        print(x, lit, lit2, length)
'
}

# meter_segments DBFS LENGTH: the segments a meter LENGTH pixels long lights for a level of
# DBFS: the mixer's scale (0 to 100 over the points below) over 15 segments.
meter_segments() {
  awk -v db="$1" -v len="$2" 'BEGIN {
    n = split("-192 -96 -48 -24 -12 -6 -3 0 3 6", at, " ")
    level = 100
    if (db < at[1]) level = 0
    else for (i = 2; i <= n; i++) if (db < at[i] || i == n) { level = (i - 2 + (db - at[i - 1]) / (at[i] - at[i - 1])) * 100 / 9; break }
    segments = int(len * level / 100 / ((len - 3) / 15) + 1e-5)
    print (segments > 15 ? 15 : segments)
  }'
}

# open_document LOG NAME PACKAGE [FILES...]: the application started on a package (and files
# to import), once each file's import is logged.
open_document() {
  local log=$1 name=$2 package=$3 f
  shift 3
  start_app "$log" "^$name\\*?$" "$package" "$@"
  for f in "$@"; do await_line "importing $f" 0 "the import of $f"; done
}

# ---- road: the text clip editor ----

# The duration's three fields, the text and the style are set from the keyboard; the
# picture of the editor is taken with the text selected, as the editor opens on a clip.
road_text() {
  local package=$documents/Titles log painted text="Road Title" records
  make_document "$package" "$wait_seconds"
  log=$out/text.log
  open_document "$log" Titles "$package.ZOK"
  painted=$(painted_count "^Text Clip$")
  pick v menu.video "Create Text Clip..."
  await_window editor "$wait_seconds" "^Text Clip$" "Video > Create Text Clip... showed no editor"
  await_painted "^Text Clip$" "$painted" "the new text clip's editor"
  key_to "$editor" ctrl+a
  xdotool type --delay 2 "$text"
  key_to "$editor" ctrl+a
  # The style list: Down from "Normal" chooses "Italic".
  focus_on style "$editor"
  key_to "$editor" Down
  for field in tenths:5 seconds:7 minutes:0; do
    focus_on "${field%%:*}" "$editor"
    key_to "$editor" ctrl+a
    xdotool type --delay 2 "${field#*:}"
  done
  focus_on text "$editor"
  key_to "$editor" ctrl+a
  steady_shot text-set "$editor"
  key_to "$editor" KP_Enter
  await_gone "$wait_seconds" "^Text Clip$" || fail "Enter on the keypad did not close the text clip's editor"
  expect_held "the text clip made" "[x]Undo * || *text clip 1 |*"
  await_object_row text-made "the text clip does not show in the window"
  painted=$(painted_count "^Text Clip$")
  xdotool mousemove --window "$window" 40 $((object_row + 8)) click --repeat 2 --delay 100 1
  await_window editor "$wait_seconds" "^Text Clip$" "a double click on the text clip opened no editor"
  await_painted "^Text Clip$" "$painted" "the text clip's editor opened again"
  shown_as_set() { same_pictures text-set "$1"; }
  await_picture text-reopened shown_as_set \
    "the text clip's editor opened again does not show the text, style and duration as set (pictures text-set, text-reopened)" "$editor"
  key_to "$editor" Escape
  await_gone "$wait_seconds" "^Text Clip$" || fail "Escape did not close the text clip's editor"
  save_or_fail "the document"
  quit_app "$log"
  grep -aqF "$text" "$package.ZOK/project.zov" || fail "the saved package holds no text \"$text\""
  grep -aqiE 'italic' "$package.ZOK/project.zov" || fail "the saved package holds no italic face for the text"
  records=$(object_records "$package.ZOK")
  # 7.5 s at the document's rate.
  echo "$records" | awk -F '\t' -v want=$((75 * rate / 10)) '$4 == want { found = 1 } END { exit !found }' ||
    fail "the saved text clip does not last 7.5 s ($((75 * rate / 10)) frames): $(echo "$records" | tr '\t\n' ' ;')"
  echo "road viewer: the text clip editor keeps the text, its italic style and its duration, and they are saved: passed"
}

# ---- road: the viewer, full screen, the meters, the Info palette ----

# The viewer's window and the picture in it: the rectangle of the movie's colour on the
# left monitor.
picture_box() { color_box "$1" 255 0 255 0 1280; }
# await_picture_size NAME WIDTH HEIGHT WHAT: steady pictures of the screen until the movie's
# colour fills a rectangle of WIDTH x HEIGHT (one pixel more or less for the scaling's edge)
# on the left monitor.
await_picture_size() {
  local name=$1 want_w=$2 want_h=$3 what=$4
  sized() {
    local box w h
    box=$(picture_box "$1")
    read -r _ _ w h <<<"${box:-0 0 0 0}"
    if [ $((w - want_w)) -ge -1 ] && [ $((w - want_w)) -le 1 ] && [ $((h - want_h)) -ge -1 ] && [ $((h - want_h)) -le 1 ]; then
      note "$name: the picture is ${w}x$h"
      return 0
    fi
    picture_why="the picture is ${w}x$h (at ${box:-nowhere}), not ${want_w}x$want_h"
    return 1
  }
  await_picture "$name" sized "$what" root
}

road_viewer() {
  local package=$documents/Pictures log n movie=$media/colour.mov loud=$media/loud.wav
  ffmpeg -loglevel error -y -f lavfi -i "color=c=0xff00ff:s=320x240:r=25:d=2" -c:v mjpeg -q:v 2 "$movie" </dev/null 2>>"$runlog" ||
    fail "ffmpeg could not write $movie"
  # Left and right at levels the meters tell apart: -1 dBFS and -20 dBFS.
  sox -n -r 48000 -c 2 -b 16 "$loud" synth 6 sine 440 sine 440 remix 1v0.891251 2v0.1 2>>"$runlog" || fail "sox could not write $loud"
  make_document "$package" "$wait_seconds"
  log=$out/viewer.log
  open_document "$log" Pictures "$package.ZOK" "$movie" "$loud"
  expect_held "the movie and the sound imported" "*audio clip 1*video clip 1*"
  await_window viewer "$wait_seconds" "^Viewer$" "the viewer did not show with the document"
  # The magnifications, each from the Window menu.
  for size in "Double Size:2" "Half Size:0.5" "Normal Size:1"; do
    pick w menu.window "${size%%:*}"
    read_held
    await_picture_size "viewer-${size#*:}" "$(awk -v w="$picture_w" -v m="${size#*:}" 'BEGIN { print int(w * m) }')" \
      "$(awk -v h="$picture_h" -v m="${size#*:}" 'BEGIN { print int(h * m) }')" "Window > ${size%%:*} does not size the viewer's picture"
  done
  echo "road viewer: Half Size, Normal Size and Double Size size the viewer's picture: passed"

  # Full screen: the chooser of the two screens, Tab to the second, Return.
  n=$(count_lines "window shown QWidget \"MIFullScreenVideoWindow\"")
  painted=$(painted_count "^Full Screen$")
  pick w menu.window "Full Screen"
  await_window chooser "$wait_seconds" "^Full Screen$" "Window > Full Screen showed no chooser of the screens"
  await_painted "^Full Screen$" "$painted" "the chooser of the screens"
  steady_shot chooser-first "$chooser"
  key_to "$chooser" Tab
  other_screen() { ! same_pictures chooser-first "$1"; }
  await_picture chooser-second other_screen "Tab in the chooser does not select the other screen (pictures chooser-first, chooser-second)" "$chooser"
  key_to "$chooser" Return
  await_gone "$wait_seconds" "^Full Screen$" || fail "Return did not close the chooser of the screens"
  # A picture that covers the whole window leaves the window itself nothing to paint: the
  # pictures of the screen tell when it is there.
  await_line "window shown QWidget \"MIFullScreenVideoWindow\"" "$n" "the full-screen window after the chooser's OK"
  # 320 x 240 fitted into 1280 x 1024: 1280 x 960, 32 rows from the top of the right monitor.
  on_second_screen() {
    local box
    box=$(color_box "$1" 255 0 255 1280 2560)
    if [ "$box" != "1280 32 1280 960" ]; then
      picture_why="the right monitor shows the picture at \"${box:-nowhere}\", not at \"1280 32 1280 960\""
      return 1
    fi
    box=$(picture_box "$1")
    [ -z "$box" ] || { picture_why="the left monitor still shows the picture at $box"; return 1; }
  }
  await_picture full-screen on_second_screen "the picture does not fill the second screen" root
  n=$(count_lines "window hidden QWidget \"MIFullScreenVideoWindow\"")
  xdotool key Escape
  await_line "window hidden QWidget \"MIFullScreenVideoWindow\"" "$n" "Escape leaving full screen"
  await_picture_size viewer-after-full-screen "$picture_w" "$picture_h" \
    "after full screen the viewer does not show the picture at its size"
  [ -z "$(color_box viewer-after-full-screen 255 0 255 1280 2560)" ] || fail "after Escape the right monitor still shows the picture (picture viewer-after-full-screen)"
  echo "road viewer: Full Screen asks for the screen, fills the second one, and Escape leaves it: passed"

  # The Mixer's meters: dark before the sound plays; while it plays, the strips it goes
  # through (the virtual output the clip feeds and the device's output) light each channel's
  # meter to its level, the others stay dark; dark again once it has stopped. Their lowest
  # segments are green.
  painted=$(painted_count "^Mixer$")
  pick w menu.window "Show Mixer"
  await_window mixer "$wait_seconds" "^Mixer$" "Window > Show Mixer showed no Mixer"
  await_painted "^Mixer$" "$painted" "the Mixer"
  meters_dark() {
    local box
    box=$(color_box "$1" 0 167 24)
    [ -z "$box" ] || picture_why="the meters show a level (green at $box)"
    [ -z "$box" ]
  }
  await_picture meters-silent meters_dark "before playing, the meters are not dark" "$mixer"
  key_to "$window" space
  # While it plays the picture never stands still: plain pictures until one shows the levels
  # played, or, once a meter has lit, all are dark again (the sound has ended).
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why meters_read= lit_read= left right lit
  left=$(meter_segments -1 180)
  right=$(meter_segments -20 180)
  shows_played() {
    local x l r length wrong=
    lit=0
    meters_read=$(strip_meters meters-playing)
    while read -r x l r length; do
      [ "$l $r" != "0 0" ] || continue
      lit=$((lit + 1))
      [ "$length" = 180 ] && [ "$l $r" = "$left $right" ] || wrong=1
    done <<<"$meters_read"
    [ "$lit" -eq 0 ] || lit_read=$meters_read
    [ -z "$wrong" ] && [ "$lit" -eq 2 ]
  }
  stall_begin "$wait_seconds"
  while :; do
    screenshot meters-playing "$mixer"
    shows_played && break
    [ -n "$lit_read" ] && [ "$lit" -eq 0 ] && stall_why="the sound has ended"
    app_running || fail_ended "while the sound played"
    if [ -n "$stall_why" ] || stall_over; then
      fail "while a sound of -1 dBFS on the left and -20 dBFS on the right plays, the two strips it goes through must light $left and $right segments, the others none: the meters read (x left right length) $(echo "${lit_read:-$meters_read}" | tr '\n' ';') (picture meters-playing; $stall_why)"
    fi
    sleep 0.1
  done
  note "the meters show the levels played: $(echo "$meters_read" | tr '\n' ';')"
  key_to "$window" space
  await_picture meters-stopped meters_dark "after the stop the meters do not fall back" "$mixer"
  echo "road viewer: the Mixer's strips that play light each channel's meter to its level, and fall back after the stop: passed"

  road_info
  save_or_fail "the document"
  quit_app "$log"
}

# ---- the Info palette ----

# time_field FRAMES: a time of the Info palette: its time code at 30 frames a second and its
# audio frames; "-" for none.
time_field() {
  if [ "$1" = - ]; then
    echo "--:--:--:-- "
    return 0
  fi
  local s=$(($1 / rate))
  printf '%02d:%02d:%02d:%02d %d\n' $((s / 3600)) $((s / 60 % 60)) $((s % 60)) $((($1 % rate) * 30 / rate)) "$1"
}
# info_text TITLE RELATIVE-START ABSOLUTE-START END-OFFSET DURATION SLICE-START SLICE-END: what
# the Info palette shows (as it logs it): the ends are the starts plus END-OFFSET; "-" leaves
# a time blank.
info_text() {
  local title=$1 relative=$2 absolute=$3 offset=$4 duration=$5 from=$6 to=$7 relative_end=- absolute_end=- length=-
  [ "$relative" = - ] || relative_end=$((relative + offset))
  [ "$absolute" = - ] || absolute_end=$((absolute + offset))
  [ "$from" = - ] || length=$((to - from))
  echo "$title | Relative start: $(time_field "$relative") | Relative end: $(time_field "$relative_end") | Absolute start: $(time_field "$absolute") | Absolute end: $(time_field "$absolute_end") | Duration: $(time_field "$duration") | Slice start: $(time_field "$from") | Slice end: $(time_field "$to") | Slice duration: $(time_field "$length") | Mute: off | Solo: off"
}
# expect_info WHAT WANT: waits until the Info palette's last text (its "info shown: " line) is
# WANT; fails naming WHAT and the text shown.
expect_info() {
  local what=$1 want=$2 shown=
  info_is() {
    shown=$(last_line "info shown: ")
    shown=${shown#info shown: }
    [ "$shown" = "$want" ]
  }
  poll_until "$wait_seconds" "the Info palette showing $what" info_is ||
    fail "for $what the Info palette shows \"$shown\", not \"$want\""
  note "the Info palette for $what: $shown"
}
# colour_band SHOT R G B: where the picture SHOT shows the colour R G B lowest: "Y X0 X1", the
# middle row of the lowest band of at least 3 rows that hold a run of at least 40 pixels of
# it (each within 2), and that run's first and last column; nothing when no row holds one.
colour_band() {
  with_pixels "$1" '
import sys
w, h, r, g, b = (int(a) for a in sys.argv[1:6])
data = sys.stdin.buffer.read()
def run_of(y):
    best, start = None, None
    for x in range(w + 1):
        i = 3 * (y * w + x)
        near = x < w and abs(data[i] - r) <= 2 and abs(data[i + 1] - g) <= 2 and abs(data[i + 2] - b) <= 2
        if near and start is None:
            start = x
        elif not near and start is not None:
            if x - start >= 40 and (best is None or x - start > best[1] - best[0]):
                best = (start, x - 1)
            start = None
    return best
bands, top = [], None
runs = [run_of(y) for y in range(h)] + [None]
for y, run in enumerate(runs):
    if run is not None and top is None:
        top = y
    elif run is None and top is not None:
        bands.append((y - top, top))
        top = None
bands = [band for band in bands if band[0] >= 3]
if bands:
    tall, top = bands[-1]
    y = top + tall // 2
    print(y, *runs[y])
' "$2" "$3" "$4"
}
# find_object NAME: Edit > Find... with NAME typed and Return selects the object.
find_object() {
  local finder
  key_to "$window" ctrl+f
  await_window finder "$wait_seconds" "^Find$" "Ctrl+F showed no Find dialog"
  key_to "$finder" ctrl+a
  xdotool type --delay 2 "$1"
  xdotool key Return
  await_gone "$wait_seconds" "^Find$" || fail "Return did not close the Find dialog for $1"
}
# nudge_right WHAT: Right on the selection; the nudge's offset in $offset.
nudge_right() {
  local n
  n=$(commands_logged "Nudge \(offset = ")
  key_to "$window" Right
  await_command "Nudge \(offset = " "$n" "Right nudged nothing $1"
  offset=$(grep -aoE "Nudge \(offset = -?[0-9]+" "$app_log" | tail -n 1 | grep -oE -- '-?[0-9]+$')
}

# The document's sound (loud.wav, 6 s) and movie (2 s), both at 0 at the top level, their
# values in the Info palette as each step leaves them: the sound alone where its start and
# end differ from its duration (nudged right), inside a container (its start there differs
# from its start in the document), the movie and the container together (their earliest
# start not 0), and a slice of time across one of them.
road_info() {
  local sound=$((6 * rate)) moved inside sound_end from to body_y body_x0 body_x1
  pick w menu.window "Show Info"
  await_window info "$wait_seconds" "^Info$" "Window > Show Info showed no Info palette"
  find_object loud
  expect_info "the sound found" "$(info_text "Selected element: loud.wav" 0 0 "$sound" "$sound" - -)"
  nudge_right "of the sound"
  moved=$offset
  [ "$moved" -gt 0 ] || fail "Right nudged the sound by $moved"
  find_object loud
  expect_info "the sound nudged right by $moved" "$(info_text "Selected element: loud.wav" "$moved" "$moved" "$sound" "$sound" - -)"
  # In a container of its own, which starts where the sound did; the sound nudged right in
  # it once more.
  key_to "$window" ctrl+shift+g
  expect_held "the sound in a container" "[x]Undo Create Group || *"
  find_object loud
  nudge_right "of the sound in its container"
  inside=$offset
  find_object loud
  expect_info "the sound nudged by $inside in a container at $moved" "$(info_text "Selected element: loud.wav" "$inside" $((moved + inside)) "$sound" "$sound" - -)"
  sound_end=$((moved + inside + sound))
  # The movie and the container (Select All takes the top level), nudged right together:
  # from the movie's start to the sound's end.
  key_to "$window" ctrl+a
  expect_held "the movie and the container selected" "*| selection: objects *"
  nudge_right "of the movie and the container"
  key_to "$window" ctrl+a
  expect_info "the movie and the container nudged by $offset" "$(info_text "2 elements selected" - "$offset" "$sound_end" "$sound_end" - -)"
  # A slice of time dragged across the sound's body inside its container (the lowest band of
  # its colour, unselected, in a picture of the window: below its title).
  steady_shot info-slice-before
  read -r body_y body_x0 body_x1 <<<"$(colour_band info-slice-before 211 233 248)"
  [ -n "$body_x1" ] || fail "the window shows no sound's body (picture info-slice-before)"
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool mousemove --window "$window" $((body_x0 + 10)) "$body_y" mousedown 1
  for x in $((body_x0 + 30)) $((body_x0 + 50)) $((body_x1 - 10)); do xdotool mousemove --window "$window" "$x" "$body_y"; sleep 0.05; done
  xdotool mouseup 1
  read_held
  [[ $held =~ \|\ selection:\ slice\ ([0-9]+)\ to\ ([0-9]+)\ of\ audio\ clip\ 1$ ]] ||
    fail "the drag across the sound's body at $body_y from x $((body_x0 + 10)) to $((body_x1 - 10)) selected \"${held##*| }\", not a slice of it (picture info-slice-before)"
  from=${BASH_REMATCH[1]} to=${BASH_REMATCH[2]}
  [ "$to" -gt "$from" ] || fail "the drag across the sound selected the slice $from to $to"
  expect_info "a slice from $from to $to across the sound" "$(info_text "Selected element: loud.wav" "$inside" $((moved + inside + offset)) "$sound" "$sound" "$from" "$to")"
  echo "road viewer: the Info palette shows a sound's start, end and length where they differ, and in a container: passed"
}

# ---- road: the alerts' texts ----

# expect_alert COUNT WINDOW_CLASS WHAT TEXT: waits for the alert shown after COUNT of them
# ("alert text: " lines) and for its window (WINDOW_CLASS) to paint; fails unless its text is
# TEXT, word for word; closes it with Return. Its waits stand for an alert on purpose
# (alert_expected: see await_line).
expect_alert() {
  local n=$1 class=$2 what=$3 want=$4 text hidden alert_expected=1
  await_line "alert text: " "$n" "$what"
  text=$(grep -a '^alert text: ' "$app_log" | sed -n "$((n + 1))p")
  text=${text#alert text: }
  note "alert ($what): $text"
  [ "$text" = "$want" ] || fail "$what: the alert says \"$text\", not \"$want\""
  await_line "window painted $class " "$(($(count_lines "window painted $class ") - 1))" "$what: the alert's paint"
  hidden=$(count_lines "window hidden $class ")
  xdotool key Return
  await_line "window hidden $class " "$hidden" "Return closing the alert ($what)"
}

road_alerts() {
  local package=$documents/Alerts other=$documents/Other log
  make_document "$package" "$wait_seconds"
  make_document "$other" "$wait_seconds"
  # The output device of the preferences is none there is.
  set_preference audioOutputDeviceStringCode "No Such Device"
  log=$out/alerts.log
  app_log=$log
  note "starting $app $package.ZOK $other.ZOK (log: $log)"
  QT_QPA_PLATFORM=xcb "$app" "$package.ZOK" "$other.ZOK" >"$log" 2>&1 &
  app_pid=$!
  expect_alert 0 QMessageBox "the output device of the preferences not there" \
    "Warning / The Audio Output Device chosen in the preferences cannot be opened. Please open the preferences panel to choose another device. Strovane-AV now uses the default output device."
  expect_alert 1 QMessageBox "a second document opened" \
    "Couldn't open document / Strovane-AV can open up to one document simultaneously. You should close the \"Alerts\" document before opening another one."
  await_window window "$wait_seconds" "^Alerts\\*?\$" "the document's window after the alerts"
  [ "$(count_lines "alert text: ")" -eq 2 ] || fail "more alerts than the two: $(grep -a '^alert text: ' "$log" | tail -n +3 | tr '\n' ';')"
  quit_app "$log"
  grep -q '^audioOutputDeviceStringCode=No Such Device$' "$settings" && fail "the output device that is not there stays in the preferences"
  echo "road viewer: the alerts of a missing output device and of a second document say what they must: passed"
}

# ---- the roads ----

# New documents' pictures are 320 x 240 ("Web (30 fps)"), shown at 1.0 to begin with; their
# time counts 48000 to the second.
set_preference renderCodec 2
picture_w=320
picture_h=240
rate=48000
for road in $roads; do
  case $road in
    text) road_text ;;
    viewer) road_viewer ;;
    alerts) road_alerts ;;
    *) fail "no road \"$road\"" ;;
  esac
done
note "the roads took $((SECONDS - started)) s"
echo "road viewer: passed in $((SECONDS - started)) s"
