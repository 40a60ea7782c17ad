#!/usr/bin/env bash
# A road through a document of many audio clips (100,000 by default) in the real application
# under Xvfb: opened, Select All, Delete, Undo, Redo and Undo again from the keyboard, each step read
# back from the application (what it holds after a probe key), the window's picture taken
# after each, and the application's processor time and resident memory noted per step. The
# application must still run after each step and quit cleanly.
#   tests/e2e/roads/manyclips.sh [BUILD_DIR] [COUNT] [PER_ROW]
# default build/release, 100000 clips in rows of 100 (1,000 clips sound at once); rows of
# 10,000 leave 10.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tests/e2e/lib.sh
build=${1:-build/release}
count=${2:-100000}
per_row=${3:-100}
e2e_begin road-manyclips "$build" 831 859

maker=$build/tests/e2e/tools/e2e-manyclips
[ -x "$maker" ] || fail "no $maker"
package=$work/Many
"$maker" "$package" "$count" "$per_row" >>"$runlog" 2>&1 || fail "the package of $count clips could not be made"

# The application's processor seconds and resident and peak memory in MiB, for the run log.
usage() {
  local ticks rss hwm
  ticks=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
  rss=$(awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$app_pid/status")
  hwm=$(awk '/^VmHWM/ { print int($2 / 1024) }' "/proc/$app_pid/status")
  echo "$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }') s, $rss MiB resident, $hwm MiB at most"
}

# step NAME: notes the step's processor time and memory, and takes the window's picture.
last_cpu=0
step() {
  local now cpu
  now=$(usage)
  cpu=${now%% s,*}
  note "$1: $(awk -v a="$cpu" -v b="$last_cpu" 'BEGIN { printf "%.2f", a - b }') s of processor time; $now"
  last_cpu=$cpu
  screenshot "$1" "$window"
}

# expect_held STEP TEXT: what the application holds after the step contains TEXT.
expect_held() {
  case "$held" in
    *"$2"*) ;;
    *) fail "$1: the application holds \"$held\", not \"$2\"" ;;
  esac
}

log=$out/manyclips.log
# Each step of so large a document takes seconds of work: a minute at least before a stall.
show_seconds=$((show_seconds > 60 ? show_seconds : 60))
STROVANE_LOG_MENUS=1 start_app "$log" "^Many\*?$" "$package.ZOK"
read_held
note "opened: $held"
expect_held "opened" "audio clip $count | selection: none"
step opened

xdotool windowfocus --sync "$window" 2>>"$runlog" || true
xdotool key --clearmodifiers ctrl+a
read_held
note "selected: $held"
expect_held "selected" "selection: objects audio clip $count"
step selected

xdotool key --clearmodifiers Delete
read_held
note "deleted: $held"
expect_held "deleted" "[x]Undo Delete || [ ]Can't Redo || nothing | selection: none"
step deleted

xdotool key --clearmodifiers ctrl+z
await_line "Undo " 0 "the Delete undone"
read_held
note "undone: $held"
expect_held "undone" "[x]Redo Delete || audio clip $count | selection: objects audio clip $count"
step undone

xdotool key --clearmodifiers ctrl+shift+z
read_held
note "redone: $held"
expect_held "redone" "|| nothing | selection: none"
step redone

# Undone again, the document is as it was saved: quitting asks nothing.
xdotool key --clearmodifiers ctrl+z
await_line "Undo " 1 "the Delete undone again"
read_held
note "undone again: $held"
expect_held "undone again" "[x]Redo Delete || audio clip $count"
step undone-again

quit_app "$log"
note "quit: $(grep -c . "$log") lines in the log"
echo "road-manyclips: passed"
