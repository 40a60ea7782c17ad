#!/usr/bin/env bash
# A package renamed, replaced or moved away while its document is open, in the real
# application driven from the keyboard under Xvfb, judged from the files on disk and read
# with sox:
#   - renamed while open (mv), a backup copied back at the old name: Audio > Process >
#     Reverse writes its sound into the renamed package, Ctrl+S says where it saved, the
#     backup is untouched; reopened, the renamed package plays the reversed sound;
#   - File > Revert after such a rename reads the renamed package, and the window goes on in
#     it: its next edit and save change that package, never the backup at the old name;
#   - moved to another file system while open (copied there, the original removed): Ctrl+S
#     says to use Save To, and Save To through its dialog makes a copy that plays the edits
#     made since the last save, holds no sound only the undo held, and opens without a word.
#   - a sound played in place (a link in the package), the package renamed while open with a
#     backup at the old name: File > Make Project Self-Contained copies the sound into the
#     renamed package in place of its link, its save says where it saved, the backup is
#     untouched, and with the original moved away the renamed package opens without a word.
# Every step works on one sound clip, which Ctrl+A selects; each edit's sound file, read
# with sox, says which sound the document played.
#   tests/e2e/roads/packages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-packages "${1:-build/release}" 881 900
export WAIT_CAP_FACTOR=${WAIT_CAP_FACTOR:-4} WAIT_CAP_MIN=${WAIT_CAP_MIN:-60}
export STROVANE_LOG_MENUS=1
started=$SECONDS

documents=$work/documents
expected=$work/expected
mkdir -p "$documents" "$expected"

# ---- menus from the keyboard ----

# process ITEM NAME: Ctrl+A, then Audio > Process > ITEM (by its id); returns once the
# command NAME is logged as done. An alert meanwhile fails the step with its text.
process() {
  local item=$1 name=$2 n alerts rank
  focus_document
  xdotool key --clearmodifiers ctrl+a
  n=$(count_lines ": $name")
  alerts=$(count_lines "window shown QMessageBox ")
  local menus
  menus=$(count_lines "menu menu.audio: ")
  menu_key "$window" a
  await_line "menu menu.audio: " "$menus" "Alt+A opening Audio"
  rank=$(enabled_rank menu.audio menu.audioProcess) || fail "Audio > Process is not enabled: $(last_line "menu menu.audio: ")"
  menus=$(count_lines "menu menu.audioProcess: ")
  downs "$rank"
  xdotool key Right
  await_line "menu menu.audioProcess: " "$menus" "Right opening Audio > Process"
  rank=$(enabled_rank menu.audioProcess "$item") || fail "$item is not enabled: $(last_line "menu menu.audioProcess: ")"
  downs "$rank"
  xdotool key Return
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin $((show_seconds * 2))
  while [ "$(count_lines ": $name")" -le "$n" ]; do
    [ "$(count_lines "window shown QMessageBox ")" -le "$alerts" ] ||
      { await_line "alert text: " "$alerts" "the alert of $name"; fail "$name showed an alert: $(last_line "alert text: ")"; }
    app_running || fail_ended "while waiting for $name"
    stall_over && { record_stacks "no $name"; fail "Audio > Process > $item did not run $name ($stall_why)"; }
    sleep 0.05
  done
}

# answer_alert COUNT WHAT PATTERN: waits for the alert after the first COUNT, fails unless its
# text matches PATTERN (an extended regular expression), keeps its picture, answers Return. Its
# waits stand for the alert on purpose (alert_expected: see await_line).
answer_alert() {
  local n=$1 what=$2 pattern=$3 text hidden box alert_expected=1
  await_line "window shown QMessageBox " "$n" "$what"
  await_line "alert text: " "$n" "$what: the alert's text"
  text=$(grep -a '^alert text: ' "$app_log" | sed -n "$((n + 1))p")
  text=${text#alert text: }
  note "alert ($what): $text"
  [[ $text =~ $pattern ]] || fail "$what: the alert says \"$text\", not /$pattern/"
  await_line "window painted QMessageBox " "$n" "$what: the alert's first paint"
  # The alert on its own: the root picture shows it black.
  box=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Strovane-AV$' 2>>"$runlog" | tail -n 1 || true)
  steady_what="the alert ($what)" steady_shot "alert-$(printf '%s' "$what" | tr -c 'A-Za-z0-9' '-')" "${box:-root}"
  hidden=$(count_lines "window hidden QMessageBox ")
  xdotool key Return
  await_line "window hidden QMessageBox " "$hidden" "Return closing the alert ($what)"
}

# save_saying WHAT PATTERN: Ctrl+S, which shows an alert matching PATTERN; answered.
save_saying() {
  local what=$1 pattern=$2 alerts
  alerts=$(count_lines "window shown QMessageBox ")
  save_alert_expected=1 save_with_keys || fail "Ctrl+S $what: ${save_why:-no alert}"
  answer_alert "$alerts" "Ctrl+S $what" "$pattern"
}

# ---- sounds read from outside ----

# The sound files of a package, by name, one a line.
sound_files() { find "$1" -maxdepth 1 -name 'mtgaudiochunk0x*.mtga' -printf '%f\n' | sort; }
# Every entry of a folder with its kind, size and content: what a backup must keep.
contents_of() {
  (cd "$1" && find . -printf '%p %y %s %l\n' | sort && find . -type f -exec md5sum {} + | sort -k 2)
}
# rename_with_backup PACKAGE NEW: the package renamed while open (mv) to NEW, a backup of it
# put back at its old name (cp -a), the backup's contents noted.
rename_with_backup() {
  mv "$1" "$2"
  cp -a "$2" "$1"
  contents_of "$1" >"$out/backup-before.txt"
}
# backup_unchanged BACKUP WHAT: the backup holds what rename_with_backup noted, or the road
# fails saying that WHAT changed it.
backup_unchanged() {
  contents_of "$1" | diff "$out/backup-before.txt" - >"$out/backup-changes.txt" ||
    fail "$2 changed the backup at the old name: $(head -n 4 "$out/backup-changes.txt" | tr '\n' ' ')"
}
# document_with_sound PACKAGE LOG SOUND: a new document PACKAGE.ZOK, opened (its log LOG)
# with SOUND imported, saved.
document_with_sound() {
  local package=$1 log=$2 sound=$3 name
  name=$(basename "$package")
  make_document "$package" "$((show_seconds * 3))"
  start_app "$log" "^$name[*]?$" "$package.ZOK" "$sound"
  await_line "importing $sound" 0 "the import of $sound"
  save_or_fail "the document $name"
}
be32() { od -An -tu4 --endian=big -j "$2" -N4 "$1" | tr -d ' '; }
# mtga_to_wav MTGA WAV: a package's sound file (a 28-byte header: "MTGA", version, rate,
# channels, sample format, 64-bit frame count; big-endian float frames after it) as WAVE.
mtga_to_wav() {
  local file=$1 wav=$2
  [ "$(head -c 4 "$file")" = MTGA ] || fail "$file does not begin with MTGA"
  [ "$(be32 "$file" 16)" = 1 ] || fail "$file has the sample format $(be32 "$file" 16), not float"
  tail -c +29 "$file" | sox -t raw -e floating-point -b 32 -B -r "$(be32 "$file" 8)" -c "$(be32 "$file" 12)" - \
    -e floating-point -b 32 "$wav" 2>>"$runlog" || fail "sox could not read $file"
}
# The largest difference between two sounds of the same rate and channels.
difference() { sox -m -v 1 "$1" -v -1 "$2" -t wav -e floating-point -b 32 - 2>>"$runlog" | sox - -n stat 2>&1 |
  awk -F ':' '$1 == "Maximum amplitude" {a = $2} $1 == "Minimum amplitude" {b = -$2} END {if (b > a) a = b; printf "%.6f\n", a}'; }

# new_sound_is PACKAGE BEFORE EXPECTED WHAT: PACKAGE holds one sound file more than the list
# BEFORE (a file of names), and it is the sound EXPECTED (a WAVE file), frame for frame.
new_sound_is() {
  local package=$1 before=$2 wanted=$3 what=$4 names d
  names=$(sound_files "$package" | comm -13 "$before" -)
  [ -n "$names" ] || fail "$what: no new sound file in $package"
  [ "$(echo "$names" | wc -l)" -eq 1 ] || fail "$what: more than one new sound file in $package: $(echo "$names" | tr '\n' ' ')"
  mtga_to_wav "$package/$names" "$expected/got.wav"
  [ "$(soxi -s "$expected/got.wav")" = "$(soxi -s "$wanted")" ] ||
    fail "$what: $names holds $(soxi -s "$expected/got.wav") frames, not $(soxi -s "$wanted")"
  d=$(difference "$expected/got.wav" "$wanted")
  awk -v d="$d" 'BEGIN { exit !(d < 0.00001) }' || fail "$what: $names differs from what it should be by up to $d"
}

# Two seconds at 48 kHz: a sine on each channel, of other pitches, so that reversing and
# inverting each show in every sample.
source=$documents/source.wav
sox -n -r 48000 -c 2 -b 32 -e floating-point "$source" synth 2 sine 440 sine 1000 remix 1v0.25 2v0.125 dcshift 0.05 ||
  fail "sox could not write the source sound"
sox "$source" "$expected/reversed.wav" reverse
sox "$source" "$expected/reversed-inverted.wav" reverse vol -1
sox "$source" "$expected/inverted.wav" vol -1

# ---- renamed while open, a backup at the old name; a destructive edit, saved ----

package=$documents/Song
renamed=$documents/Song-renamed
log=$out/renamed.log
document_with_sound "$package" "$log" "$source"
expect_held "the sound imported" "*audio clip 1 |*"

rename_with_backup "$package.ZOK" "$renamed.ZOK"
sound_files "$renamed.ZOK" >"$out/sounds.txt"
process audio.reverse Reverse
save_saying "after the rename" "saved under its package's new name.*now \"$renamed.ZOK\""
await_line "document saved $renamed.ZOK" 0 "the save into the renamed package"
new_sound_is "$renamed.ZOK" "$out/sounds.txt" "$expected/reversed.wav" "Reverse after the rename"
backup_unchanged "$package.ZOK" "the edit or the save"
quit_app "$log"
echo "road packages: after a rename with a backup at the old name, Reverse and Ctrl+S write into the renamed package: passed"

# ---- reopened; File > Revert after another such rename ----

log=$out/reverted.log
start_app "$log" "^Song-renamed[*]?$" "$renamed.ZOK"
[ -z "$(alerts_shown)" ] || fail "the renamed package asked at its open: $(last_line "alert text: ")"
expect_held "the renamed package reopened" "*audio clip 1 |*"
# The sound the reopened document plays, inverted: the reversed source.
sound_files "$renamed.ZOK" >"$out/sounds.txt"
process audio.invertPhase "Invert Phase"
save_or_fail "the reopened document"
new_sound_is "$renamed.ZOK" "$out/sounds.txt" "$expected/reversed-inverted.wav" "the reopened package's sound, inverted"
echo "road packages: the renamed package reopened plays the reversed sound: passed"

# Renamed again, its backup at the old name, edited (the edit Revert throws away).
again=$documents/Song-again
rename_with_backup "$renamed.ZOK" "$again.ZOK"
contents_of "$package.ZOK" >"$out/first-backup-before.txt"
process audio.swapChannels "Swap Channels"
alerts=$(count_lines "window shown QMessageBox ")
painted=$(painted_count "^(Song|Song-renamed|Song-again)[*]?$")
edited=$window
pick f menu.file "Revert"
answer_alert "$alerts" "File > Revert" "[Rr]evert"
# The document's window goes and the reverted one's comes: named after the package read.
await_painted "^(Song|Song-renamed|Song-again)[*]?$" "$painted" "the window of the reverted document"
# The sounds of this session (the Swap Channels' thrown away, the one before the saved Invert
# Phase that only the undo held) are no lost session's: nothing is told of them, nothing set
# aside, and the package keeps only what the saved document plays.
[ "$(count_lines "window shown QMessageBox ")" -eq $((alerts + 1)) ] ||
  fail "File > Revert told of more than the revert: $(last_line "alert text: ")"
[ ! -e "$again.ZOK/Recovered Recordings" ] ||
  fail "File > Revert set aside this session's sound: $(ls "$again.ZOK/Recovered Recordings" | tr '\n' ' ')"
[ "$(sound_files "$again.ZOK" | wc -l)" = 1 ] ||
  fail "after File > Revert the package holds more sounds than the saved document plays: $(sound_files "$again.ZOK" | tr '\n' ' ')"
shown=$(grep -aE '^window painted .*"(Song|Song-renamed|Song-again)[*]?"$' "$app_log" | tail -n 1)
[[ $shown =~ \"Song-again[*]?\"$ ]] || fail "after File > Revert the window holds another package: $shown"
await_gone "$show_seconds" "^Song-again[*]$" || fail "the edited document's window stays after File > Revert"
await_window window "$show_seconds" "^Song-again$" "the reverted document's window"
[ "$window" != "$edited" ] || fail "File > Revert kept the edited document's window"
expect_held "the reverted document" "*audio clip 1 |*"
sound_files "$again.ZOK" >"$out/sounds.txt"
# The edit after the revert goes into the package the window holds: the saved sound there,
# inverted once more, is the reversed source inverted twice.
process audio.invertPhase "Invert Phase"
save_or_fail "the reverted document"
await_line "document saved $again.ZOK" 0 "the save of the reverted document into Song-again"
new_sound_is "$again.ZOK" "$out/sounds.txt" "$expected/reversed.wav" "the edit after Revert"
backup_unchanged "$renamed.ZOK" "the document after File > Revert"
contents_of "$package.ZOK" | diff "$out/first-backup-before.txt" - >/dev/null || fail "the first backup changed"
echo "road packages: File > Revert after a rename reads the renamed package and edits it, never the backup: passed"

# ---- moved to another file system while open; Ctrl+S; Save To ----

# An edit not saved: reversed once more, the document plays the source.
process audio.reverse Reverse
shm=$(mktemp -d /dev/shm/strovane-road-XXXXXX)
[ "$(stat -c %d "$shm")" != "$(stat -c %d "$documents")" ] || fail "$shm is on the same file system as $documents"
cp -a "$again.ZOK" "$shm/"
rm -rf "$again.ZOK"
# The save is refused before it begins: one Ctrl+S, its alert answered.
alerts=$(count_lines "window shown QMessageBox ")
refused=$(count_lines "document not saved ")
focus_document
xdotool key --clearmodifiers ctrl+s
answer_alert "$alerts" "Ctrl+S once the package is gone" "could not be saved.*Use Save To"
await_line "document not saved " "$refused" "the refused save"
rescued=$documents/Rescued
alerts=$(count_lines "window shown QMessageBox ")
# An alert on the way (a copy refused, or made without some of the document's files) fails
# the road with its text.
save_to "$rescued"
! ls -A "$documents" | grep -q '^\.Rescued' || fail "Save To left its build beside $rescued.ZOK"
[ "$(count_lines "window shown QMessageBox ")" -eq "$alerts" ] || fail "Save To showed an alert: $(last_line "alert text: ")"
# The document stays edited (its package is gone): it is ended here, the copy opened next.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
rm -rf "$shm"

# The copy is the document as it stands, without its undo: of the sounds, only the one it
# plays (the source), not the one from before the unsaved Reverse that the undo held.
[ "$(sound_files "$rescued.ZOK" | wc -l)" = 1 ] ||
  fail "the copy holds sounds it does not play: $(sound_files "$rescued.ZOK" | tr '\n' ' ')"
: >"$out/no-sounds.txt"
new_sound_is "$rescued.ZOK" "$out/no-sounds.txt" "$source" "the copy's one sound"
# Its open finds nothing to set aside and tells nothing; an alert fails the wait at once.
log=$out/rescued.log
wait_alerts=0 start_app "$log" "^Rescued[*]?$" "$rescued.ZOK"
[ -z "$(alerts_shown)" ] || fail "the copy told something at its open: $(last_line "alert text: ")"
[ ! -e "$rescued.ZOK/Recovered Recordings" ] ||
  fail "the copy's open set aside: $(ls "$rescued.ZOK/Recovered Recordings" | tr '\n' ' ')"
expect_held "the copy opened" "*audio clip 1 |*"
sound_files "$rescued.ZOK" >"$out/sounds.txt"
process audio.invertPhase "Invert Phase"
save_or_fail "the copy"
new_sound_is "$rescued.ZOK" "$out/sounds.txt" "$expected/inverted.wav" "the copy's sound (the unsaved Reverse kept), inverted"
quit_app "$log"
echo "road packages: moved to another file system while open, Save To makes a copy that plays the unsaved edit: passed"

# ---- renamed while open, a backup at the old name; File > Make Project Self-Contained ----

voice=$documents/voice.wav
sox -n -r 48000 -c 2 -b 16 "$voice" synth 1 sine 550 gain -3 2>>"$runlog" || fail "sox could not write $voice"
linked=$documents/Voice
linkedRenamed=$documents/Voice-renamed
log=$out/voice.log
document_with_sound "$linked" "$log" "$voice"
[ -L "$linked.ZOK/voice.wav" ] || fail "the sound imported in place is not played through a link in the package"
rename_with_backup "$linked.ZOK" "$linkedRenamed.ZOK"
alerts=$(count_lines "window shown QMessageBox ")
pick f menu.file "Make Project Self-Contained"
answer_alert "$alerts" "Make Project Self-Contained after the rename" \
  "saved under its package's new name.*now \"$linkedRenamed.ZOK\""
[ -f "$linkedRenamed.ZOK/voice.wav" ] && [ ! -L "$linkedRenamed.ZOK/voice.wav" ] ||
  fail "Make Project Self-Contained left the sound of the renamed package a link"
cmp -s "$linkedRenamed.ZOK/voice.wav" "$voice" || fail "the renamed package's copy of the sound differs from the original"
backup_unchanged "$linked.ZOK" "Make Project Self-Contained"
quit_app "$log"
# With the original moved away, the renamed package opens on its own copy; an alert fails.
mv "$voice" "$documents/voice-away.wav"
log=$out/voice-again.log
start_app "$log" "^Voice-renamed[*]?$" "$linkedRenamed.ZOK"
[ -z "$(alerts_shown)" ] || fail "the renamed package asked at its open: $(last_line "alert text: ")"
expect_held "the renamed package reopened" "*audio clip 1 |*"
quit_app "$log"
echo "road packages: Make Project Self-Contained after a rename with a backup at the old name copies into the renamed package: passed"

note "the road took $((SECONDS - started)) s"
echo "road packages: passed in $((SECONDS - started)) s"
