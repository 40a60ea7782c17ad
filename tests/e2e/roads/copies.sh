#!/usr/bin/env bash
# Copies of a document's media in the real application, driven from the keyboard under Xvfb
# and judged from the files on disk:
#   - Save To (Ctrl+Alt+S) of a package holding links the document does not play through
#     (to private files outside it): the copy keeps them as links and carries none of the
#     private data; the sound played through its link is copied as a file equal to the source;
#   - File > Make Project Self-Contained with a sound linked in place: the link becomes a copy
#     of the original (mode 0644); with the original moved away the package opens without a
#     question and holds the original's sound;
#   - the copy opened: no question, its clip there, its sound read with soxi and sox against
#     the source;
#   - with the import preference "Copy them into the document", an import leaves no link to
#     the file: the package holds the sound itself;
#   - Edit > Freeze Selection copies a sound linked in place into the package first;
#   - Save To of an ordinary package, which holds its own sounds (an import copied in, a
#     destructive edit's, a take recorded) and a movie: the copy holds each of them as the package does, opens
#     without a question on the same objects, and every sound of it is read against what it
#     must be (the source reversed, the movie's sound).
#   tests/e2e/roads/copies.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-copies "${1:-build/release}" 861 880
export WAIT_CAP_FACTOR=${WAIT_CAP_FACTOR:-4} WAIT_CAP_MIN=${WAIT_CAP_MIN:-60}
export STROVANE_LOG_MENUS=1
started=$SECONDS
wait_seconds=$((show_seconds * 2))

documents=$work/documents
media=$work/media
outside=$work/outside
mkdir -p "$documents" "$media" "$outside"
settings=$XDG_CONFIG_HOME/Strovane-AV/Strovane-AV.conf

tone() { sox -n -r 48000 -c 2 -b 16 "$1" synth "$2" sine "$3" gain -3 2>>"$runlog" || fail "sox could not write $1"; }
# same_sound FILE SOURCE WHAT: FILE is the sound of SOURCE, read with soxi and sox.
same_sound() {
  local file=$1 source=$2 what=$3 d
  [ -f "$file" ] && [ ! -L "$file" ] || fail "$what: $file is no file of its own"
  [ "$(frames_of "$file")" = "$(frames_of "$source")" ] ||
    fail "$what: $file holds $(frames_of "$file") frames, the source $(frames_of "$source")"
  [ "$(soxi -r "$file")" = "$(soxi -r "$source")" ] && [ "$(soxi -c "$file")" = "$(soxi -c "$source")" ] ||
    fail "$what: $file is not at the source's rate and channels"
  d=$(difference "$file" "$source")
  awk -v d="$d" 'BEGIN { exit !(d == 0) }' || fail "$what: $file differs from the source by up to $d"
}

# holds_sound FILE SOURCE: FILE (a sound file of the package, or any file sox reads) holds the
# sound of SOURCE, sample for sample, at its channels.
holds_sound() {
  local file=$1 source=$2 wav=$out/held.wav
  rm -f "$wav"
  if [ "$(head -c 4 "$file" 2>/dev/null)" = MTGA ]; then
    mtga_to_wav "$file" "$wav"
  else
    sox "$file" -e floating-point -b 32 "$wav" 2>>"$runlog" || return 1
  fi
  [ "$(frames_of "$wav")" = "$(frames_of "$source")" ] && [ "$(soxi -c "$wav")" = "$(soxi -c "$source")" ] &&
    awk -v d="$(difference "$wav" "$source")" 'BEGIN { exit !(d == 0) }'
}

# await_file TEST PATH WHAT: waits until `test TEST PATH` holds; fails with WHAT once the
# application makes no progress.
await_file() { await_until "$wait_seconds" "$3" test "$1" "$2"; }

# self_contained WHAT LETTER MENU TITLE: the menu item chosen; returns once the log has told
# of the copy and of the save that follows it (the copy is done before the save begins), and
# the application has handled the action to its end (read_held, in $held).
self_contained() {
  local what=$1 letter=$2 menu=$3 title=$4 copies saves
  copies=$(count_lines "Make the project self-contained")
  saves=$(count_lines "Saved")
  pick "$letter" "$menu" "$title"
  await_line "Make the project self-contained" "$copies" "$what"
  await_line "Saved" "$saves" "$what saving the document"
  read_held
}

# ---- the sounds, the private files ----

voice=$media/voice.wav
take=$media/take.wav
kept=$media/kept.wav
tone "$voice" 2 440
tone "$take" 1.5 660
tone "$kept" 1 330
for f in secret.txt secret2.txt; do echo "private $f" >"$outside/$f"; done

package=$documents/Sent
make_document "$package" "$wait_seconds"

# ---- Save To of a package with stray links; Make Project Self-Contained ----

log=$out/sent.log
open_document "$log" Sent "$package.ZOK" "$voice"
save_or_fail "the document"
[ -L "$package.ZOK/voice.wav" ] || fail "the sound imported in place is not played through a link in the package"
ln -s "$outside/secret.txt" "$package.ZOK/notes.txt"
ln -s ../outside/secret2.txt "$package.ZOK/readme.txt"
echo "the user's own notes" >"$package.ZOK/.notes"

copy=$documents/Received
save_to "$copy"
[ -z "$(alerts_shown)" ] || fail "Save To showed an alert: $(alerts_shown | tail -n 1)"
for link in "notes.txt:$outside/secret.txt" "readme.txt:../outside/secret2.txt"; do
  name=${link%%:*}
  [ -L "$copy.ZOK/$name" ] || fail "Save To made the link $name a file of the copy"
  [ "$(readlink "$copy.ZOK/$name")" = "${link#*:}" ] || fail "Save To changed where $name leads: $(readlink "$copy.ZOK/$name")"
done
# grep -r reads no file through a link below the folder: only the copy's own files.
leaked=$(grep -rl "private secret" "$copy.ZOK" 2>>"$runlog" || true)
[ -z "$leaked" ] || fail "the copy carries a private file: $(echo "$leaked" | tr '\n' ' ')"
[ "$(cat "$copy.ZOK/.notes" 2>/dev/null)" = "the user's own notes" ] || fail "Save To left the package's hidden file out"
same_sound "$copy.ZOK/voice.wav" "$voice" "the copy's sound"
echo "road copies: Save To keeps stray links as links, copies the sound and the hidden file: passed"

self_contained "File > Make Project Self-Contained" f menu.file "Make Project Self-Contained"
[ ! -L "$package.ZOK/voice.wav" ] || fail "Make Project Self-Contained left the sound a link to $(readlink "$package.ZOK/voice.wav")"
[ "$(stat -c %a "$package.ZOK/voice.wav")" = 644 ] ||
  fail "the copied sound has the mode $(stat -c %a "$package.ZOK/voice.wav"), not 644"
same_sound "$package.ZOK/voice.wav" "$voice" "the self-contained package's sound"
quit_app "$log"

# With the original moved away, the package opens without a question, its clip there.
mv "$voice" "$media/moved-away.wav"
log=$out/sent-again.log
open_document "$log" Sent "$package.ZOK"
expect_held "the self-contained package reopened" "*audio clip 1 |*"
[ -z "$(alerts_shown)" ] || fail "the self-contained package asked at its open: $(alerts_shown | tail -n 1)"
same_sound "$package.ZOK/voice.wav" "$media/moved-away.wav" "the self-contained package's sound, the original gone"
quit_app "$log"
echo "road copies: Make Project Self-Contained copies the linked sound, the package opens without the original: passed"

# ---- the copy opened; an import with "Copy them into the document"; Freeze Selection ----

# The preference as the Preferences window stores it, before the start.
mkdir -p "$(dirname "$settings")"
if [ -f "$settings" ] && grep -q '^ReferenceExternalFiles=' "$settings"; then
  sed -i 's/^ReferenceExternalFiles=.*/ReferenceExternalFiles=false/' "$settings"
elif [ -f "$settings" ] && grep -q '^\[General\]' "$settings"; then
  sed -i 's/^\[General\]$/[General]\nReferenceExternalFiles=false/' "$settings"
else
  printf '[General]\nReferenceExternalFiles=false\n' >>"$settings"
fi
log=$out/received.log
ls -A "$copy.ZOK" | sort >"$out/copy-before.txt"
open_document "$log" Received "$copy.ZOK" "$kept"
save_or_fail "the copy"
[ -z "$(alerts_shown)" ] || fail "the copy asked at its open: $(alerts_shown | tail -n 1)"
expect_held "the copy opened and a sound imported" "*audio clip 2 |*"
same_sound "$copy.ZOK/voice.wav" "$media/moved-away.wav" "the copy's sound, read again"
for f in "$copy.ZOK"/* "$copy.ZOK"/.[!.]*; do
  [ ! -L "$f" ] || [ "$(readlink -f "$f")" != "$(readlink -f "$kept")" ] ||
    fail "with \"Copy them into the document\", the import left the link $(basename "$f") to $kept"
done
added=$(ls -A "$copy.ZOK" | sort | comm -13 "$out/copy-before.txt" - | grep -v -e '^WorkingMaster' -e '^Master' -e '^project' -e '^Settings' -e '^\.' || true)
[ -n "$added" ] || fail "with \"Copy them into the document\", the import put no file into the package"
# Of the files the import put in, one holds the sound.
copied=
for f in $added; do
  [ -f "$copy.ZOK/$f" ] && holds_sound "$copy.ZOK/$f" "$kept" && copied=$f
done
[ -n "$copied" ] || fail "with \"Copy them into the document\", none of the files the import put into the package holds the sound of $kept: $(echo "$added" | tr '\n' ' ')"
echo "road copies: the copy opens on its own sound; an import with \"Copy them into the document\" copies the sound in ($copied): passed"
quit_app "$log"

# Back to referencing: a sound imported in place, then Edit > Freeze Selection.
sed -i 's/^ReferenceExternalFiles=.*/ReferenceExternalFiles=true/' "$settings"
log=$out/freeze.log
open_document "$log" Received "$copy.ZOK" "$take"
save_or_fail "the copy"
[ -L "$copy.ZOK/take.wav" ] || fail "the sound imported in place is not played through a link in the copy"
# The clips in a container of their own (Ctrl+Shift+G), which Freeze Selection renders.
xdotool windowfocus --sync "$window" 2>>"$runlog" || true
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers ctrl+shift+g
expect_held "the clips in a container" "[x]Undo Create Group || *audio clip 3, group 1 | *"
# Select All takes the objects of the top level: the container alone.
xdotool windowfocus --sync "$window" 2>>"$runlog" || true
xdotool key --clearmodifiers ctrl+a
expect_held "the container selected" "*| selection: objects group 1"
self_contained "Edit > Freeze Selection" e menu.edit "Freeze Selection"
[[ $held == "[x]Undo Render Clip ||"* ]] || fail "Freeze Selection did not render the container: the application holds \"$held\""
[ ! -L "$copy.ZOK/take.wav" ] || fail "Freeze Selection left the sound a link to $(readlink "$copy.ZOK/take.wav")"
same_sound "$copy.ZOK/take.wav" "$take" "the sound Freeze Selection copied"
save_or_fail "the rendered copy"
quit_app "$log"
echo "road copies: Freeze Selection copies a sound linked in place into the package: passed"

# ---- Save To of a package of its own sounds and movie ----

# The import copies the files in; the sound reversed (Audio > Process > Reverse) is a sound
# file of the package's own as well.
sed -i 's/^ReferenceExternalFiles=.*/ReferenceExternalFiles=false/' "$settings"
own=$media/own.wav
film=$media/film.mov
tone "$own" 1.2 550
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=160x120:rate=25:duration=1" \
  -f lavfi -i "sine=frequency=770:sample_rate=48000:duration=1" -c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2 "$film" </dev/null 2>>"$runlog" ||
  fail "ffmpeg could not write $film"
ffmpeg -loglevel error -y -i "$film" -vn -c:a pcm_s16le "$media/film-sound.wav" </dev/null 2>>"$runlog" || fail "ffmpeg could not read the sound of $film"
sox "$own" "$media/own-reversed.wav" reverse 2>>"$runlog"
package=$documents/Owned
make_document "$package" "$wait_seconds"
log=$out/owned.log
open_document "$log" Owned "$package.ZOK" "$own" "$film"
expect_held "the sound and the movie imported" "*audio clip 2, video clip 1 |*"
n=$(count_lines ": Reverse")
find_clip() {
  local finder
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+f
  await_window finder "$wait_seconds" "^Find$" "Ctrl+F showed no Find dialog"
  xdotool windowfocus --sync "$finder" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$1"
  xdotool key Return
  await_gone "$wait_seconds" "^Find$" || fail "Return did not close the Find dialog"
}
find_clip own.wav
expect_held "the sound found" "*| selection: objects audio clip 1"
pick a menu.audio "Process" menu.audioProcess "Reverse"
await_line ": Reverse" "$n" "Audio > Process > Reverse of the sound"
# A take recorded from the null device's inputs (silence) with File > Audio Recording... and
# imported. The recorder's controls from its panel's corners: Stop and Record in the
# transport row, Import at the bottom right.
sound_files() { (cd "$1" && ls -A | grep '^mtgaudiochunk.*\.mtga$' | sort); }
sound_files "$package.ZOK" >"$out/owned-before-take.txt"
pick f menu.file "Audio Recording..."
await_window recorder "$wait_seconds" "^Audio Recording$" "File > Audio Recording... opened no recorder"
await_painted "^Audio Recording$" 0 "the recorder"
read -r panel_w panel_h <<<"$(xdotool getwindowgeometry "$recorder" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')"
xdotool mousemove --window "$recorder" 169 $((panel_h - 84)) click 1
# Recording: the take's file grows past half a second of stereo floats.
take_grown() {
  take=$(sound_files "$package.ZOK" | comm -13 "$out/owned-before-take.txt" - | head -n 1)
  [ -n "$take" ] && [ "$(stat -c %s "$package.ZOK/$take")" -gt $((28 + 24000 * 8)) ]
}
await_until "$wait_seconds" "Record in the recorder wrote no take into $package.ZOK" take_grown
xdotool mousemove --window "$recorder" 77 $((panel_h - 84)) click 1
# Stopped once the file stands still.
take_size=
take_still() {
  local size
  size=$(stat -c %s "$package.ZOK/$take")
  [ "$size" = "$take_size" ] && return 0
  take_size=$size
  return 1
}
poll_every=0.5 await_until "$wait_seconds" "Stop in the recorder did not end the take" take_still
n=$(commands_logged "Importe Selected Takes")
xdotool mousemove --window "$recorder" $((panel_w - 51)) $((panel_h - 23)) click 1
await_command "Importe Selected Takes" "$n" "Import in the recorder made no clip of the take"
await_gone "$wait_seconds" "^Audio Recording$" || fail "Import did not close the recorder"
expect_held "the take imported" "*audio clip 3, video clip 1 |*"
save_or_fail "the document"
# The package's own media: its sound files and the movie and sound files the imports put in.
own_media() { (cd "$1" && ls -A | grep -v -e '^WorkingMaster' -e '^Master' -e '^project' -e '^Settings' -e '^background' -e '^\.' | sort); }
own_media "$package.ZOK" >"$out/owned-media.txt"
grep -q '\.mtga$' "$out/owned-media.txt" || fail "the package holds no sound file of its own: $(tr '\n' ' ' <"$out/owned-media.txt")"
copy=$documents/Owned-copy
save_to "$copy"
quit_app "$log"
# The copy holds the package's movies and, of its sounds, those the document plays (not the
# sound from before the Reverse, which only the undo holds), each as the package has it.
own_media "$copy.ZOK" >"$out/owned-copy-media.txt"
while read -r f; do
  [ -f "$package.ZOK/$f" ] || fail "Save To's copy holds $f, which the package does not"
  cmp -s "$package.ZOK/$f" "$copy.ZOK/$f" || fail "Save To's copy of $f differs from the package's"
done <"$out/owned-copy-media.txt"
for f in $(grep -v '\.mtga$' "$out/owned-media.txt"); do
  grep -qxF "$f" "$out/owned-copy-media.txt" || fail "Save To's copy lacks the package's $f: it holds $(tr '\n' ' ' <"$out/owned-copy-media.txt")"
done
log=$out/owned-copy.log
wait_alerts=0 open_document "$log" Owned-copy "$copy.ZOK"
[ -z "$(alerts_shown)" ] || fail "Save To's copy asked at its open: $(last_line "alert text: ")"
expect_held "Save To's copy opened" "*audio clip 3, video clip 1 |*"
quit_app "$log"
# Every sound file of the copy is one the document plays: the sound reversed, the movie's,
# the take (the null device's silence, as long as the package's take).
mtga_to_wav "$package.ZOK/$take" "$out/take.wav"
read -r _ take_channels take_frames <<<"$mtga_header"
[ "$take_frames" -ge 24000 ] || fail "the take lasts $take_frames frames, not half a second at least"
sox -n -r 48000 -c "$take_channels" -e floating-point -b 32 "$out/silence.wav" trim 0 "${take_frames}s" 2>>"$runlog"
reversed= filmed= recorded=
for f in $(grep '\.mtga$' "$out/owned-copy-media.txt"); do
  if holds_sound "$copy.ZOK/$f" "$media/own-reversed.wav"; then reversed=$f
  elif holds_sound "$copy.ZOK/$f" "$media/film-sound.wav"; then filmed=$f
  elif [ "$f" = "$take" ] && holds_sound "$copy.ZOK/$f" "$out/silence.wav"; then recorded=$f
  else fail "Save To's copy holds the sound file $f, which is neither the sound reversed, the movie's sound nor the take"
  fi
done
[ -n "$reversed" ] || fail "no sound file of Save To's copy holds the sound reversed"
[ -n "$filmed" ] || fail "no sound file of Save To's copy holds the movie's sound"
[ -n "$recorded" ] || fail "Save To's copy lacks the take $take"
echo "road copies: Save To of a package of its own sounds, recording and movie copies them all, and the copy opens on them: passed"

note "the roads took $((SECONDS - started)) s"
echo "road copies: passed in $((SECONDS - started)) s"
