#!/usr/bin/env bash
# Roads through the mouse drags of the timeline and its palettes, in the real application
# under Xvfb, driven by xdotool as a person drags (modifier keys held down through the drag)
# and judged from outside: the command's log line, the Undo item the application reports
# after the probe key, the saved package read back, pictures of the windows.
#   edges      a sound's bottom corners: its end trimmed with Ctrl held (no snapping), its
#              start trimmed and pulled back past the head, both undone, a trim past the
#              media changing nothing; stretched with Alt by its end and by its start, a
#              stretch of its start past its end refused; moved with Alt held (a copy),
#              undone; put in a group whose corner is pulled out (a resize) and
#              whose other corner cannot pull it smaller than its content; undone, redone,
#              saved and found again after a restart;
#   overview   the Overview palette: a band with Ctrl+Shift selecting the sound, a Shift
#              drag moving it (and nothing without a selection), the play bar dragged with
#              Alt (pinned at the palette's end, then into the sound, where Ctrl+T splits
#              it), the right locator dragged with Alt (the document edited, nothing to
#              undo, kept after a restart), the sound moved with Shift past vertical 0
#              (everything is shifted to make room: it ends at 0), undone and redone;
#   dock       Debug > Dock Bar: an item dragged out into a panel of its own, dragged back
#              to the bar's end, the bar chosen again; not shown after a restart.
# The clip frame selector and the automation knot trackers have no road: nothing in the
# application makes them (their unit tests do).
#   tests/e2e/roads/trackers.sh [BUILD_DIR]      default build/release
# TRACKERS_ROADS (names, space-separated) takes only those roads; "dock" runs in the
# overview road's session and takes it along.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-trackers "${1:-build/release}" 681 700
export STROVANE_LOG_MENUS=1
roads=${TRACKERS_ROADS:-edges overview dock}
road_on() { case " $roads " in *" $1 "*) return 0 ;; esac; return 1; }
wait_seconds=$((show_seconds * 2))
mkdir -p "$work/documents"
# The timeline of a new document shows 2048 sample frames a pixel (its default zoom).
frames_per_pixel=2048

# ---- what the application holds ----

# expect_held PATTERN WHAT: the state (grep -E) after every earlier key and click.
expect_held() {
  read_held
  grep -qE -- "$1" <<<"$held" || fail "$2: the application holds \"$held\""
  note "held after $2: $held"
}

# ---- menus and keys ----

keys() {
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers "$@"
}

# await_title TITLE WHAT: the document window comes to be titled TITLE.
await_title() {
  local title=$1 what=$2 stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$wait_seconds"
  until [ "$(xdotool getwindowname "$window" 2>>"$runlog")" = "$title" ]; do
    app_running || fail_ended "while waiting for the title \"$title\""
    stall_over && fail "$what is titled \"$(xdotool getwindowname "$window" 2>>"$runlog")\", not \"$title\" ($stall_why)"
    sleep 0.1
  done
}


# ---- the mouse ----

# drag WINDOW X1 Y1 X2 Y2 [KEY...]: the modifier keys go down, the button is pressed at
# (X1, Y1) of the window, the pointer moves there in six steps, the button and the keys go
# up.
drag() {
  local win=$1 x1=$2 y1=$3 x2=$4 y2=$5 step down=() up=() k
  shift 5
  for k in "$@"; do down+=(keydown "$k"); up=(keyup "$k" "${up[@]}"); done
  note "drag in $win from ($x1, $y1) to ($x2, $y2)${*:+ with $*}"
  xdotool mousemove --window "$win" "$x1" "$y1" "${down[@]}" mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove --window "$win" $((x1 + (x2 - x1) * step / 6)) $((y1 + (y2 - y1) * step / 6))
    sleep 0.03
  done
  # While the button is held: $while_held, when set, is run.
  [ -z "${while_held:-}" ] || "$while_held"
  xdotool mouseup 1 "${up[@]}"
}

# ---- pictures ----

# The Time palette while a drag goes on.
time_during() { steady_shot time-during "$clock"; }

shot() { screenshot "$1" "${2:-$window}"; }
window_size() { xdotool getwindowgeometry "$1" | awk '/Geometry/ {print $2}'; }
# The pictures' pixels, read by a helper of this road from the window dumps themselves
# (no converter to start for each look):
#   pixels.py box A B               "X0 Y0 X1 Y1": the box of the pixels that differ between
#                                   two pictures of one window (nothing when none does)
#   pixels.py columns P ROW R G B   the columns of a row whose pixel has that colour
#   pixels.py overview P            the miniature of an Overview palette's picture (the white
#                                   area) "X0 Y0 X1 Y1", its middle row, the first column
#                                   there of the play bar (blue) and of the right locator
#                                   (red), "-" for none
cat >"$work/pixels.py" <<'PY'
import struct, sys

def read(path):
    data = open(path, 'rb').read()
    fields = struct.unpack('>25I', data[:100])
    header, width, height, byte_order, bits, line, colours = (fields[i] for i in (0, 4, 5, 7, 11, 12, 19))
    if bits != 32:
        sys.exit(f'{path}: {bits} bits a pixel, not 32')
    at = header + 12 * colours
    rows = [data[at + y * line:at + y * line + 4 * width] for y in range(height)]
    # The server's order: little-endian pixels are blue, green, red, pad.
    order = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    rgb = lambda row, x: bytes(row[4 * x + i] for i in order)
    return width, height, rows, rgb

what = sys.argv[1]
if what == 'box':
    w, h, a, _ = read(sys.argv[2])
    w2, h2, b, _ = read(sys.argv[3])
    box = None
    for y in range(min(h, h2)):
        if a[y] == b[y]:
            continue
        xs = [x for x in range(min(w, w2)) if a[y][4 * x:4 * x + 3] != b[y][4 * x:4 * x + 3]]
        if xs:
            box = [xs[0], y, xs[-1], y] if box is None else [min(box[0], xs[0]), box[1], max(box[2], xs[-1]), y]
    if box:
        print(*box)
elif what == 'columns':
    w, h, rows, rgb = read(sys.argv[2])
    row, colour = int(sys.argv[3]), bytes(int(c) for c in sys.argv[4:7])
    print(*[x for x in range(w) if rgb(rows[row], x) == colour])
elif what == 'overview':
    w, h, rows, rgb = read(sys.argv[2])
    white = [(x, y) for y in range(h) for x in range(w) if rgb(rows[y], x) == b'\xff\xff\xff']
    x0, x1 = min(p[0] for p in white), max(p[0] for p in white)
    y0, y1 = min(p[1] for p in white), max(p[1] for p in white)
    mid = (y0 + y1) // 2
    column = lambda c: next((str(x) for x in range(max(0, x0 - 2), min(w, x1 + 3)) if rgb(rows[mid], x) == c), '-')
    print(x0, y0, x1, y1, mid, column(b'\x00\x00\xff'), column(b'\xff\x00\x00'))
PY
changed_box() { python3 "$work/pixels.py" box "$out/$1.xwd" "$out/$2.xwd"; }
columns() { python3 "$work/pixels.py" columns "$out/$1.xwd" "$2" "$3" "$4" "$5"; }

# deselect: a click in the empty timeline (low in the window, whatever the document holds)
# selects nothing.
deselect() {
  local size
  size=$(window_size "$window")
  xdotool mousemove --window "$window" $((${size%x*} / 2)) $((${size#*x} - 80)) click 1
  expect_held "selection: none$" "a click in the empty timeline"
}
# selected_box NAME: the box of the top-level objects in the document window: nothing
# selected, then Ctrl+A selects them all, and what changed between the two pictures is
# their box (their shadows stay as they were).
selected_box() {
  deselect
  steady_shot "$1-plain"
  keys ctrl+a
  expect_held "selection: objects" "Ctrl+A"
  steady_shot "$1-selected"
  box=($(changed_box "$1-plain" "$1-selected"))
  [ "${#box[@]}" = 4 ] || fail "selecting everything changed nothing in the window (pictures $1-plain, $1-selected)"
  note "$1: the objects' box is ${box[*]}"
}

# group_size_is "X0 Y0 X1 Y1" DX DY WHAT: the box last found ($box) is the first box grown
# by DX pixels in width and DY in height (a pixel either way: times and positions round to
# pixels).
group_size_is() {
  local was=($1) dw dh
  dw=$(((box[2] - box[0]) - (was[2] - was[0]) - $2))
  dh=$(((box[3] - box[1]) - (was[3] - was[1]) - $3))
  [ "${dw#-}" -le 1 ] && [ "${dh#-}" -le 1 ] ||
    fail "$4: the group shows at ${box[*]}, from $1 (pictures of the window in $out)"
}

# ---- the saved package ----

# Where the package's objects stand: "START VERTICAL LENGTH NAME" for each object record.
object_places() { object_records "$1" | awk -F '\t' '{ print $2, $3, $4, $1 }'; }
# place_of PACKAGE NAME: "START VERTICAL LENGTH" of the saved object of that name.
place_of() { object_places "$1" | awk -v n="$2" '{ line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", line) } line == n { print $1, $2, $3; exit }'; }
# The package's sound clip data, "DURATION START_TRIM END_TRIM" a line: an audio clip's
# data writes its edit list (a count, then chunks of a file index, a start, a duration and
# the document, 52 bytes each), its two trims, the document and a duration that overrides
# the list's when it is not 0.
clip_data() {
  python3 - "$1/project.zov" <<'PY'
import re, struct, sys
data = open(sys.argv[1], 'rb').read()
chunk = re.compile(rb'(?s)\x00\x00\x07\xb5.{4}\x00\x00\x07\xba.{8}\x00\x00\x07\xba(.{8})\x00\x00\x07\xb8.{16}')
for m in re.finditer(rb'(?s)\x00\x00\x07\xbd(.{8})\x00\x00\x07\xbd(.{8})\x00\x00\x07\xb8', data):
    at, durations = m.start(), []
    while True:
        c = chunk.fullmatch(data, at - 52, at) if at >= 52 else None
        if c is None:
            if data[at - 8:at - 4] != b'\x00\x00\x07\xb5' or struct.unpack('>i', data[at - 4:at])[0] != len(durations):
                durations = None
            break
        durations.append(struct.unpack('>q', c.group(1))[0])
        at -= 52
    if durations is None:
        continue
    start, end = (struct.unpack('>q', g)[0] for g in m.groups())
    tail = data[m.end() - 4:m.end() + 60]
    override = re.search(rb'(?s)\x00\x00\x07\xba(.{8})', tail)
    length = struct.unpack('>q', override.group(1))[0] if override else 0
    print(length or sum(durations) - start - end, start, end)
PY
}
# expect_place PACKAGE NAME "START VERTICAL LENGTH" WHAT (a field "-" is not compared).
expect_place() {
  local got want=($3) have i
  got=$(place_of "$1" "$2")
  have=($got)
  [ "${#have[@]}" = 3 ] || fail "$4: the saved package holds no object \"$2\": $(object_places "$1" | tr '\n' ';')"
  for i in 0 1 2; do
    [ "${want[$i]}" = - ] || [ "${want[$i]}" = "${have[$i]}" ] ||
      fail "$4: the saved \"$2\" stands at \"$got\" (start, vertical, length), not \"$3\""
  done
}
# expect_clip PACKAGE "DURATION START_TRIM END_TRIM" WHAT: the package holds such clip data.
expect_clip() {
  local got
  got=$(clip_data "$1")
  grep -qxF -- "$2" <<<"$got" || fail "$3: the saved sound's data is \"$(tr '\n' ';' <<<"$got")\" (duration, trims), not \"$2\""
}

# A tone of SECONDS seconds at 48 kHz in FILE.
tone() { sox -n -r 48000 -c 2 -b 16 "$1" synth "$2" sine "${3:-440}" 2>>"$runlog" || fail "sox could not write $1"; }

# ---- road: the edges of a sound and of a group ----

road_edges() {
  local package=$work/documents/Edges sound=$work/documents/edges.wav log n x0 y0 x1 y1 s group moved clock
  tone "$sound" 4
  make_document "$package" "$wait_seconds"
  log=$out/edges.log
  open_document "$log" Edges "$package.ZOK" "$sound"
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "the imported sound"
  expect_clip "$package.ZOK" "192000 0 0" "the imported sound"
  selected_box sound
  read -r x0 y0 x1 y1 <<<"${box[*]}"
  # The sound lasts 192000 frames: about 94 pixels.
  [ $((x1 - x0)) -ge 88 ] && [ $((x1 - x0)) -le 96 ] ||
    fail "the sound of 4 s shows $((x1 - x0 + 1)) pixels wide, not about 94 (picture sound-selected)"

  # The end trimmed by 20 pixels with Ctrl held: no snapping, 20 x 2048 frames exactly.
  # While the button is held the Time palette shows the trimmed sound's times.
  await_window clock "$wait_seconds" "^Time$" "no Time palette beside the document"
  steady_shot time-before "$clock"
  n=$(count_lines "Trim, startTrim")
  while_held=time_during drag "$window" $((x1 - 5)) $((y1 - 5)) $((x1 - 25)) $((y1 - 5)) ctrl
  await_line "Trim, startTrim" "$n" "a drag of the sound's bottom-right corner"
  cmp -s "$out/time-before.xwd" "$out/time-during.xwd" &&
    fail "the Time palette showed nothing else while the sound's end was dragged (pictures time-before, time-during)"
  [[ $(last_line "Trim, startTrim") == *": Trim, startTrim = 0, endTrim = 40960" ]] ||
    fail "the end dragged 20 pixels left with Ctrl logged \"$(last_line "Trim, startTrim")\""
  expect_held "^\[x\]Undo Trim \|\| " "the end trimmed"
  shot trim-end
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "the end trimmed by 40960 frames"
  expect_clip "$package.ZOK" "151040 0 40960" "the end trimmed by 40960 frames"

  # The start trimmed by about 30 pixels (snapping on): the clip starts later by its new
  # start trim, its end stays.
  n=$(count_lines "Trim, startTrim")
  drag "$window" $((x0 + 5)) $((y1 - 5)) $((x0 + 35)) $((y1 - 5))
  await_line "Trim, startTrim" "$n" "a drag of the sound's bottom-left corner"
  s=$(last_line "Trim, startTrim" | sed -nE 's/.*: Trim, startTrim = ([0-9]+), endTrim = 40960$/\1/p')
  [ -n "$s" ] && [ "$s" -ge $((20 * frames_per_pixel)) ] && [ "$s" -le $((40 * frames_per_pixel)) ] ||
    fail "the start dragged 30 pixels right logged \"$(last_line "Trim, startTrim")\""
  expect_held "^\[x\]Undo Trim \|\| " "the start trimmed"
  shot trim-start
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "$s - -" "the start trimmed by $s frames"
  expect_clip "$package.ZOK" "$((151040 - s)) $s 40960" "the start trimmed by $s frames"
  # Pulled back to the window's left edge, further than the trim, with Ctrl: the start stops
  # at the media's head, time 0.
  n=$(count_lines "Trim, startTrim")
  drag "$window" $((x0 + 5 + s / frames_per_pixel)) $((y1 - 5)) 1 $((y1 - 5)) ctrl
  await_line "Trim, startTrim" "$n" "a drag of the trimmed sound's bottom-left corner"
  [[ $(last_line "Trim, startTrim") == *": Trim, startTrim = 0, endTrim = 40960" ]] ||
    fail "the start pulled left past the sound's head logged \"$(last_line "Trim, startTrim")\""
  expect_held "^\[x\]Undo Trim \|\| " "the start pulled back past the head"
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "the start pulled back past the head"
  expect_clip "$package.ZOK" "151040 0 40960" "the start pulled back past the head"
  keys ctrl+z
  expect_held "^\[x\]Undo Trim \|\| \[x\]Redo Trim \|\| " "the pull past the head undone"

  # Undone one after the other.
  keys ctrl+z
  expect_held "^\[x\]Undo Trim \|\| \[x\]Redo Trim \|\| " "the start's trim undone"
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "the start's trim undone"
  expect_clip "$package.ZOK" "151040 0 40960" "the start's trim undone"
  keys ctrl+z
  expect_held "^\[x\]Undo Create Clips \|\| \[x\]Redo Trim \|\| " "both trims undone"
  # The end pulled right past the media it has: the trim stays, no command.
  n=$(count_lines "Trim, startTrim")
  drag "$window" $((x1 - 5)) $((y1 - 5)) $((x1 + 15)) $((y1 - 5)) ctrl
  await_line "Trim, startTrim" "$n" "the bottom-right corner dragged past the sound's end"
  [[ $(last_line "Trim, startTrim") == *": Trim, startTrim = 0, endTrim = 0" ]] ||
    fail "the end dragged past the sound's media logged \"$(last_line "Trim, startTrim")\""
  expect_held "^\[x\]Undo Create Clips \|\| \[x\]Redo Trim \|\| " "the end dragged past the media"
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "both trims undone"
  expect_clip "$package.ZOK" "192000 0 0" "both trims undone"
  echo "road trackers: trims by the sound's corners, undone, and a trim past the media passed"

  # Stretched by its end with Alt (and Ctrl: no snapping) by 50 pixels: 192000 + 102400.
  n=$(count_lines "TimeStretch, new duration")
  drag "$window" $((x1 - 5)) $((y1 - 5)) $((x1 + 45)) $((y1 - 5)) alt ctrl
  await_line "TimeStretch, new duration" "$n" "the bottom-right corner dragged with Alt"
  [[ $(last_line "TimeStretch, new duration") == *": TimeStretch, new duration = 294400" ]] ||
    fail "the end stretched 50 pixels with Alt and Ctrl logged \"$(last_line "TimeStretch, new duration")\""
  expect_held "^\[x\]Undo Time Stretch \|\| " "the stretch by the end"
  shot stretch-end
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "the sound stretched to 294400 frames"
  expect_clip "$package.ZOK" "294400 0 0" "the sound stretched to 294400 frames"
  keys ctrl+z
  expect_held "^\[x\]Undo Create Clips \|\| \[x\]Redo Time Stretch \|\| " "the stretch undone"
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "0 - -" "the stretch undone"
  expect_clip "$package.ZOK" "192000 0 0" "the stretch undone"
  # Its start stretched with Alt past its end: refused with an alert, the sound drawn again
  # as it was.
  steady_shot stretch-refused-before
  drag "$window" $((x0 + 5)) $((y1 - 5)) $((x1 + 25)) $((y1 - 5)) alt
  await_window alert "$wait_seconds" "^Strovane-AV$" "the start stretched past the end was not refused"
  steady_shot stretch-refused-alert "$alert"
  xdotool windowfocus --sync "$alert" 2>>"$runlog" || true
  xdotool key Return
  await_gone "$wait_seconds" "^Strovane-AV$" || fail "Return did not close the alert of a refused stretch"
  expect_held "^\[x\]Undo Create Clips \|\| \[x\]Redo Time Stretch \|\| " "the refused stretch"
  steady_shot stretch-refused-after
  cmp -s "$out/stretch-refused-before.xwd" "$out/stretch-refused-after.xwd" ||
    fail "after the refused stretch the window differs from before it (pictures stretch-refused-before, stretch-refused-after)"
  keys ctrl+shift+z
  expect_held "^\[x\]Undo Time Stretch \|\| " "the stretch redone"
  # By its start, 40 pixels right: shorter by 81920 frames, starting there, its end kept.
  n=$(count_lines "TimeStretch, new duration")
  drag "$window" $((x0 + 5)) $((y1 - 5)) $((x0 + 45)) $((y1 - 5)) alt ctrl
  await_line "TimeStretch, new duration" "$n" "the bottom-left corner dragged with Alt"
  [[ $(last_line "TimeStretch, new duration") == *": TimeStretch, new duration = 212480" ]] ||
    fail "the start stretched 40 pixels right logged \"$(last_line "TimeStretch, new duration")\""
  expect_held "^\[x\]Undo Time Stretch \|\| " "the stretch by the start"
  shot stretch-start
  save_or_fail "the document"
  expect_place "$package.ZOK" edges.wav "81920 - -" "the sound stretched by its start"
  expect_clip "$package.ZOK" "212480 0 0" "the sound stretched by its start"
  keys ctrl+z
  expect_held "^\[x\]Undo Time Stretch \|\| \[x\]Redo Time Stretch \|\| " "the stretch by the start undone"
  echo "road trackers: stretches by the sound's end and start with Alt, undone and redone passed"

  # Dragged by its title band (below it, a press selects a slice of the sound) 200 pixels
  # right with Alt held: a copy stands there, the sound stays where it was; undone, the copy
  # goes.
  selected_box copy-source
  read -r x0 y0 x1 y1 <<<"${box[*]}"
  n=$(count_lines "Create Clip From Selection with offset = ")
  drag "$window" $((x0 + 40)) $((y0 + 4)) $((x0 + 240)) $((y0 + 4)) alt
  await_line "Create Clip From Selection with offset = " "$n" "the sound dragged with Alt"
  s=$(last_line "Create Clip From Selection with offset = " | sed -nE 's/.* offset = (-?[0-9]+)$/\1/p')
  # 200 pixels, give or take the snapping's few.
  [ -n "$s" ] && [ "$s" -ge $((190 * frames_per_pixel)) ] && [ "$s" -le $((210 * frames_per_pixel)) ] ||
    fail "the sound dragged 200 pixels right with Alt logged \"$(last_line "Create Clip From Selection with offset = ")\""
  expect_held "^\[x\]Undo Create Clip From Selection \|\| .*audio clip 2" "the sound dragged with Alt"
  shot alt-copy
  save_or_fail "the document"
  object_places "$package.ZOK" | awk '$4 ~ /^edges\.wav/' | sort -n >"$out/alt-copy.txt"
  [ "$(wc -l <"$out/alt-copy.txt")" = 2 ] && [ "$(awk 'NR == 1 { print $1 }' "$out/alt-copy.txt")" = 0 ] &&
    [ "$(awk 'NR == 2 { print $1 }' "$out/alt-copy.txt")" = "$s" ] &&
    [ "$(awk '{ print $2, $3 }' "$out/alt-copy.txt" | sort -u | wc -l)" = 1 ] ||
    fail "the sound copied by an Alt drag to $s: the saved package holds $(tr '\n' ';' <"$out/alt-copy.txt"), not the sound at 0 and its copy at $s, alike"
  [ "$(clip_data "$package.ZOK" | tr '\n' ';')" = "294400 0 0;294400 0 0;" ] ||
    fail "the sound copied by an Alt drag: the saved sounds' data is \"$(clip_data "$package.ZOK" | tr '\n' ';')\", not the stretched sound's twice"
  keys ctrl+z
  expect_held "^\[x\]Undo Time Stretch \|\| \[x\]Redo Create Clip From Selection \|\| .*audio clip 1 \|" "the copy undone"
  save_or_fail "the document"
  [ "$(object_places "$package.ZOK" | awk '$4 ~ /^edges\.wav/' | tr '\n' ';')" = "0 $(awk 'NR == 1 { print $2, $3, $4 }' "$out/alt-copy.txt");" ] ||
    fail "the Alt drag's copy undone, the saved package holds $(object_places "$package.ZOK" | tr '\n' ';')"
  echo "road trackers: a sound copied by an Alt drag, undone passed"

  # In a group: its bottom-right corner (below the sound, in the group's footer) pulled 30
  # pixels right and 20 down with Ctrl. The group's size is read from the window's pictures.
  keys ctrl+a
  keys ctrl+shift+g
  expect_held "^\[x\]Undo Create Group \|\| .*group 1" "Ctrl+Shift+G"
  selected_box group
  group=("${box[@]}")
  read -r x0 y0 x1 y1 <<<"${box[*]}"
  # Pressed with Ctrl, a selected object would leave the selection: nothing is selected.
  deselect
  n=$(count_lines ": Resize")
  drag "$window" $((x1 - 3)) $((y1 - 3)) $((x1 + 27)) $((y1 + 17)) ctrl
  await_line ": Resize" "$n" "the group's bottom-right corner dragged"
  grep -A1 -F ": Resize" "$app_log" | tail -n 1 | grep -q -- "-- group 1 (group)$" ||
    fail "the resize logged $(grep -A1 -F ": Resize" "$app_log" | tail -n 1), not the group"
  expect_held "^\[x\]Undo Resize \|\| " "the group's corner dragged"
  selected_box resized
  moved=("${box[@]}")
  group_size_is "${group[*]}" 30 20 "the group's corner pulled 30 pixels right and 20 down"
  keys ctrl+z
  expect_held "^\[x\]Undo Create Group \|\| \[x\]Redo Resize \|\| " "the resize undone"
  selected_box undone
  group_size_is "${group[*]}" 0 0 "the resize undone"
  keys ctrl+shift+z
  expect_held "^\[x\]Undo Resize \|\| " "the resize redone"
  selected_box redone
  group_size_is "${group[*]}" 30 20 "the resize redone"
  # Its bottom-left corner pulled right, into the sound's time: the group keeps its content.
  deselect
  n=$(count_lines ": Resize")
  drag "$window" $((x0 + 3)) $((moved[3] - 3)) $((x0 + 43)) $((moved[3] - 3)) ctrl
  expect_held "^\[x\]Undo Resize \|\| \[ \].*selection: objects group 1$" "the group's corner pulled into its content"
  [ "$(count_lines ": Resize")" = "$n" ] || fail "pulling the group's left edge into its content resized it"
  selected_box kept
  group_size_is "${group[*]}" 30 20 "the group's left corner pulled into its content"
  save_or_fail "the document"
  expect_clip "$package.ZOK" "294400 0 0" "the group resized"
  quit_app "$log"

  log=$out/edges-reopened.log
  open_document "$log" Edges "$package.ZOK"
  expect_held "audio clip 1, group 1 \|" "the reopened document"
  selected_box reopened
  group_size_is "${group[*]}" 30 20 "the resized group after a restart"
  expect_clip "$package.ZOK" "294400 0 0" "after a restart"
  quit_app "$log"
  echo "road trackers: a group resized by its corner, undone, redone, kept across a restart passed"
}

# ---- road: the Overview palette's drags, and the dock bar ----

# overview_look NAME: a picture of the Overview palette; the miniature (its white area) in
# $mini ("X0 Y0 X1 Y1") and its middle row in $mid; the play bar's column (blue) in $blue,
# the right locator's (red) in $red (empty when not shown).
overview_look() {
  # Once every earlier event is handled.
  read_held
  steady_shot "$1" "$overview"
  local look
  look=$(python3 "$work/pixels.py" overview "$out/$1.xwd")
  read -r -a mini <<<"$look"
  mid=${mini[4]} blue=${mini[5]#-} red=${mini[6]#-}
  mini=("${mini[@]:0:4}")
  note "$1: miniature ${mini[*]}, play bar at ${blue:-none}, right locator at ${red:-none}"
}
near() { [ -n "$1" ] && [ "$1" -ge $(($2 - ${3:-1})) ] && [ "$1" -le $(($2 + ${3:-1})) ]; }

road_overview() {
  local package=$work/documents/Glance sound=$work/documents/glance.wav log n offset fpp target t red_before red_moved mid
  tone "$sound" 4
  make_document "$package" "$wait_seconds"
  log=$out/overview.log
  open_document "$log" Glance "$package.ZOK" "$sound"
  await_window overview "$wait_seconds" "^Overview$" "no Overview palette beside the document"
  save_or_fail "the document"
  deselect
  overview_look overview-start
  # A band with Ctrl+Shift over the sound's miniature selects it; a band over nothing
  # empties the selection.
  drag "$overview" $((mini[0] + 60)) $((mini[1] + 20)) $((mini[0] + 2)) $((mini[3] - 10)) ctrl shift
  expect_held "selection: objects audio clip 1$" "a band with Ctrl+Shift over the sound in the overview"
  drag "$overview" $((mini[0] + 200)) $((mini[1] + 20)) $((mini[0] + 200)) $((mini[1] + 20)) ctrl shift
  expect_held "selection: none$" "a Ctrl+Shift click in the overview"
  # Shift with nothing selected moves nothing.
  n=$(count_lines "Move (through overview)")
  drag "$overview" $((mini[0] + 3)) "$mid" $((mini[0] + 43)) "$mid" shift
  expect_held "^\[x\]Undo Create Clips \|\| .*selection: none$" "a Shift drag in the overview with nothing selected"
  [ "$(count_lines "Move (through overview)")" = "$n" ] || fail "a Shift drag in the overview with nothing selected moved something"
  drag "$overview" $((mini[0] + 60)) $((mini[1] + 20)) $((mini[0] + 2)) $((mini[3] - 10)) ctrl shift
  expect_held "selection: objects audio clip 1$" "a band with Ctrl+Shift again"
  # Shift and a drag of 40 pixels move the selection later, in one command.
  n=$(count_lines "Move (through overview), offset = ")
  drag "$overview" $((mini[0] + 3)) "$mid" $((mini[0] + 43)) "$mid" shift
  await_line "Move (through overview), offset = " "$n" "a Shift drag in the overview"
  offset=$(last_line "Move (through overview), offset = " | sed -nE 's/.*offset = ([0-9]+)$/\1/p')
  [ -n "$offset" ] && [ "$offset" -gt 0 ] || fail "the Shift drag to the right logged \"$(last_line "Move (through overview)")\""
  fpp=$((offset / 40))
  expect_held "^\[x\]Undo Move \|\| " "the Shift drag in the overview"
  overview_look overview-moved
  save_or_fail "the document"
  expect_place "$package.ZOK" glance.wav "$offset - -" "the sound moved through the overview"
  keys ctrl+z
  expect_held "^\[x\]Undo Create Clips \|\| \[x\]Redo Move" "the move undone"
  save_or_fail "the document"
  expect_place "$package.ZOK" glance.wav "0 - -" "the move undone"
  keys ctrl+shift+z
  expect_held "^\[x\]Undo Move \|\| " "the move redone"
  echo "road trackers: the overview's band selects and its Shift drag moves, undone and redone passed"

  # The right locator dragged 30 pixels right with Alt: the document is edited, nothing is
  # added to undo, and the locator is kept.
  save_or_fail "the document"
  [ -n "$red" ] || fail "the overview shows no right locator (picture overview-moved)"
  red_before=$red
  await_title Glance "the saved document's window"
  drag "$overview" "$red" $((mid - 20)) $((red + 30)) $((mid - 20)) alt
  expect_held "^\[x\]Undo Move \|\| \[ \]" "the right locator dragged"
  overview_look overview-locator
  red_moved=$red
  near "$red_moved" $((red_before + 30)) 1 ||
    fail "the right locator dragged from $red_before to $((red_before + 30)) in the overview shows at ${red_moved:-no column} (picture overview-locator)"
  await_title "Glance*" "the right locator dragged in the overview: the document"
  # The play bar, at the start, dragged with Alt past the miniature's right end stays at its
  # end; dragged from there into the sound, Ctrl+T splits the sound where it was left.
  drag "$overview" $((mini[0] + 1)) "$mid" $((mini[2] + 40)) "$mid" alt
  overview_look overview-playbar-end
  near "$blue" "${mini[2]}" 2 || fail "the play bar dragged past the overview's end shows at ${blue:-no column}, not at its end ${mini[2]} (picture overview-playbar-end)"
  target=$((mini[0] + (offset + 96000) / fpp))
  drag "$overview" "$blue" "$mid" "$target" "$mid" alt
  overview_look overview-playbar-in
  near "$blue" "$target" 1 || fail "the play bar dragged to $target in the overview shows at ${blue:-no column} (picture overview-playbar-in)"
  keys ctrl+a
  n=$(count_lines ": Split at ")
  keys ctrl+t
  await_line ": Split at " "$n" "Ctrl+T after the play bar was dragged into the sound"
  t=$(last_line ": Split at " | sed -nE 's/.*Split at ([0-9]+)$/\1/p')
  [ -n "$t" ] && [ "$t" -ge $(((target - mini[0] - 2) * fpp)) ] && [ "$t" -le $(((target - mini[0] + 2) * fpp)) ] ||
    fail "Ctrl+T split at ${t:-nothing}, not where the play bar was dragged, about $(((target - mini[0]) * fpp))"
  expect_held "^\[x\]Undo Split \|\| .*audio clip 2" "Ctrl+T"
  keys ctrl+z
  expect_held "^\[x\]Undo Move \|\| \[x\]Redo Split \|\| audio clip 1 " "the split undone"

  echo "road trackers: the overview's play bar and locator drags passed"
  if road_on dock; then road_dock; fi
  save_or_fail "the document"
  quit_app "$log"

  log=$out/overview-reopened.log
  open_document "$log" Glance "$package.ZOK"
  await_window overview "$wait_seconds" "^Overview$" "no Overview palette beside the reopened document"
  sleep 0.5
  overview_look overview-reopened
  [ "$red" = "$red_moved" ] || fail "after a restart the right locator shows at ${red:-no column}, not at $red_moved where it was dragged"
  expect_place "$package.ZOK" glance.wav "$offset - -" "after a restart"
  ! road_on dock || ! xdotool search --onlyvisible --name "^Dock Bar$" >/dev/null 2>&1 ||
    fail "the dock bar shows again after a restart"
  echo "road trackers: the overview's drags kept across a restart passed"

  # Dragged with Shift from the miniature's middle row to 100 pixels below the palette (the
  # timeline and its overview draw greater vertical positions higher): the sound's vertical
  # position would fall below 0, so every object is first shifted by the overshoot to make
  # room and the sound ends at vertical 0, at the time it had; undone, it stands where it
  # stood; redone, at 0 again.
  local v0 ox oy oh step
  v0=$(place_of "$package.ZOK" glance.wav | cut -d' ' -f2)
  note "the objects before the move: $(object_places "$package.ZOK" | tr '\n' ';')"
  [ -n "$v0" ] && [ "$v0" -gt 0 ] || fail "the reopened sound stands at vertical \"$v0\", not above 0"
  keys ctrl+a
  expect_held "selection: objects audio clip 1$" "Ctrl+A in the reopened document"
  overview_look overview-before-shift
  read -r ox oy <<<"$(xdotool getwindowgeometry "$overview" | awk '/Position/ {split($2, p, ","); print p[1] + 0, p[2] + 0}')"
  n=$(count_lines "Move (through overview), offset = ")
  oh=$(window_size "$overview")
  oh=${oh#*x}
  note "Shift drag in the overview from ($((mini[0] + 3)), $mid) to 100 pixels below the palette"
  xdotool mousemove --window "$overview" $((mini[0] + 3)) "$mid" keydown shift mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove $((ox + mini[0] + 3)) $((oy + mid + (oh - mid + 100) * step / 6))
    sleep 0.03
  done
  xdotool mouseup 1 keyup shift
  await_line "Move (through overview), offset = " "$n" "a Shift drag in the overview down past the palette"
  [[ $(last_line "Move (through overview), offset = ") == *"offset = 0" ]] ||
    fail "the Shift drag straight down logged \"$(last_line "Move (through overview)")\""
  expect_held "^\[x\]Undo Move \|\| " "the sound moved past vertical 0"
  save_or_fail "the document"
  note "the objects after the move: $(object_places "$package.ZOK" | tr '\n' ';')"
  expect_place "$package.ZOK" glance.wav "$offset 0 -" "the sound moved past vertical 0"
  keys ctrl+z
  expect_held "\[x\]Redo Move \|\| " "the move past vertical 0 undone"
  save_or_fail "the document"
  expect_place "$package.ZOK" glance.wav "$offset $v0 -" "the move past vertical 0 undone"
  keys ctrl+shift+z
  expect_held "^\[x\]Undo Move \|\| " "the move past vertical 0 redone"
  save_or_fail "the document"
  expect_place "$package.ZOK" glance.wav "$offset 0 -" "the move past vertical 0 redone"
  quit_app "$log"
  echo "road trackers: a sound moved through the overview past vertical 0 stands at 0, undone and redone passed"
}

# item_drag WINDOW X Y SCREEN_X SCREEN_Y: a dock bar item pressed at (X, Y) of its window and
# dragged in ten steps to a point of the screen.
item_drag() {
  local win=$1 x=$2 y=$3 to_x=$4 to_y=$5 from_x from_y step
  read -r from_x from_y <<<"$(xdotool getwindowgeometry "$win" | awk '/Position/ {split($2, p, ","); print p[1] + 0, p[2] + 0}')"
  from_x=$((from_x + x)) from_y=$((from_y + y))
  note "item drag from ($from_x, $from_y) to ($to_x, $to_y)"
  xdotool mousemove "$from_x" "$from_y" mousedown 1
  sleep 0.2
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
    sleep 0.08
  done
  sleep 0.2
  xdotool mouseup 1
}
# The grips of a dock bar's items: the black columns of a row of its picture.
grips() { steady_shot "$1" "$2"; columns "$1" 60 0 0 0; }

# await_grips NAME WINDOW GRIPS WHAT: steady pictures of a dock bar or panel until its grips
# stand at GRIPS (see grips); fails with WHAT and where they stand.
await_grips() {
  local name=$1 win=$2 want=$3 what=$4
  grips_as_wanted() {
    local got
    got=$(columns "$1" 60 0 0 0)
    [ "$got" = "$want" ] || { picture_why="the grips stand at \"$got\", not \"$want\""; return 1; }
  }
  await_picture "$name" grips_as_wanted "$what" "$win"
}

road_dock() {
  local dock radar dock_x painted
  painted=$(painted_count "^Dock Bar$")
  pick d menu.debug "Dock Bar"
  await_window dock "$wait_seconds" "^Dock Bar$" "Debug > Dock Bar showed no dock bar"
  await_painted "^Dock Bar$" "$painted" "the dock bar"
  # Items of 100, 50 and (stretchable) 80 pixels, 8 apart from x 8; each grip 5 in.
  await_grips dock-start "$dock" "13 121 179" "the dock bar's items do not stand where they were put"
  # The first item dragged to an empty place of the screen becomes a panel of its own.
  painted=$(painted_count "^RadarView$")
  item_drag "$dock" 50 60 1000 900
  await_window radar "$wait_seconds" "^RadarView$" "the item dragged out of the dock bar made no panel"
  await_painted "^RadarView$" "$painted" "the panel RadarView"
  await_grips dock-out "$dock" "13 71" "after its first item left, the dock bar's grips are not where they should be"
  await_grips radar "$radar" 13 "the panel RadarView does not hold the one item dragged out"
  # Dragged back to the bar's end: the panel closes, the item stands last.
  dock_x=$(xdotool getwindowgeometry "$dock" | awk '/Position/ {split($2, p, ","); print p[1] + 0}')
  item_drag "$radar" 50 60 $((dock_x + 400)) 60
  await_gone "$wait_seconds" "^RadarView$" || fail "the panel stayed after its only item was dragged back to the dock bar"
  await_grips dock-back "$dock" "13 71 317" "the item dragged back to the bar's end does not stand last"
  # Chosen again, the one dock bar comes back as it was.
  local n
  n=$(count_lines " returned")
  pick d menu.debug "Dock Bar"
  await_line " returned" "$n" "Debug > Dock Bar chosen again"
  await_grips dock-again "$dock" "13 71 317" "the dock bar chosen again does not show its items as they were"
  [ "$(xdotool search --onlyvisible --name "^Dock Bar$" | wc -l)" = 1 ] || fail "Debug > Dock Bar chosen again shows another dock bar"
  echo "road trackers: a dock bar item dragged out into a panel and back passed"
}

for road in $roads; do
  case $road in
    edges) road_edges ;;
    overview) road_overview ;;
    dock) road_on overview || road_overview ;;
    *) fail "no road \"$road\"" ;;
  esac
done
echo "road trackers: passed"
