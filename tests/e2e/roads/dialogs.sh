#!/usr/bin/env bash
# Roads through the dialogs and the less travelled commands of the real application under
# Xvfb, each judged from outside (the saved package, the log's Undo titles, the screen):
#   edits     a sound and a text file imported; the sound clip renamed, routed to another
#             virtual output and duplicated three times through their dialogs' OK, with
#             values typed; a copy rendered and un-rendered; each undone where it can be
#             and redone; the package saved and reopened after a restart;
#   mixer     the Mixer palette's strip of a virtual output: its fader from the keyboard, its
#             pan dragged, mute and solo clicked, its real output chosen; then a mono virtual
#             output's strip (name, fader, pan, mute, solo, real output) and the real
#             output's (lock, fader, name, mute, solo), Undo and Redo in the document window
#             acting on the import and leaving the mixer as set; saved and reopened;
#   missing   the sound file the document uses renamed away, the document reopened: what it
#             is told, what it keeps; the file put back, the document whole again;
#   failing   a file that cannot be imported: the alert tells what failed, the document
#             keeps what it had.
#   vanished  three sounds chosen, the last taken away while the question how to place them
#             stands: the error panel names it, its Details button grows it to show the
#             error number and the technical reason, and once it is closed the document
#             holds none of the three and its package no file of them.
#   tests/e2e/roads/dialogs.sh [BUILD_DIR]      default build/release
# DIALOGS_ROADS (names, space-separated) takes only those roads; DIALOGS_DISPLAYS
# ("FIRST LAST", default "701 720") the X displays.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
read -r first_display last_display <<<"${DIALOGS_DISPLAYS:-701 720}"
e2e_begin road-dialogs "${1:-build/release}" "$first_display" "$last_display"
export STROVANE_LOG_MENUS=1
roads=${DIALOGS_ROADS:-edits mixer missing failing vanished}
wait_seconds=$((show_seconds * 2))
started=$SECONDS
mkdir -p "$work/documents" "$work/media"

# ---- what the application holds ----


# The lines of the log that tell of an alert (a window titled with the application's name
# or "Error" / "Warning").

# ---- menus, from the keyboard ----

# key_to WINDOW KEYS...: the keys typed in a window.
key_to() {
  local target=$1
  shift
  xdotool windowfocus --sync "$target" 2>>"$runlog" || true
  xdotool key --clearmodifiers "$@"
}

# find_clip NAME: Edit > Find... with NAME typed and Return selects the next object whose
# name holds NAME.
find_clip() {
  key_to "$window" ctrl+f
  await_window finder "$wait_seconds" "^Find$" "Ctrl+F showed no Find dialog"
  key_to "$finder" ctrl+a
  xdotool type --delay 2 "$1"
  xdotool key Return
}

# ---- the document ----

tone() { sox -n -r 48000 -c 2 -b 16 "$1" synth "$2" sine "${3:-440}" gain -3 2>>"$runlog" || fail "sox could not write $1"; }

# Where the package's objects stand: "NAME START VERTICAL LENGTH ROUTING" for each object record.
object_places() { object_records "$1" | tr '\t' ' '; }
# The places of the objects whose name begins with PREFIX, sorted by start.
places_of() { object_places "$1" | awk -v p="$2" 'index($0, p) == 1' | sort -k2,2n -s; }

# ---- road: rename, routing, duplicate many, render and un-render ----

# dialog_ok TITLE KEYS...: waits for the dialog, types the keys in it; Return is its OK.
await_dialog() { await_window "$1" "$wait_seconds" "^$2\$" "$3"; sleep 0.3; }

road_edits() {
  local package=$work/documents/Edits sound=$work/media/take.wav text=$work/media/notes.txt log places bad
  tone "$sound" 4
  printf 'Opening titles\nSecond line of the titles\n' >"$text"
  make_document "$package" "$wait_seconds"
  log=$out/edits.log
  open_document "$log" Edits "$package.ZOK" "$sound" "$text"
  expect_held "the sound and the text file imported" "*audio clip 1, text clip 1 |*"
  # The text file became a text clip named after it, holding its lines.
  save_or_fail "the document"
  object_places "$package.ZOK" >"$out/edits-imported.txt"
  grep -q '^notes.txt 0 ' "$out/edits-imported.txt" || fail "the saved package holds no text clip notes.txt at 0: $(tr '\n' ';' <"$out/edits-imported.txt")"
  grep -aq 'Second line of the titles' "$package.ZOK/project.zov" || fail "the saved package does not hold the text file's second line"
  screenshot edits-imported

  # Rename: the sound's clip, its name typed over the one proposed, OK by Return.
  find_clip take.wav
  expect_held "Find take.wav" "*| selection: objects audio clip 1"
  key_to "$window" ctrl+r
  await_dialog rename Rename "Ctrl+R opened no Rename dialog"
  screenshot edits-rename "$rename"
  key_to "$rename" ctrl+a
  xdotool type --delay 20 "Lead take"
  xdotool key Return
  await_gone "$wait_seconds" "^Rename$" || fail "Return did not close the Rename dialog"
  expect_held "the clip renamed" "[x]Undo Rename* || *"
  key_to "$window" ctrl+z
  expect_held "the rename undone" "* || [x]Redo Rename* || *"
  # Undone, the document is again the one saved (whose clip is take.wav): its title says so.
  await_window window "$wait_seconds" "^Edits$" "after the rename's Undo the window's title still marks a change"
  key_to "$window" ctrl+shift+z
  expect_held "the rename redone" "[x]Undo Rename* || *"

  # Routing: Audio > Change Internal Audio Routing..., the fourth item (stereo pair 2)
  # chosen with the arrow keys, OK by Return.
  pick a menu.audio "Change Internal Audio Routing..."
  await_dialog routing "Change Internal Audio Routing" "the routing item opened no dialog"
  key_to "$routing" Down Down Down
  steady_shot edits-routing "$routing"
  xdotool key Return
  await_gone "$wait_seconds" "^Change Internal Audio Routing$" || fail "Return did not close the routing dialog"
  expect_held "the clip routed" "[x]Undo Change Internal Audio Routing || *"
  save_or_fail "the document"
  places=$(places_of "$package.ZOK" "Lead take ")
  [[ $places == "Lead take 0 "*" s1" ]] || fail "the saved package holds the renamed clip as \"$places\", not routed to stereo output index 1"
  key_to "$window" ctrl+z
  expect_held "the routing undone" "[x]Undo Rename* || [x]Redo Change Internal Audio Routing || *"
  save_or_fail "the document"
  places=$(places_of "$package.ZOK" "Lead take ")
  [[ $places == *" s0" ]] || fail "after Undo the saved package holds the clip as \"$places\", not on its first output"
  key_to "$window" ctrl+shift+z
  expect_held "the routing redone" "[x]Undo Change Internal Audio Routing || *"

  # Duplicate Many: three copies typed over the one proposed, OK by Return.
  key_to "$window" ctrl+shift+d
  await_dialog many "Duplicate Many" "Ctrl+Shift+D opened no Duplicate Many dialog"
  key_to "$many" ctrl+a
  xdotool type --delay 20 3
  steady_shot edits-many "$many"
  xdotool key Return
  await_gone "$wait_seconds" "^Duplicate Many$" || fail "Return did not close the Duplicate Many dialog"
  expect_held "three copies made" "[x]Undo Duplicate Many || *audio clip 4, text clip 1 |*"
  save_or_fail "the document"
  places_of "$package.ZOK" "Lead take" >"$out/edits-copies.txt"
  # Each copy right after the one before it (the sound lasts 4 s: 192000 samples at 48 kHz),
  # at the same height, on the same output. Fields from the end: start, height, length, routing.
  bad=$(awk '{ name = $0; sub(/ -?[0-9]+ -?[0-9]+ -?[0-9]+ [^ ]+$/, "", name); start = $(NF - 3); vpos = $(NF - 2) }
    NR == 1 { vpos0 = vpos; if (name != "Lead take" || start != 0) print "the first is " $0 }
    NR > 1 && (name != "Lead take " (NR - 1) || start != (NR - 1) * 192000 || vpos != vpos0 || $NF != "s1") { print "copy " NR - 1 " is " $0 }
    END { if (NR != 4) print NR " clips, not 4" }' "$out/edits-copies.txt")
  [ -z "$bad" ] || fail "the saved copies (in $out/edits-copies.txt): $(echo "$bad" | tr '\n' ';')"
  screenshot edits-copies

  # The last copy put in a container of its own (Ctrl+Shift+G), the container rendered into
  # one clip, then rendered again: the second one un-renders.
  find_clip "take 3"
  key_to "$window" ctrl+shift+g
  expect_held "the last copy in a container" "[x]Undo Create Group || *audio clip 4, group 1, text clip 1 |*"
  # The container, found by the name the saved package gives it, is the selection.
  save_or_fail "the document"
  local group
  group=$(object_places "$package.ZOK" | grep -v -e "^Lead take" -e "^notes.txt " -e "^TopLevelContainer " | head -n 1 | sed -E 's/ -?[0-9]+ -?[0-9]+ -?[0-9]+ [^ ]+$//')
  object_places "$package.ZOK" >"$out/edits-grouped.txt"
  [ -n "$group" ] || fail "the saved package holds no container: $(object_places "$package.ZOK" | tr '\n' ';')"
  find_clip "$group"
  expect_held "Find $group" "*| selection: objects group 1"
  pick e menu.edit "Render Clip"
  expect_held "the container rendered" "[x]Undo Render Clip || *audio clip 4, text clip 1 |*"
  save_or_fail "the document"
  object_places "$package.ZOK" >"$out/edits-rendered.txt"
  grep -q ' (rendered) ' "$out/edits-rendered.txt" || fail "the saved package holds no rendered clip: $(tr '\n' ';' <"$out/edits-rendered.txt")"
  screenshot edits-rendered
  find_clip "(rendered)"
  expect_held "Find (rendered)" "*| selection: objects audio clip 1"
  # The item names what it will do.
  pick e menu.edit "Un-Render Clip"
  expect_held "the container un-rendered" "[x]Undo Un-Render Clip || *audio clip 4, group 1, text clip 1 |*"
  key_to "$window" ctrl+z
  expect_held "the un-render undone" "[x]Undo Render Clip || [x]Redo Un-Render Clip || *audio clip 4, text clip 1 |*"
  key_to "$window" ctrl+shift+z
  expect_held "the un-render redone" "[x]Undo Un-Render Clip || *audio clip 4, group 1, text clip 1 |*"
  save_or_fail "the document"
  object_places "$package.ZOK" >"$out/edits-saved.txt"
  [ -z "$(alerts_shown)" ] || fail "the edits showed an alert: $(alerts_shown | head -n 3)"
  quit_app "$log"

  log=$out/edits-reopened.log
  open_document "$log" Edits "$package.ZOK"
  expect_held "the document reopened" "*audio clip 4, group 1, text clip 1 |*"
  screenshot edits-reopened
  [ -z "$(alerts_shown)" ] || fail "the reopened document showed an alert: $(alerts_shown | head -n 3)"
  quit_app "$log"
  echo "road dialogs: rename, routing and Duplicate Many by their OK, render and un-render, undone and redone, saved and reopened passed"
}

# ---- road: the mixer palette ----

# The mixing record of a package's project: "stereo|mono INDEX ROUTE LEFT RIGHT PAN MUTE NAME"
# for each virtual output, "real INDEX LEFT RIGHT MUTE NAME" for each real one, and "solo MONO
# STEREO RAO".
# A virtual output's record: its stereo flag, its real output, its two gains, its pan, its
# mute gain, its name (32 bytes) and its lock; 64 mono ones, then 64 stereo ones.
mixing_of() {
  python3 - "$1/project.zov" <<'PY2'
import re, struct, sys
data = open(sys.argv[1], 'rb').read()
t = lambda n: re.escape(struct.pack('>I', n))
vao = re.compile(t(1979) + b'(....)' + t(1973) + b'(....)' + t(1982) + b'(....)' + t(1982) + b'(....)' +
                 t(1982) + b'(....)' + t(1982) + b'(....)' + t(1975) + b'(.{32})' + t(1979) + b'(....)', re.S)
rao = re.compile(t(1982) + b'....' + t(1982) + b'....' + t(1982) + b'....' + t(1975) + b'.{32}', re.S)
records, at = [], 0
while len(records) < 128:
    m = vao.search(data, at) if not records else vao.match(data, at)
    if not m:
        if records:
            records, at = [], records[0].start() + 1
            continue
        sys.exit('no mixing record')
    records.append(m)
    at = m.end()
i32 = lambda b: struct.unpack('>i', b)[0]
f32 = lambda b: struct.unpack('>f', b)[0]
for n, m in enumerate(records):
    kind, index = ('mono', n) if n < 64 else ('stereo', n - 64)
    print(kind, index, i32(m.group(2)), '%.3f %.3f %.3f %.3f' % tuple(f32(m.group(k)) for k in (3, 4, 5, 6)),
          m.group(7).split(b'\0')[0].decode(errors='replace') or '-')
real = 0
while True:
    m = rao.match(data, at)
    if not m:
        break
    f = [struct.unpack('>f', data[at + 8 * k + 4:at + 8 * k + 8])[0] for k in range(3)]
    print('real', real, '%.3f %.3f %.3f' % tuple(f), data[at + 28:at + 60].split(b'\0')[0].decode(errors='replace') or '-')
    real += 1
    at = m.end()
solo = [i32(data[at + 8 * k + 4:at + 8 * k + 8]) for k in range(3)]
print('solo', *solo)
PY2
}

# strip_click STRIP X Y: a click in the mixer at a point of a virtual output's strip (its
# rank from the left, from 0; strips are 100 points wide and overlap by one).
strip_click() { xdotool mousemove --window "$mixer" $(($1 * 99 + $2)) "$3" click 1; sleep 0.2; }

# The Mixer palette: shown from the Window menu unless it shows already (a palette opens
# again as it was left).
show_mixer() {
  # A plain deadline: a wait on the application would last while it is busy.
  local tenths
  for ((tenths = 0; tenths < 20; tenths++)); do
    xdotool search --onlyvisible --name "^Mixer$" >/dev/null 2>>"$runlog" && break
    sleep 0.1
  done
  [ "$tenths" -lt 20 ] || pick w menu.window "Show Mixer"
  await_window mixer "$wait_seconds" "^Mixer$" "Window > Show Mixer showed no Mixer"
  sleep 0.5
}

# strip_type X Y TEXT: a field of the mixer at (X, Y) chosen by a double click, TEXT typed
# over what it holds, Return.
strip_type() {
  xdotool mousemove --window "$mixer" "$1" "$2" click --repeat 2 1
  sleep 0.2
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 -- "$3"
  xdotool key Return
  sleep 0.2
}

# expect_mixer_log FILE COUNT WHAT LINE...: once COUNT "Mixer : Set" lines came after the
# count $n, those lines go to FILE and each LINE must be among them.
expect_mixer_log() {
  local file=$1 count=$2 what=$3 line
  shift 3
  await_line "Mixer : Set" $((n + count)) "$what"
  grep -F "Mixer : Set" "$app_log" | tail -n +$((n + 1)) | sed 's/^.* : Mixer/Mixer/' >"$file"
  for line in "$@"; do
    grep -qF "$line" "$file" || fail "the mixer did not log \"$line\": $(tr '\n' ';' <"$file")"
  done
}

# mixer_strips PACKAGE: the other kinds of strip, in the open document whose mixing was
# last saved as $out/mixer-saved.txt: a mono virtual output's and the real output's. Mixer
# changes are no edits: Undo and Redo in the document window act on the document's last
# command (the import) and leave the mixer as it was set.
mixer_strips() {
  local package=$1 n before mono real bad line x step title
  object_places "$package.ZOK" >"$out/strips-objects.txt"
  grep -q '^mix.wav 0 ' "$out/strips-objects.txt" || fail "the saved package holds no mix.wav at 0: $(tr '\n' ';' <"$out/strips-objects.txt")"
  show_mixer
  read_held
  before=$held
  n=$(count_lines "Mixer : Set")
  # Internal Mono 1, the fifth strip: renamed, its one fader typed as -12 dB, its pan dragged
  # left, muted, soloed, its real output chosen again from its list.
  x=$((4 * 99))
  strip_type $((x + 50)) 30 Voice
  strip_type $((x + 25)) 324 -12
  xdotool mousemove --window "$mixer" $((x + 50)) 75 mousedown 1
  for step in 1 2 3 4 5 6; do xdotool mousemove --window "$mixer" $((x + 50 - 5 * step)) 75; sleep 0.05; done
  xdotool mouseup 1
  sleep 0.2
  strip_click 4 17 97
  strip_click 4 50 97
  strip_click 4 50 53
  sleep 0.5
  xdotool key Return
  sleep 0.3
  # The real output's strip, right of the divider: its lock undone, its left fader typed as
  # -3 dB (the right one stays), renamed, muted, soloed.
  x=503
  xdotool mousemove --window "$mixer" $((x + 83)) 97 click 1
  sleep 0.2
  strip_type $((x + 25)) 324 -3
  strip_type $((x + 50)) 30 "Main out"
  xdotool mousemove --window "$mixer" $((x + 17)) 97 click 1
  sleep 0.2
  xdotool mousemove --window "$mixer" $((x + 50)) 97 click 1
  steady_shot strips-changed "$mixer"
  expect_mixer_log "$out/strips-logged.txt" 9 "the clicks and keys in the mono and real strips" \
    "Mixer : Set Mono VAO Name 0 -> Voice" "Mixer : Set Mono VAO Fader Value 0 -> " "Mixer : Set Mono VAO Mute 0 -> 1" \
    "Mixer : Set Soloed Mono VAO 0" "Mixer : Set Stereo RAO For Mono VAO 0 -> 0" "Mixer : Set Stereo RAO Lock 0 -> 0" \
    "Mixer : Set Left Stereo RAO Fader Value 0 -> " "Mixer : Set Stereo RAO Name 0 -> Main out" "Mixer : Set Stereo RAO Mute 0 -> 1" \
    "Mixer : Set Soloed Stereo RAO 0"
  read_held
  [ "${held%% || *}" = "${before%% || *}" ] || fail "after the mixer's changes Undo offers \"${held%% || *}\", not \"${before%% || *}\""
  save_or_fail "the document"
  mixing_of "$package.ZOK" >"$out/strips-saved.txt"
  # Internal Mono 1: on real output 1/2, at -12 dB (a gain of 0.251), panned left, muted,
  # named Voice; the real output: its left at -3 dB (0.708), its right as it was, muted, named
  # Main out; the mono and the real output soloed beside the stereo one. Nothing else changed.
  check_strips() {
    mono=$(grep '^mono 0 ' "$out/$1")
    real=$(grep '^real 0 ' "$out/$1")
    bad=$(awk '{ if ($3 != 0) print "route " $3; if ($4 < 0.24 || $4 > 0.26) print "gain " $4; if ($6 >= 0) print "pan " $6; if ($7 != 0) print "mute gain " $7; if ($8 != "Voice" || NF != 8) print "name " $8 }' <<<"$mono")
    [ -z "$bad" ] || fail "$2: Internal Mono 1 is saved as \"$mono\": $(echo "$bad" | tr '\n' ';') (all in $out/$1)"
    bad=$(awk '{ if ($3 < 0.70 || $3 > 0.72) print "left gain " $3; if ($4 != 1) print "right gain " $4; if ($5 != 0) print "mute gain " $5; if ($6 " " $7 != "Main out" || NF != 7) print "name " $6 }' <<<"$real")
    [ -z "$bad" ] || fail "$2: the real output is saved as \"$real\": $(echo "$bad" | tr '\n' ';') (all in $out/$1)"
    grep -qx 'solo 0 2 0' "$out/$1" || fail "$2: the saved solo is \"$(grep '^solo' "$out/$1")\", not mono output 0, stereo output 2 and real output 0"
    [ "$(diff "$out/mixer-saved.txt" "$out/$1" | grep -c '^>')" -eq 3 ] ||
      fail "$2: the mixer changed other records than three: $(diff "$out/mixer-saved.txt" "$out/$1" | tr '\n' ';')"
  }
  check_strips strips-saved.txt "the mixer's changes saved"
  # Ctrl+Z in the document window undoes the import, not a change of the mixer; Ctrl+Shift+Z
  # redoes it.
  title=${before%% || *}
  title=${title#"[x]Undo "}
  key_to "$window" ctrl+z
  expect_held "Ctrl+Z after the mixer's changes" "* || [x]Redo $title || nothing |*"
  save_or_fail "the document"
  mixing_of "$package.ZOK" >"$out/strips-undone.txt"
  check_strips strips-undone.txt "Ctrl+Z after the mixer's changes"
  [ -z "$(object_places "$package.ZOK" | grep -v '^TopLevelContainer ')" ] ||
    fail "Ctrl+Z after the mixer's changes did not undo the import: the package holds $(object_places "$package.ZOK" | tr '\n' ';')"
  key_to "$window" ctrl+shift+z
  expect_held "Ctrl+Shift+Z after the mixer's changes" "${before%% || *} || *"
  save_or_fail "the document"
  mixing_of "$package.ZOK" >"$out/strips-redone.txt"
  check_strips strips-redone.txt "Ctrl+Shift+Z after the mixer's changes"
  [ "$(object_places "$package.ZOK")" = "$(cat "$out/strips-objects.txt")" ] ||
    fail "Ctrl+Shift+Z after the mixer's changes did not put the import back: the package holds $(object_places "$package.ZOK" | tr '\n' ';')"
  show_mixer
  screenshot strips-redone "$mixer"
  same_part strips-changed strips-redone 396 0 210 340 ||
    fail "the mixer's mono and real strips changed with Undo and Redo (pictures strips-changed, strips-redone)"
  echo "road dialogs: a mono and a real strip's fader, pan, name, lock, mute, solo and routing, saved, left alone by Undo and Redo passed"
}

road_mixer() {
  local package=$work/documents/Mixing sound=$work/media/mix.wav log n before mix bad
  tone "$sound" 3
  make_document "$package" "$wait_seconds"
  log=$out/mixer.log
  open_document "$log" Mixing "$package.ZOK" "$sound"
  save_or_fail "the document"
  mixing_of "$package.ZOK" >"$out/mixer-before.txt"
  show_mixer
  screenshot mixer-first "$mixer"
  read_held
  before=${held%% || *}
  # Internal Stereo 2 (the second strip): muted, its left fader typed as -6 dB, its pan
  # dragged right, its real output chosen again from its list; Internal Stereo 3 soloed.
  n=$(count_lines "Mixer : Set")
  strip_click 1 17 97
  strip_click 2 50 97
  xdotool mousemove --window "$mixer" $((99 + 25)) 324 click --repeat 2 1
  sleep 0.2
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 -- "-6"
  xdotool key Return
  # The pan's knob stands in the middle of its track (x 6 to 94 of the strip).
  xdotool mousemove --window "$mixer" $((99 + 50)) 75 mousedown 1
  for step in 1 2 3 4 5 6; do xdotool mousemove --window "$mixer" $((99 + 50 + 5 * step)) 75; sleep 0.05; done
  xdotool mouseup 1
  sleep 0.2
  strip_click 1 50 53
  sleep 0.5
  xdotool key Return
  steady_shot mixer-changed "$mixer"
  expect_mixer_log "$out/mixer-logged.txt" 3 "the clicks and keys in the mixer" \
    "Mixer : Set Stereo VAO Mute 1 -> 1" "Mixer : Set Soloed Stereo VAO 2" "Mixer : Set Left Stereo VAO Fader Value 1 -> " \
    "Mixer : Set Stereo RAO For Stereo VAO 1 -> 0"
  # Mixer changes are no edits: Undo names what it named before.
  read_held
  [ "${held%% || *}" = "$before" ] || fail "after the mixer's changes Undo offers \"${held%% || *}\", not \"$before\""
  save_or_fail "the document"
  mixing_of "$package.ZOK" >"$out/mixer-saved.txt"
  mix=$(grep '^stereo 1 ' "$out/mixer-saved.txt")
  bad=$(awk '{ if ($3 != 0) print "route " $3; if ($4 > 0.6 || $4 < 0.4) print "left gain " $4; if ($6 <= 0) print "pan " $6; if ($7 != 0) print "mute gain " $7 }' <<<"$mix")
  [ -z "$bad" ] || fail "the saved package holds Internal Stereo 2 as \"$mix\": $(echo "$bad" | tr '\n' ';') (all in $out/mixer-saved.txt)"
  grep -qx 'solo -1 2 -1' "$out/mixer-saved.txt" || fail "the saved package's solo is \"$(grep '^solo' "$out/mixer-saved.txt")\", not stereo output index 2"
  [ "$(diff "$out/mixer-before.txt" "$out/mixer-saved.txt" | grep -c '^>')" -eq 2 ] ||
    fail "the mixer changed more than two records: $(diff "$out/mixer-before.txt" "$out/mixer-saved.txt" | tr '\n' ';')"
  mixer_strips "$package"
  quit_app "$log"

  log=$out/mixer-reopened.log
  open_document "$log" Mixing "$package.ZOK"
  show_mixer
  screenshot mixer-reopened "$mixer"
  # Internal Stereo 2's pan and faders stand where they stood (nothing plays: the meters
  # are dark). Its buttons differ by design: a strip made while another one is soloed shows
  # its own mute state, enabled, where the live strips were greyed by the solo.
  same_part mixer-changed mixer-reopened 99 65 100 20 ||
    fail "after a restart Internal Stereo 2's pan is not where it was dragged (pictures mixer-changed, mixer-reopened)"
  same_part mixer-changed mixer-reopened 99 125 100 185 ||
    fail "after a restart Internal Stereo 2's faders are not where they were set (pictures mixer-changed, mixer-reopened)"
  quit_app "$log"
  echo "road dialogs: the mixer's mute, solo, typed fader, dragged pan and routing, saved and reopened passed"
}

# ---- roads: a missing sound file, an import that fails ----

# await_alert COUNT WHAT PATTERN: waits for an alert (a message box) of the application after
# COUNT of them, reads its text from the log ("alert text: ..."), notes it, and fails unless
# it matches PATTERN (an extended regular expression); keeps a steady picture of the screen
# as $out/WHAT.png once the alert has painted, and closes it with Return. The alert's text
# is in $alert_text. Its waits stand for an alert on purpose (alert_expected: see await_line).
await_alert() {
  local n=$1 what=$2 pattern=$3 alert_expected=1
  await_line "window shown QMessageBox " "$n" "$what"
  await_line "alert text: " "$n" "$what: the alert's text"
  alert_text=$(grep -a '^alert text: ' "$app_log" | sed -n "$((n + 1))p")
  alert_text=${alert_text#alert text: }
  note "alert ($what): $alert_text"
  [[ $alert_text =~ $pattern ]] || { screenshot "$what"; fail "$what: the alert says \"$alert_text\", not /$pattern/ (picture $what)"; }
  await_line "window painted QMessageBox " "$n" "$what: the alert's first paint"
  steady_what="the alert ($what)" steady_shot "$what" root
  local hidden
  hidden=$(count_lines "window hidden QMessageBox ")
  xdotool key Return
  await_line "window hidden QMessageBox " "$hidden" "Return closing the alert ($what)"
}

# start_bare LOG ARGS...: starts the application without waiting for a document's window.
start_bare() {
  app_log=$1
  shift
  note "starting $app $*"
  QT_QPA_PLATFORM=xcb "$app" "$@" >"$app_log" 2>&1 &
  app_pid=$!
}

road_missing() {
  local package=$work/documents/Moved sound=$work/media/moved.wav away=$work/media/moved-away.wav log n saved
  tone "$sound" 2
  make_document "$package" "$wait_seconds"
  log=$out/missing.log
  open_document "$log" Moved "$package.ZOK" "$sound"
  save_or_fail "the document"
  quit_app "$log"
  saved=$(md5sum <"$package.ZOK/project.zov")
  # The person moves the sound away, then opens the document again: told which file cannot
  # be opened, asked to locate it. Escape: the document does not open, and says why.
  mv "$sound" "$away"
  log=$out/missing-cancelled.log
  start_bare "$log" "$package.ZOK"
  await_alert 0 missing-alert "moved\.wav.*cannot be opened.*locate"
  await_window locate "$wait_seconds" "^moved.wav$" "no dialog asked to locate moved.wav"
  key_to "$locate" Escape
  # One alert says the document cannot be opened until its files are located (its picture:
  # missing-not-opened), and no other one follows: the archive is not to blame.
  await_alert 1 missing-not-opened "can.t be opened.*re-?open it and locate"
  local tenths
  for ((tenths = 0; tenths < 30; tenths++)); do
    [ "$(count_lines "window shown QMessageBox ")" -le 2 ] || { screenshot missing-third-alert; fail "after the locate dialog's Escape a third alert showed (picture missing-third-alert)"; }
    sleep 0.1
  done
  xdotool search --onlyvisible --name "^Moved\\*?$" >/dev/null 2>>"$runlog" && fail "the document opened though its sound was not located"
  [ "$(md5sum <"$package.ZOK/project.zov")" = "$saved" ] || fail "the document not opened changed its package's archive"
  await_window window "$wait_seconds" "^Strovane-AV$" "the starting point after the document was not opened"
  quit_app "$log"

  # Again, and the file is located where the person moved it: the document opens with its
  # clip, and keeps the new place once saved.
  log=$out/missing-located.log
  start_bare "$log" "$package.ZOK"
  await_alert 0 missing-alert-again "moved\.wav.*cannot be opened.*locate"
  await_window locate "$wait_seconds" "^moved.wav$" "no dialog asked to locate moved.wav"
  key_to "$locate" ctrl+a
  xdotool type --delay 2 "$away"
  xdotool key Return
  await_window window "$wait_seconds" "^Moved\\*?$" "the document's window after moved.wav was located"
  await_gone 5 "^Splash$" || true
  expect_held "the document with its sound located" "*audio clip 1 |*"
  screenshot missing-located
  # The new place is a change to the document, saved as any other. (The window's title does
  # not mark it yet: a document changed while it was read shows no change until the next.)
  save_or_fail "the document"
  quit_app "$log"
  [ -f "$away" ] || fail "the located sound file is gone"
  log=$out/missing-reopened.log
  open_document "$log" Moved "$package.ZOK"
  expect_held "the document reopened" "*audio clip 1 |*"
  [ "$(count_lines "window shown QMessageBox ")" -eq 0 ] || fail "reopened after the sound was located, the document still shows an alert"
  quit_app "$log"
  echo "road dialogs: a document whose sound was moved away names it, opens not when it is not located, and keeps the place it is located at passed"
}

road_failing() {
  local package=$work/documents/Broken sound=$work/media/good.wav broken=$work/media/broken.wav log n
  tone "$sound" 2
  # Not a sound at all, whatever its name says.
  printf 'This is no sound file.\n%.0s' $(seq 1 50) >"$broken"
  make_document "$package" "$wait_seconds"
  log=$out/failing.log
  open_document "$log" Broken "$package.ZOK" "$sound"
  save_or_fail "the document"
  expect_held "the good sound imported" "*audio clip 1 |*"
  n=$(count_lines "window shown QMessageBox ")
  # File > Add Media Files..., the broken file's path typed.
  key_to "$window" ctrl+shift+i
  await_dialog chooser "Add Media Files.*" "Ctrl+Shift+I opened no file chooser"
  key_to "$chooser" ctrl+a
  xdotool type --delay 2 "$broken"
  xdotool key Return
  await_alert "$n" failing-alert "Unable to open file .*broken\.wav.*Unsupported file format"
  # The alert is the import's: the chooser has gone (its own warnings would stand over it).
  await_gone "$wait_seconds" "^Add Media Files" || fail "the file chooser still shows after the import's alert"
  expect_held "after the failed import" "*audio clip 1 |*"
  [ -z "$(grep -E 'Segmentation|terminate called' "$log" || true)" ] || fail "the failed import faulted"
  quit_app "$log"
  echo "road dialogs: an import of a file that is no sound shows an alert and keeps the document passed"
}

# picture_size NAME: the picture's width and height, "WIDTHxHEIGHT".
picture_size() {
  ffprobe -loglevel error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$out/$1.xwd"
}

# text_lines SHOT: how many lines of text the picture of a window shows in its left part (left
# of the error panel's OK button): the runs of rows that hold a dark pixel there.
text_lines() {
  ffmpeg -loglevel error -i "$out/$1.xwd" -vf "crop=340:ih:0:0" -f rawvideo -pix_fmt gray - |
    od -An -v -tu1 -w340 | awk '
      { dark = 0; for (i = 1; i <= NF; i++) if ($i < 128) { dark = 1; break }
        if (dark && !was) lines++; was = dark }
      END { print lines + 0 }'
}

# The package's files and links, a line each, its own archive and bookkeeping apart.
package_files() { (cd "$1" && find . ! -type d | sort | grep -vxE '\./(project\.zov|\..*)'); }

road_vanished() {
  local package=$work/documents/Vanished media=$work/media/vanishing kept=$work/media/kept.wav
  local log shown hidden text panel size lines corner files_before saved
  mkdir -p "$media"
  tone "$kept" 2
  # One at the document's rate, used in place through a link in the package; one at another
  # rate, converted into the package; the third goes before its turn.
  sox -n -r 48000 -c 2 -b 16 "$media/a-in-place.wav" synth 1 sine 330 gain -3 2>>"$runlog" || fail "sox could not write a-in-place.wav"
  sox -n -r 44100 -c 2 -b 16 "$media/b-converted.wav" synth 1 sine 550 gain -3 2>>"$runlog" || fail "sox could not write b-converted.wav"
  sox -n -r 48000 -c 2 -b 16 "$media/c-gone.wav" synth 1 sine 660 gain -3 2>>"$runlog" || fail "sox could not write c-gone.wav"
  make_document "$package" "$wait_seconds"
  log=$out/vanished.log
  open_document "$log" Vanished "$package.ZOK" "$kept"
  save_or_fail "the document"
  expect_held "the kept sound imported" "*audio clip 1 |*"
  files_before=$(package_files "$package.ZOK")
  saved=$(md5sum <"$package.ZOK/project.zov")

  # File > Add Media Files..., the three sounds' paths typed.
  key_to "$window" ctrl+shift+i
  await_dialog chooser "Add Media Files.*" "Ctrl+Shift+I opened no file chooser"
  key_to "$chooser" ctrl+a
  xdotool type --delay 2 "\"$media/a-in-place.wav\" \"$media/b-converted.wav\" \"$media/c-gone.wav\""
  xdotool key Return
  await_dialog stacking "^Stacking$" "three files chosen asked nothing about their placing"
  # While the question stands the third sound goes, as a file does whose drive is taken
  # away or that another program moves.
  mv "$media/c-gone.wav" "$work/media/c-moved.wav"
  shown=$(count_lines 'window shown QDialog "ErrorPanel" ')
  # Its default: side by side, in the order chosen.
  key_to "$stacking" Return
  await_line 'window shown QDialog "ErrorPanel" ' "$shown" "the sound gone before its import showed no error panel"
  await_line "error panel text: " "$shown" "the error panel's texts"
  text=$(grep -a '^error panel text: ' "$app_log" | sed -n "$((shown + 1))p")
  text=${text#error panel text: }
  note "error panel: $text"
  local expected="Unable to open file \"c-gone.wav\" / An internal error has occured. / Error 17 kVostErrNoSuitableMediaHandlerFound"
  [[ $text == "$expected / "* ]] || fail "the error panel says \"$text\", not \"$expected...\""
  [[ $text == *" / in file \"$media/c-gone.wav\"" ]] || fail "the error panel's technical reason is not the file's path: \"$text\""
  grep -aq "importing $media/b-converted.wav" "$log" || fail "the sounds before the one gone were not imported"
  await_line 'window painted QDialog "ErrorPanel" ' "$shown" "the error panel's first paint"
  await_window panel "$wait_seconds" "^Error$" "the error panel's window"

  # Collapsed, at its smallest size: the headline, the plain reason and the Details button's
  # title, three lines of text.
  steady_what="the error panel" steady_shot vanished-panel "$panel"
  size=$(picture_size vanished-panel)
  [ "$size" = 460x150 ] || fail "the error panel shows at $size, not its smallest size 460x150 (picture vanished-panel)"
  lines=$(text_lines vanished-panel)
  [ "$lines" -eq 3 ] || fail "the collapsed error panel shows $lines lines of text, not 3 (picture vanished-panel)"
  corner=$(xdotool getwindowgeometry "$panel" | awk '/Position/ { print $2 }')

  # Details, from the keyboard: the panel grows to its largest size and shows the error
  # number and the technical reason below the buttons.
  focus_to_widget fDisclosure "the error panel's Details button"
  xdotool key space
  poll_until "$wait_seconds" "the error panel growing" panel_at 460x260 ||
    fail "Details did not grow the error panel to 460x260 ($wait_why)"
  steady_what="the error panel's details" steady_shot vanished-panel-details "$panel"
  size=$(picture_size vanished-panel-details)
  [ "$size" = 460x260 ] || fail "with its details the error panel shows at $size, not 460x260 (picture vanished-panel-details)"
  lines=$(text_lines vanished-panel-details)
  [ "$lines" -eq 5 ] || fail "with its details the error panel shows $lines lines of text, not 5 (picture vanished-panel-details)"
  [ "$(xdotool getwindowgeometry "$panel" | awk '/Position/ { print $2 }')" = "$corner" ] ||
    fail "the error panel's top left corner moved from $corner as it grew"

  # OK (Return, the default button) closes it: back to the document, which holds the kept
  # sound alone: the imports before the failure are undone, and what they put into the
  # package (a link, a converted sound) is gone.
  hidden=$(count_lines 'window hidden QDialog "ErrorPanel" ')
  key_to "$panel" Return
  await_line 'window hidden QDialog "ErrorPanel" ' "$hidden" "Return closing the error panel"
  await_gone "$wait_seconds" "^Error$" || fail "the error panel still shows after Return"
  expect_held "after the import that failed" "*audio clip 1 |*"
  await_window window "$wait_seconds" "^Vanished$" "after the failed import the window's title marks a change"
  steady_shot vanished-after
  [ "$(package_files "$package.ZOK")" = "$files_before" ] ||
    fail "the failed import left files in the package: $(diff <(echo "$files_before") <(package_files "$package.ZOK") | tr '\n' ' ')"
  [ -z "$(grep -E 'Segmentation|terminate called' "$log" || true)" ] || fail "the failed import faulted"
  quit_app "$log"
  [ "$(md5sum <"$package.ZOK/project.zov")" = "$saved" ] || fail "the failed import changed the saved archive"
  [ "$(package_files "$package.ZOK")" = "$files_before" ] ||
    fail "after quitting, the package holds files of the failed import: $(diff <(echo "$files_before") <(package_files "$package.ZOK") | tr '\n' ' ')"
  echo "road dialogs: a sound gone before its import shows the error panel, its details, and leaves the document as it was passed"
}

# panel_at SIZE: whether the error panel's window ($panel) has the size WIDTHxHEIGHT.
panel_at() {
  local now
  now=$(xdotool getwindowgeometry "$panel" 2>>"$runlog" | awk '/Geometry/ { print $2 }')
  wait_why="the panel is $now"
  [ "$now" = "$1" ]
}

# focus_to_widget NAME WHAT: Tab until the widget named NAME has the keyboard (the focus the
# application logs).
focus_to_widget() {
  local name=$1 what=$2 n tabs
  for n in $(seq 1 8); do
    last_line "focus " | grep -qF " \"$name\" in " && return 0
    tabs=$(count_lines "key done Tab")
    xdotool key Tab
    await_line "key done Tab" "$tabs" "Tab on the way to $what"
  done
  last_line "focus " | grep -qF " \"$name\" in " || fail "Tab never reached $what ($name); the focus: $(last_line "focus ")"
}

crop_rgb() {
  ffmpeg -loglevel error -y -i "$out/$1.xwd" -vf "crop=$4:$5:$2:$3" -f rawvideo -pix_fmt rgb24 "$6"
}
same_part() {
  crop_rgb "$1" "$3" "$4" "$5" "$6" "$out/part-a.rgb"
  crop_rgb "$2" "$3" "$4" "$5" "$6" "$out/part-b.rgb"
  cmp -s "$out/part-a.rgb" "$out/part-b.rgb"
}

# ---- the roads ----

for road in $roads; do
  case $road in
    edits) road_edits ;;
    mixer) road_mixer ;;
    missing) road_missing ;;
    failing) road_failing ;;
    vanished) road_vanished ;;
    *) fail "no road \"$road\"" ;;
  esac
done
note "the roads took $((SECONDS - started)) s"
echo "road dialogs: passed in $((SECONDS - started)) s"
