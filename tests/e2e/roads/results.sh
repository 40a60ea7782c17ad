#!/usr/bin/env bash
# What the application makes, judged from outside: the sound of each effect of Audio > Effect
# exported through File > Export Raw Audio... and read here (no NaN or infinity, its length,
# its level, the spectrum moved where the effect must move it, a bypassed processor its
# input); Edit > Change to Silence on a slice and Edit > Insert Silence... on a point,
# exported and read against the source; Edit > Render Clip of a processor, the clip it makes
# exported and read against the processor's own export.
#   tests/e2e/roads/results.sh [BUILD_DIR]
#   RESULTS_ROADS="effects silence"     the roads to take (default: all, in that order)
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
e2e_begin road-results "${1:-build/release}" 621 640
export WAIT_CAP_FACTOR=${WAIT_CAP_FACTOR:-4} WAIT_CAP_MIN=${WAIT_CAP_MIN:-60}
# The application logs its menus, the actions chosen and the focus: the roads follow it.
export STROVANE_LOG_MENUS=1
roads=${RESULTS_ROADS:-effects silence}
wait_seconds=$((show_seconds * 3))
mkdir -p "$work/documents" "$work/exports"

# ---- sounds read from outside ----

# sound_checks SOURCE TABLE FILE...: reads each FILE (AIFF or AIFC, integer or float samples)
# and the SOURCE, and runs the checks of TABLE on them: a line "NAME<TAB>CHECK; CHECK; ..." for
# each file whose name (without its extension) is NAME. A check is a Python expression over
# the measures below, of the file (plain names) and of the source (src.NAME); each that does
# not hold is printed with the values it read. A line "NAME<TAB>from PATH" makes the AIFF file
# PATH the source of that file. Every file is checked for NaN and infinity first, and a name of
# the table that no file has is printed too. Prints nothing when all hold.
#   frames, channels          the file's length and channels
#   peak(a, b)                the largest absolute sample from a to b seconds (all by default)
#   rms(a, b)                 the RMS of all channels from a to b seconds
#   tone(f, a, b, ch)         the amplitude of the frequency f from a to b seconds (the mean
#                             of the channels, or of channel ch from 0 alone; Goertzel over
#                             whole periods)
#   sidetone(f, a, b)         the amplitude of the frequency f in left minus right
#   onset(t, level)           the first time from t on where a sample passes level (None)
#   lag(level)                the frames from the source's onset to this sound's (at level,
#                             0.01 by default): the delay an effect puts on the whole sound
#   swing(a, b)               the largest over the smallest RMS of 20 ms windows from a to b
#   diff(a, b)                the largest absolute difference from the source
#   side(a, b)                the RMS of left minus right from a to b seconds
#   db(x, y)                  20 log10 of x / y
sound_checks() {
  python3 - "$@" <<'PY'
import math, struct, sys

def read_aiff(path):
    data = open(path, 'rb').read()
    if data[0:4] != b'FORM' or data[8:12] not in (b'AIFF', b'AIFC'):
        raise SystemExit(f'{path}: not an AIFF file')
    at, channels, frames, bits, kind, samples = 12, 0, 0, 0, b'NONE', None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack('>I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b'COMM':
            channels, frames, bits = struct.unpack('>hIh', body[0:8])
            if len(body) >= 22:
                kind = body[18:22]
        elif cid == b'SSND':
            offset = struct.unpack('>I', body[0:4])[0]
            samples = body[8 + offset:]
        at += 8 + size + (size & 1)
    if samples is None:
        raise SystemExit(f'{path}: no sound data')
    count = frames * channels
    if kind in (b'fl32', b'FL32'):
        values = list(struct.unpack(f'>{count}f', samples[:4 * count]))
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f'>{count}h', samples[:2 * count])]
    elif bits == 24:
        values = [int.from_bytes(samples[3 * i:3 * i + 3], 'big', signed=True) / 8388608.0 for i in range(count)]
    else:
        raise SystemExit(f'{path}: {bits}-bit samples of kind {kind!r} are not read here')
    return channels, frames, [values[c::channels] for c in range(channels)]

RATE = 48000

# The amplitude of the frequency f in the samples, over their whole periods of f.
def goertzel(samples, f):
    period = RATE / f
    n = int(int(len(samples) / period) * period)
    if n <= 0:
        return 0.0
    w = 2 * math.pi * f / RATE
    re = sum(v * math.cos(w * k) for k, v in enumerate(samples[:n]))
    im = sum(v * math.sin(w * k) for k, v in enumerate(samples[:n]))
    return 2 * math.hypot(re, im) / n

class Sound:
    def __init__(self, path, source=None):
        self.channels, self.frames, self.data = read_aiff(path)
        self.source = source
    def span(self, a, b):
        a = 0 if a is None else a
        b = self.frames / RATE if b is None else b
        return max(0, int(round(a * RATE))), min(self.frames, int(round(b * RATE)))
    def nonfinite(self):
        return sum(1 for ch in self.data for v in ch if not math.isfinite(v))
    def peak(self, a=None, b=None):
        i, j = self.span(a, b)
        return max((abs(v) for ch in self.data for v in ch[i:j]), default=0.0)
    def rms(self, a=None, b=None):
        i, j = self.span(a, b)
        n = (j - i) * self.channels
        return math.sqrt(sum(v * v for ch in self.data for v in ch[i:j]) / n) if n > 0 else 0.0
    def tone(self, f, a=0.1, b=1.4, ch=None):
        i, j = self.span(a, b)
        channels = self.data if ch is None else [self.data[ch]]
        return sum(goertzel(c[i:j], f) for c in channels) / len(channels)
    def sidetone(self, f, a=0.1, b=1.4):
        i, j = self.span(a, b)
        if self.channels < 2:
            return 0.0
        return goertzel([x - y for x, y in zip(self.data[0][i:j], self.data[1][i:j])], f)
    def onset(self, t, level=0.01):
        i, _ = self.span(t, None)
        for k in range(i, self.frames):
            if any(abs(ch[k]) > level for ch in self.data):
                return k / RATE
        return None
    def lag(self, level=0.01):
        mine, theirs = self.onset(0, level), self.source.onset(0, level)
        return None if mine is None or theirs is None else int(round((mine - theirs) * RATE))
    def swing(self, a=0.1, b=1.4):
        i, j = self.span(a, b)
        window = int(0.02 * RATE)
        values = []
        for k in range(i, j - window + 1, window):
            values.append(math.sqrt(sum(v * v for ch in self.data for v in ch[k:k + window]) / (window * self.channels)))
        return max(values) / max(min(values), 1e-9)
    def diff(self, a=None, b=None):
        i, j = self.span(a, b)
        s = self.source
        return max((abs(x - y) for c in range(self.channels) for x, y in zip(self.data[c][i:j], s.data[c % s.channels][i:j])), default=0.0)
    def side(self, a=0.1, b=1.4):
        i, j = self.span(a, b)
        if self.channels < 2:
            return 0.0
        return math.sqrt(sum((x - y) ** 2 for x, y in zip(self.data[0][i:j], self.data[1][i:j])) / max(j - i, 1))

def db(x, y):
    return 20 * math.log10(max(x, 1e-12) / max(y, 1e-12))

source_path, table_path, files = sys.argv[1], sys.argv[2], sys.argv[3:]
sources = {source_path: Sound(source_path)}
table, source_of = {}, {}
for line in open(table_path):
    line = line.rstrip('\n')
    if not line or line.startswith('#'):
        continue
    name, _, checks = line.partition('\t')
    if checks.startswith('from '):
        source_of[name] = checks[5:]
        continue
    table.setdefault(name, []).extend(c.strip() for c in checks.split(';') if c.strip())
import os
names = {os.path.splitext(os.path.basename(path))[0] for path in files}
for name in sorted((set(table) | set(source_of)) - names):
    print(f'{name}: no exported file has this name, so its checks were not made')
for path in files:
    name = os.path.splitext(os.path.basename(path))[0]
    source = source_of.get(name, source_path)
    if source not in sources:
        sources[source] = Sound(source)
    src = sources[source]
    sound = Sound(path, src)
    bad = sound.nonfinite()
    if bad:
        print(f'{name}: {bad} samples are NaN or infinite')
        continue
    scope = {k: getattr(sound, k) for k in ('peak', 'rms', 'tone', 'sidetone', 'onset', 'lag', 'swing', 'diff', 'side')}
    scope.update(frames=sound.frames, channels=sound.channels, src=src, db=db, abs=abs, None_=None)
    for check in table.get(name, []):
        try:
            held = eval(check, {}, scope)
        except Exception as e:  # a measure that cannot be taken is a failure of its own
            print(f'{name}: {check}: {e}')
            continue
        if not held:
            # The values the check read, for the person reading the failure.
            import re
            parts = []
            for call in re.findall(r'(?:src\.)?[a-z]+\([^()]*\)|frames|channels', check):
                try:
                    value = eval(call, {}, scope)
                    parts.append(f'{call} = {value:.4g}' if isinstance(value, float) else f'{call} = {value}')
                except Exception:
                    pass
            print(f'{name}: {check} does not hold ({", ".join(parts)})')
PY
}

# ---- the application, from the keyboard ----

# find_object NAME [KIND]: Edit > Find... (Ctrl+F) with NAME typed and Return selects the
# first object whose name holds NAME; the state after a probe key shows one object selected
# (of KIND, "audio clip" by default).
find_object() {
  local finder sent=0
  await_until "$wait_seconds" "Ctrl+F showed no Find dialog" find_dialog_shown
  xdotool windowfocus --sync "$finder" key --clearmodifiers ctrl+a 2>>"$runlog" || xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$1"
  xdotool key Return
  await_gone "$wait_seconds" "^Find$" || fail "Return did not close the Find dialog for $1"
  read_held
  [[ $held == *"| selection: objects ${2:-audio clip} 1" ]] || fail "Find selected no one ${2:-audio clip} named $1: $held"
}

# find_dialog_shown: whether the Find dialog shows (its id in find_object's $finder); Ctrl+F
# pressed in the document window at first and every three seconds after, the window given the
# keyboard anew: with no window manager, a key sent as a progress window goes reaches no
# window.
find_dialog_shown() {
  window_named finder "^Find$" && return 0
  if [ $((${EPOCHREALTIME/./} - sent)) -ge 3000000 ]; then
    [ "$sent" -eq 0 ] || { note "Ctrl+F showed no Find dialog: pressed again"; refocus_window "$window"; }
    xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+f 2>>"$runlog" || xdotool key --clearmodifiers ctrl+f
    sent=${EPOCHREALTIME/./}
  fi
  return 1
}

# tab_to WINDOW NAME: Tab in WINDOW until the focus log names the control NAME.
tab_to() {
  local name=$2 i
  for i in $(seq 1 40); do
    grep "^focus " "$app_log" | tail -n 1 | grep -qF "\"$name\"" && return 0
    xdotool key Tab
    sleep 0.1
  done
  fail "40 Tab presses did not reach \"$name\": $(grep "^focus " "$app_log" | tail -n 1)"
}

# export_selection FOLDER NAME FORMAT [FILES]: File > Export Raw Audio... of the selection
# into FOLDER/NAME, with the FORMAT-th item of the panel's format list (0 AIFF 8 bit, 1 AIFF
# 16 bit, 2 AIFF 24 bit, 3 AIFF 32 bit float, ...). With many objects selected the panel
# offers a file for each: FILES "multiple" ticks "Use original names" (each file takes its
# object's name), "single" chooses one file of them all. Waits until the export's progress window has gone.
export_selection() {
  local folder=$1 name=$2 format=$3 multiple=${4:-} panel n
  mkdir -p "$folder"
  n=$(count_lines "action file.exportRawAudio returned")
  pick f menu.file "Export Raw Audio..."
  await_window panel "$wait_seconds" "^Export Raw Audio\$" "File > Export Raw Audio... showed no panel"
  xdotool windowfocus --sync "$panel" 2>>"$runlog" || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$folder/$name"
  tab_to "$panel" fFileFormatPopup
  xdotool key Home
  downs $((format + 1))
  case $multiple in
    multiple)
      tab_to "$panel" fUseOriginalNamesCheckBox
      xdotool key space ;;
    single)
      # The panel offers a file for each object of a selection of many: Up in the checked
      # "Multiple Files" checks "Single File".
      tab_to "$panel" fMultipleFilesRadioButton
      xdotool key Up ;;
  esac
  screenshot "export-$name" "$panel"
  xdotool key Return
  await_gone "$wait_seconds" "^Export Raw Audio\$" || fail "Return did not close the export panel for $name"
  await_line "action file.exportRawAudio returned" "$n" "the export of $name"
  ! grep -qF "Exception raised" "$app_log" || fail "the export of $name failed: $(grep -m 1 -F "Exception raised" "$app_log")"
}

# ---- road: the sound of every effect ----
# One known sound (1.5 s of 100 Hz and 5 kHz at 0.45 each, then 1.5 s of silence) imported
# once for each effect of Audio > Effect, each copy put in a processor of its effect, and one
# more in a LowPass processor bypassed in its editor; all the processors selected and
# exported at once as 32-bit float AIFF files named after them, each read against the source.
# The effects whose first preset leaves that sound as it is take a sound of their own, which
# they must change (low_effects).

# The effects that take the second source: 100 Hz and 5 kHz at 0.35 on both channels, more
# 5 kHz on the left (0.35) than on the right (0.2) and 5 Hz on the left alone (0.25). HighPass
# starts at 20 Hz, MoreStereo at "Extra Width": a side of 100 % above 20 Hz, none below.
low_effects="HighPass MoreStereo"


# close_editor: Escape in the effect's editor closes it.
close_editor() {
  xdotool windowfocus --sync "$editor" 2>>"$runlog" || true
  xdotool key --clearmodifiers Escape
  await_gone "$wait_seconds" "^Parameters of " || fail "Escape in the effect's editor did not close it"
}

# make_processor CLIP TITLE: the object CLIP found and put in a processor of the effect TITLE;
# its editor, if it opened one, left open in $editor (empty when none).
make_processor() {
  local clip=$1 title=$2 n editors
  find_object "$clip"
  n=$(count_lines "Create AudioProcessor")
  editors=$(count_lines '"Parameters of ')
  pick a menu.audio "Effect" menu.processors "$title"
  await_line "Create AudioProcessor" "$n" "Audio > Effect > $title around $clip"
  editor=
  if [ "$(count_lines '"Parameters of ')" -gt "$editors" ]; then
    await_window editor "$wait_seconds" "^Parameters of " "the editor of $title"
  fi
}

# What each effect's sound must be: "NAME<TAB>CHECK; CHECK; ..." (see sound_checks), NAME the
# exported file's (the processor's name; the LowPass of the effects is the second one made).
# A processor starts with its effect's first factory preset. Every effect: as long as the
# source, sound where the source sounds, no sample past 4. The source's silence holds the
# dither of its 16-bit samples (values of one step): an effect that is silent for silence
# keeps it below 0.0001. An effect with a look-ahead delays the whole sound by the latency it
# reports, no more and no less.
effect_expectations() {
  local title
  for title in Bypassed $(ls "$work/exports/effects" | sed 's/\.[^.]*$//' | tr ' ' '@'); do
    printf '%s\tframes == src.frames; rms(0.1, 1.4) > 0.005; peak() < 4\n' "${title//@/ }"
  done
  for title in $low_effects; do printf '%s 1\tfrom %s\n' "$title" "$work/low.aiff"; done
  cat <<'TABLE'
Bypassed	diff() < 0.0001
LowPass 2	tone(5000) < 0.25 * src.tone(5000); tone(100) > 0.9 * src.tone(100)
HighPass 1	tone(5) < 0.15 * src.tone(5); tone(5000) > 0.95 * src.tone(5000); tone(100) > 0.95 * src.tone(100)
MoreStereo 1	sidetone(5) < 0.15 * src.sidetone(5); abs(db(tone(5000, ch=0), src.tone(5000, ch=0))) < 0.3; abs(db(tone(5000, ch=1), src.tone(5000, ch=1))) < 0.3; abs(db(tone(100), src.tone(100))) < 0.3
BandPass 1	tone(100) < 0.2 * src.tone(100); tone(5000) < 0.2 * src.tone(5000)
HighShelf 1	tone(5000) < 0.7 * src.tone(5000); abs(db(tone(100), src.tone(100))) < 0.5
LowShelf 1	tone(100) < 0.8 * src.tone(100); abs(db(tone(5000), src.tone(5000))) < 0.5
Single Delay 1	peak(1.5, 1.61) > 0.1; peak(1.63, 3) < 0.001
Echo 1	rms(1.55, 1.95) > 0.05; rms(2.5, 3) < rms(1.55, 1.95)
Multi Delay 1	rms(1.55, 1.95) > 0.05
EchoTranz 1	rms(1.55, 1.95) > 0.05
GranuDelay 1	rms(1.55, 1.95) > 0.05
Makka Delay 1	rms(1.55, 1.95) > 0.003
Hall Reverb 1	rms(1.55, 1.95) > 0.005; rms(2.5, 3) < rms(1.55, 1.95)
ZarpVerb 1	rms(1.55, 1.95) > 0.005; rms(2.5, 3) < rms(1.55, 1.95)
Tremolo 1	swing() > 1.5
Flanger 1	swing() > 1.5
AutoPan 1	side() > 0.1
QuasiStereo 1	side() > 0.1
MSMatrix 1	side() > 0.1
Stereo Dynamics 1	side() > 0.1
Limiter 1	peak(0.3, 1.4) < 0.75 * src.peak(); lag() == 64
Compressor 1	peak(0.3, 1.4) < 0.75 * src.peak()
Noise Gate 1	abs(db(rms(0.1, 1.4), src.rms(0.1, 1.4))) < 0.1; peak(1.6, 3) < 0.0001; lag() == 64
Noise Generator 1	rms(1.6, 3) > 0.001; abs(db(rms(0.1, 1.4), src.rms(0.1, 1.4))) < 0.5
Formant Pitch Shifter 1	tone(100) < 0.1 * src.tone(100)
Frequency Shifter 1	tone(100) < 0.1 * src.tone(100); tone(5000) < 0.1 * src.tone(5000)
Vibrato 1	tone(5000) < 0.5 * src.tone(5000)
Ring Modulator 1	tone(100) < 0.75 * src.tone(100)
Tube-Tape Saturation 1	tone(200) + tone(300) > 0.01
Sonic Decimator 1	diff() > 0.05; peak(1.6, 3) < 0.0001
Phaser 1	diff() > 0.05
MultiPhaser 1	diff() > 0.05
ZarpPhaser 1	diff() > 0.05
Chorus 1	diff() > 0.05
Double Chorus 1	diff() > 0.05
Zeptor 1.6 1	diff() > 0.05
Zeptor Pro 1	diff() > 0.05
Harmonic Exciter 1	diff() > 0.05; peak(1.6, 3) < 0.001; lag() == 512
Bass Maximizer 1	diff() > 0.05
Inharmoniques 1	diff() > 0.05
Dispersion 1	diff() > 0.05
Doppler 1	diff() > 0.05
Spectral Distortion 1	diff() > 0.05
BandReject 1	diff() > 0.05
Parametric EQ 1	diff() > 0.05
TABLE
}

road_effects() {
  local package=$work/documents/Effects log count i title clip sounds=() start=$SECONDS files bad painted n
  make_document "$package" "$wait_seconds" read_effects
  count=$(wc -l <"$out/effects.txt")
  [ "$count" -gt 0 ] || fail "Audio > Effect offers no effect: $(last_line "menu menu.processors: ")"
  sox -n -r 48000 -c 2 -b 16 "$work/documents/tones.wav" synth 1.5 sine 100 sine 5000 \
    remix 1v0.45,2v0.45 1v0.45,2v0.45 pad 0 1.5 2>>"$runlog" || fail "sox could not write the source sound"
  sox "$work/documents/tones.wav" "$work/source.aiff" 2>>"$runlog"
  sox -n -r 48000 -c 2 -b 16 "$work/documents/low.wav" synth 1.5 sine 100 sine 5000 sine 5 \
    remix 1v0.35,2v0.35,3v0.25 1v0.35,2v0.2 pad 0 1.5 2>>"$runlog" || fail "sox could not write the second source sound"
  sox "$work/documents/low.wav" "$work/low.aiff" 2>>"$runlog"
  # A copy of the sound for each effect, and one for the bypassed processor, named so that
  # Find tells them apart.
  for ((i = 0; i <= count; i++)); do
    clip=$(printf 'fx%02d' "$i")
    title=$( ((i == 0)) || sed -n "${i}p" "$out/effects.txt" | cut -f 2)
    if [[ " $low_effects " == *" $title "* ]]; then
      cp "$work/documents/low.wav" "$work/documents/$clip.wav"
    else
      cp "$work/documents/tones.wav" "$work/documents/$clip.wav"
    fi
    sounds+=("$work/documents/$clip.wav")
  done
  log=$out/effects.log
  open_document "$log" Effects "$package.ZOK" "${sounds[@]}"

  # The bypassed one first: a LowPass, renamed "Bypassed" (Ctrl+R), its editor opened by Edit >
  # Show Controls and its "On" button clicked.
  make_processor fx00 LowPass
  [ -z "$editor" ] || close_editor
  find_object LowPass "audio proc"
  xdotool key --clearmodifiers ctrl+r
  await_window dialog "$wait_seconds" "^Rename\$" "Ctrl+R opened no Rename dialog"
  xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 Bypassed
  xdotool key Return
  await_gone "$wait_seconds" "^Rename\$" || fail "Return did not close the Rename dialog"
  painted=$(painted_count "^Parameters of ")
  pick e menu.edit "Show Controls"
  await_window editor "$wait_seconds" "^Parameters of " "Edit > Show Controls opened no editor of the LowPass"
  await_painted "^Parameters of " "$painted" "the editor of the LowPass"
  # The button stands at the editor's top left, 20 to 100 across and 10 to 33 down, whatever
  # the effect's count of parameters; it takes no focus from Tab.
  xdotool mousemove --window "$editor" 60 21 click 1
  steady_shot effects-bypassed "$editor"
  close_editor

  i=0
  while IFS=$'\t' read -r -u 3 _ title; do
    i=$((i + 1))
    note "effect $i: \"$title\""
    make_processor "$(printf 'fx%02d' "$i")" "$title"
    [ -z "$editor" ] || close_editor
  done 3<"$out/effects.txt"
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+a
  read_held
  export_selection "$work/exports/effects" effects 3 multiple
  ls "$work/exports/effects" >"$out/effects-exported.txt"
  # A file for each processor: the effects' and the bypassed one.
  [ "$(wc -l <"$out/effects-exported.txt")" -eq $((count + 1)) ] ||
    fail "the export of the $((count + 1)) processors wrote $(wc -l <"$out/effects-exported.txt") files (in $out/effects-exported.txt)"
  effect_expectations >"$out/effects-expected.txt"
  bad=$(sound_checks "$work/source.aiff" "$out/effects-expected.txt" "$work/exports/effects"/*)
  [ -z "$bad" ] || fail "the effects' sound (the checks in $out/effects-expected.txt): $(echo "$bad" | tr '\n' ';')"
  echo "road results: the sound of each of the $count effects, and of a bypassed processor: passed"

  # Edit > Render Clip of the Flanger: the clip it becomes sounds as the processor exported.
  find_object Flanger "audio proc"
  n=$(count_lines ": Render Clip")
  pick e menu.edit "Render Clip"
  await_line ": Render Clip" "$n" "Edit > Render Clip of the Flanger"
  find_object Flanger "audio clip"
  export_selection "$work/exports/rendered" rendered 3
  files=$(ls "$work/exports/rendered")
  [ "$(echo "$files" | wc -l)" -eq 1 ] || fail "the rendered clip's export wrote \"$files\""
  bad=$(same_sound "$work/exports/rendered/$files" "$work/exports/effects/Flanger 1.aifc")
  [ -z "$bad" ] || fail "the clip Render Clip made of the Flanger does not sound as the processor: $bad"
  echo "road results: Render Clip of a processor makes a clip that sounds as the processor: passed"
  save_or_fail "the document"
  quit_app "$log"
}

# ---- road: Change to Silence on a slice, Insert Silence... at a point ----
# A sound of 10 s (440 Hz at 0.5 on the left, 1 kHz at 0.3 on the right); a slice dragged
# across its clip's body and Edit > Change to Silence; a click further on and Edit > Insert
# Silence... of 250 ms; the whole document exported and read against the source with the
# slice zeroed and 12000 frames of zeros put in at the click, once the document is saved and
# reopened.

# same_sound FILE EXPECTED: prints what differs between two AIFF or WAVE files of 32-bit
# float or 16-bit samples, read with sox as floats: their lengths, and the first frame where
# they differ by more than 0.0001 with the largest difference.
same_sound() {
  sox "$1" -t f32 -e floating-point -b 32 "$work/a.f32" 2>>"$runlog" || { echo "sox cannot read $1"; return; }
  sox "$2" -t f32 -e floating-point -b 32 "$work/b.f32" 2>>"$runlog" || { echo "sox cannot read $2"; return; }
  python3 - "$work/a.f32" "$work/b.f32" "$(soxi -c "$2")" <<'PY2'
import array, sys
a, b = array.array('f'), array.array('f')
a.frombytes(open(sys.argv[1], 'rb').read()); b.frombytes(open(sys.argv[2], 'rb').read())
channels = int(sys.argv[3])
if len(a) != len(b):
    print(f'{len(a) // channels} frames where {len(b) // channels} were due')
first, worst = None, 0.0
for i, (x, y) in enumerate(zip(a, b)):
    d = abs(x - y)
    if d > 0.0001 and first is None:
        first = i // channels
    worst = max(worst, d)
if first is not None:
    print(f'from frame {first} on it differs (by up to {worst:.4f}): there it holds {a[first * channels]:.4f} for {b[first * channels]:.4f}')
PY2
}

road_silence() {
  local package=$work/documents/Silence sound=$work/documents/Silence.wav log height body_y n slice from to at got bad
  make_document "$package" "$wait_seconds"
  sox -n -r 48000 -c 2 -b 16 "$sound" synth 10 sine 440 sine 1000 remix 1v0.5 2v0.3 2>>"$runlog" ||
    fail "sox could not write the source sound"
  log=$out/silence.log
  open_document "$log" Silence "$package.ZOK" "$sound"
  # A drag across the clip's body (below its title band) selects a slice of its time; Ctrl+C
  # logs where it runs.
  height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
  body_y=$(((55 + height - 14) / 2))
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool mousemove --window "$window" 30 "$body_y" mousedown 1
  for x in 50 70 90; do xdotool mousemove --window "$window" "$x" "$body_y"; sleep 0.05; done
  xdotool mouseup 1
  n=$(count_lines ": Copy")
  xdotool key --clearmodifiers ctrl+c
  await_line ": Copy" "$n" "Ctrl+C after the drag across the clip"
  slice=$(grep -oE "USRCMD .* : - Selection \(slice\) from [0-9]+ to [0-9]+ in$" "$log" | tail -n 1) ||
    fail "the drag across the clip selected no slice of time"
  read -r from to <<<"$(echo "$slice" | awk '{print $(NF-3), $(NF-1)}')"
  [ "$from" -gt 0 ] && [ "$to" -gt "$from" ] && [ "$to" -lt 480000 ] || fail "the slice runs from $from to $to, not inside the clip"
  n=$(count_lines ": Silence")
  pick e menu.edit "Change to Silence"
  await_line ": Silence" "$n" "Edit > Change to Silence on the slice"
  screenshot silence-slice "$window"

  # A click further on, on the body, selects a point of the clip's time.
  xdotool mousemove --window "$window" 150 "$body_y" click 1
  read_held
  [[ $held =~ \|\ selection:\ slice\ ([0-9]+)\ to\ ([0-9]+)\ of\ audio\ clip\ 1$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] || fail "the click on the clip's body selected \"${held##*| }\", not a point of it"
  at=${BASH_REMATCH[1]}
  [ "$at" -gt "$to" ] && [ "$at" -lt 480000 ] || fail "the click selected the point $at, not one after the slice in the clip"
  n=$(count_lines ": Insert Silence")
  pick e menu.edit "Insert Silence…"
  await_window dialog "$wait_seconds" "^Insert Silence\$" "Edit > Insert Silence... showed no dialog"
  xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
  sleep 0.3
  # Hours, minutes, seconds, frames, milliseconds: 250 ms.
  xdotool key Tab Tab Tab Tab
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 250
  screenshot silence-insert-dialog "$dialog"
  xdotool key Return
  await_gone "$wait_seconds" "^Insert Silence\$" || fail "Return did not close the Insert Silence dialog"
  await_line ": Insert Silence" "$n" "Insert Silence... of 250 ms"
  save_or_fail "the document"
  quit_app "$log"

  # The saved document, reopened: the clip selected whole and exported.
  log=$out/silence-reopened.log
  open_document "$log" Silence "$package.ZOK"
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+a
  read_held
  [[ $held == *"| selection: "*"audio clip 1" ]] || fail "Ctrl+A in the reopened document selected \"${held##*| }\""
  export_selection "$work/exports/silence" silence 3
  got=$(ls "$work/exports/silence")
  [ "$(echo "$got" | wc -l)" -eq 1 ] || fail "the export of the clip wrote \"$got\""
  # The source with the slice zeroed and 12000 frames of zeros at the point.
  sox -n -r 48000 -c 2 -b 16 "$work/zeros-slice.wav" trim 0 "$((to - from))s" 2>>"$runlog"
  sox -n -r 48000 -c 2 -b 16 "$work/zeros-insert.wav" trim 0 12000s 2>>"$runlog"
  sox "$sound" "$work/part1.wav" trim 0 "${from}s" 2>>"$runlog"
  sox "$sound" "$work/part2.wav" trim "${to}s" "$((at - to))s" 2>>"$runlog"
  sox "$sound" "$work/part3.wav" trim "${at}s" 2>>"$runlog"
  sox "$work/part1.wav" "$work/zeros-slice.wav" "$work/part2.wav" "$work/zeros-insert.wav" "$work/part3.wav" \
    "$work/silence-expected.wav" 2>>"$runlog" || fail "sox could not put the expected sound together"
  bad=$(same_sound "$work/exports/silence/$got" "$work/silence-expected.wav")
  [ -z "$bad" ] || fail "the clip after Change to Silence on $from to $to and Insert Silence of 12000 frames at $at: $bad"
  echo "road results: Change to Silence on a slice and Insert Silence... at a point, saved and reopened: passed"
  quit_app "$log"
}

for road in $roads; do
  case $road in
    effects) road_effects ;;
    silence) road_silence ;;
    *) fail "no road \"$road\"" ;;
  esac
done
echo "road results: passed"
