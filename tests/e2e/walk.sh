#!/usr/bin/env bash
# The walk: the real application under Xvfb, in the states a person reaches (the starting
# point, an empty document, a document holding one object of each kind selected alone, a
# slice of time), and in each every enabled item of every menu chosen from the keyboard
# (the dialogs it opens cancelled with Escape), every key of the key table pressed, and
# every control of every Preferences tab changed and changed back; in the state with a sound
# selected, each item whose window went with Escape is chosen again and its window accepted
# with Return, what it did checked and undone.
#   tests/e2e/walk.sh [BUILD_DIR]       default build/release
# A crash, a sanitizer report, a hang (every thread's stack goes to the log) or an error
# that is not the item's own is a fault: the walk names the state and the item, goes on
# with the next state, and fails at the end. The menus, their items and keys, the key
# commands and the focus are read from the application's log (STROVANE_LOG_MENUS), not
# from a list kept here. SHOW_SECONDS bounds each wait (default 5; slower builds raise it).
# WALK_STATES (names, space-separated) walks only those states (without "start", the first
# state walked finds the menu bar from its document window); WALK_PREFERENCES names the
# states in which the Preferences window is walked (default: start sound); WALK_OKS names the
# states in which the dialogs are accepted too (default: sound; empty: none); WALK_LISTS=all
# chooses every item of the lists made at run time (effects, fonts), not the first two;
# WALK_BUDGET (seconds, default 3600) is a safety: a state that would begin after it is
# not walked, and the walk fails; WALK_JOBS (default a third of the cores, at least one) is
# how many states run side by side. WALK_CHECKS=report lists the behaviours checked for and
# not found (an item's line, a key against its item, a dialog that no longer opens, a state that
# lost what it was made with, a Preferences control without effect, items no state chose) at
# the end instead of failing on them; crashes, hangs, sanitizer reports, errors and alerts fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/e2e/lib.sh

# Displays apart from the end-to-end run's (91 to 400), which runs beside.
# WALK_DISPLAYS (default 401): the first of the hundred display numbers the walk takes, so
# that two walks (of two builds) run side by side.
displays=${WALK_DISPLAYS:-401}
e2e_begin walk "${1:-build/release}" "$displays" $((displays + 7))
export STROVANE_LOG_MENUS=1
walk_start=$SECONDS
# The time the application is given to settle after a key (tenths of a second).
settle=$((show_seconds >= 15 ? 3 : 1))
settle=0.$settle

# Help hands its page to the desktop's opener: a stand-in notes what it was given.
mkdir -p "$work/bin" "$work/media" "$work/documents"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

# ---- the media ----
tone=$work/media/tone.wav
movie=$work/media/movie.mov
movie2=$work/media/movie2.mov
still=$work/media/still.png
sox -n -r 48000 -c 2 -b 16 "$tone" synth 3 sine 440 2>>"$runlog" || fail "sox could not write a tone"
for m in "$movie" "$movie2"; do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=d=3:s=160x120:r=25" -f lavfi -i "sine=frequency=440:duration=3:sample_rate=48000" \
    -c:v mjpeg -c:a pcm_s16le "$m" </dev/null 2>>"$runlog" || fail "ffmpeg could not write $m"
done
ffmpeg -loglevel error -y -f lavfi -i "testsrc=s=320x240" -frames:v 1 "$still" </dev/null 2>>"$runlog" ||
  fail "ffmpeg could not write a still"

# ---- reading the log ----

# nap SECONDS: a sleep without a process (a read that times out on a pipe nobody writes).
exec {nap_fd}<> <(:)
nap() { read -rt "$1" -u "$nap_fd" || true; }


# The last line of the application's log that begins with PREFIX.
last_line() { grep -F -- "$1" "$log" | tail -n 1 || true; }
count_lines() { grep -c -F -- "$1" "$log" || true; }

# await_line PREFIX COUNT WHAT: waits until more than COUNT lines begin with PREFIX; fails
# once the application has made no progress for twice SHOW_SECONDS (see stall_over).
# With a fourth argument (seconds), returns 1 instead of failing when the wait of those
# seconds is over.
await_line() {
  local prefix=$1 count=$2 what=$3 seconds=${4:-$((show_seconds * 2))}
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$seconds"
  while [ "$(count_lines "$prefix")" -le "$count" ]; do
    app_running || fail_ended "while waiting for \"$prefix\" ($what)"
    if stall_over; then
      [ -z "${4:-}" ] || return 1
      record_stacks "no \"$prefix\" ($what)"
      fail "no \"$prefix\" in the log: $what (waited $(seconds_since "$stall_start") s; $stall_why)"
    fi
    nap 0.05
  done
}

# ---- settling on what the application logs ----
. tests/e2e/walk-log.sh

# await_focus WHAT: waits until the focus has moved since the mark (as await_menu).
await_focus() {
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin $((show_seconds * 2))
  while follow_log && [ "$marked_focus" -eq 0 ]; do
    app_running || fail_ended "while waiting for the focus to move ($1)"
    if stall_over; then
      record_stacks "the focus did not move ($1)"
      fail "the focus did not move: $1 (waited $(seconds_since "$stall_start") s; $stall_why)"
    fi
    nap 0.03
  done
}

# await_settled KEYS WHAT: waits until the KEYS (a count) sent since the mark have settled.
# A key the application never saw (no window had the keyboard) is noted after SHOW_SECONDS
# of nothing happening, and the step goes on (status 1); an item that runs and makes no
# progress for twice SHOW_SECONDS is a hang: the stacks are recorded and the walk fails.
await_settled() {
  local keys=$1 what=$2
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  while ! settled "$keys"; do
    app_running || fail_ended "while waiting for $what to settle"
    if stall_over; then
      if [ -n "$await_item" ] && [ "$item_begun" -eq 0 ] && [ "$marked_begun" -le "$marked_returned" ]; then
        note "$state: \"$await_item\" did not begin after $what ($stall_why)"
        return 1
      fi
      if [ "$marked_begun" -le "$marked_returned" ]; then
        note "$state: nothing logged after $what ($stall_why)"
        return 1
      fi
      stall_begin $((show_seconds * 2))
      while ! settled "$keys"; do
        app_running || fail_ended "while waiting for $what to settle"
        if stall_over; then
          record_stacks "$what did not return"
          fail "$what: \"$marked_item\" began and did not return (waited $(seconds_since "$stall_start") s; $stall_why)"
        fi
        nap 0.03
      done
      break
    fi
    nap 0.03
  done
  note "$state: $what settled after $(seconds_since "$stall_start") s"
}

# After a step that showed windows: the log says so as the window is asked for; the window
# system shows it a moment later. Waits until as many new windows show as the step left
# shown (at most SHOW_SECONDS of no progress; the step goes on).
await_shown() {
  local shown
  follow_log
  shown=$((marked_shown - marked_hidden))
  [ "$shown" -gt 0 ] || return 0
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  # A window hidden meanwhile (a progress window) is no longer awaited.
  while follow_log && shown=$((marked_shown - marked_hidden)) && [ "$shown" -gt 0 ] &&
    [ "$(new_windows | grep -c .)" -lt "$shown" ]; do
    if stall_over; then
      note "$state: $shown windows logged as shown, $(new_windows | grep -c .) showing ($stall_why)"
      return 0
    fi
    nap 0.05
  done
}


# ---- windows ----

# The windows that stand beside the ones of the state: cancelled with Escape (up to three
# times); their names are printed.
new_windows() { comm -13 <(echo "$state_windows") <(visible_windows); }
# The first of the new windows, an alert the application logged before any other: a modal
# alert over a progress window takes the keys, the window beneath it none.
alert_first() {
  local ws w title
  ws=$(new_windows)
  title=$(grep -a '^window shown QMessageBox ' "$log" | tail -n 1 | sed 's/.*" "\(.*\)"$/\1/')
  if [ -n "$title" ] && [ "$(echo "$ws" | grep -c .)" -gt 1 ]; then
    for w in $ws; do
      [ "$(xdotool getwindowname "$w" 2>>"$runlog" || true)" != "$title" ] || { echo "$w"; return 0; }
    done
  fi
  echo "$ws" | head -n 1
}
# A dialog goes with Escape; a window that stays (a palette, the starting point, a panel of
# its own) is left standing and counted among the state's windows from then on.
cancel_windows() {
  local what=$1 w name
  opened=
  for attempt in 1 2; do
    w=$(alert_first)
    [ -n "$w" ] || break
    name=$(xdotool getwindowname "$w" 2>>"$runlog" || true)
    [ -n "$opened" ] || { opened="\"$name\""; shot=$((shot + 1)); screenshot "$state-$shot" "$w" || true; }
    log_mark
    xdotool windowfocus --sync "$w" key Escape 2>>"$runlog" || xdotool key Escape
    await_settled 1 "Escape on \"$name\" after $what" || true
    # A window logged as hidden leaves the screen a moment later.
    if [ "$marked_hidden" -gt 0 ]; then
      local stall_seconds stall_start stall_since stall_cap stall_seen stall_why gone=no
      stall_begin "$show_seconds"
      while ! stall_over; do
        new_windows | grep -qx "$w" || { gone=yes; break; }
        nap 0.05
      done
      # Gone, and the step's windows all hidden again by the log: nothing else to cancel.
      if [ "$gone" = yes ]; then
        [ -z "$step_shown" ] || [ $((all_shown - step_shown)) -gt $((all_hidden - step_hidden)) ] || break
        continue
      fi
    fi
    await_shown
    new_windows | grep -qx "$w" || continue
    if [ "$attempt" -eq 2 ]; then
      state_windows=$(printf '%s\n%s\n' "$state_windows" "$w" | sort)
      opened="$opened (stays)"
    fi
  done
  step_shown= step_hidden=
}

# accept_windows WHAT ID: the item ID's windows answered with Return, their default button:
# the dialog first, then what its OK shows (an alert, which is named, or another dialog), until
# the item has returned and none of its windows stands. A progress window is left to end on its
# own; the item working under it makes progress, and one that stops making any is a hang. A
# window that Return leaves standing once the key is handled (a file chooser without a file, a
# text field that takes the key) goes with Escape.
accept_windows() {
  local what=$1 id=$2 w name= title pressed= presses=0 press_hidden=0 press_keys=0 size quiet_size= quiet_since=0
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  opened=
  stall_begin $((show_seconds * 2))
  while :; do
    app_running || fail_ended "after Return on the windows of \"$what\" ($id) in state $state"
    follow_log
    w=
    # Over once the item has returned and the window Return went to has gone: what stands
    # then is not modal (a palette the OK showed) and is cancelled below.
    if [ "$(count_lines "action $id returned")" -gt "$step_returned" ]; then
      [ -n "$item_windows" ] || break
      [ -z "$pressed" ] || new_windows | grep -qx "$pressed" || break
    fi
    if [ -n "$item_windows" ]; then
      # The window the item showed last, found by its title among the new windows.
      title=$(grep -a '^window shown ' "$log" | grep -av '^window shown MINewProgressBarDlg ' | tail -n 1 | sed 's/.*" "\(.*\)"$/\1/')
      # A window without a title (the window system shows the application's name) is the
      # first of the new windows.
      if [ -z "$title" ]; then
        w=$(new_windows | head -n 1)
      else
        for w in $(new_windows) ''; do
          [ -n "$w" ] || break
          [ "$(xdotool getwindowname "$w" 2>>"$runlog" || true)" != "$title" ] || break
        done
      fi
      if [ -n "$w" ] && [ "$w" != "$pressed" ]; then
        name=${title:-$(xdotool getwindowname "$w" 2>>"$runlog" || true)}
        [ -n "$opened" ] || { opened="\"$name\""; shot=$((shot + 1)); screenshot "$state-$shot" "$w" || true; }
        presses=$((presses + 1))
        [ "$presses" -le 6 ] || { check_fault "Return on the windows of \"$what\" ($id) went on showing windows: $item_windows"; break; }
        note "$state: Return on \"$name\" after $what"
        press_hidden=$all_hidden press_keys=$(count_lines "key done Return") quiet_size=
        xdotool windowfocus --sync "$w" key Return 2>>"$runlog" || xdotool key Return
        pressed=$w
        stall_begin $((show_seconds * 2))
        continue
      fi
      # Return handled, the window it went to still there and nothing hidden since: once the
      # log has been quiet a moment, Return left it standing, and Escape goes to it.
      if [ -n "$w" ] && [ "$all_hidden" -eq "$press_hidden" ] && [ "$(count_lines "key done Return")" -gt "$press_keys" ]; then
        size=$(stat -c %s "$log")
        if [ "$size" != "$quiet_size" ]; then
          quiet_size=$size quiet_since=$SECONDS
        elif [ $((SECONDS - quiet_since)) -ge 2 ]; then
          note "$state: Return left \"$name\" standing after $what: Escape"
          cancel_windows "$what, after Return"
          opened="\"$name\" (Return left it)"
          break
        fi
      fi
    fi
    if stall_over; then
      record_stacks "the item did not return after Return on its windows ($what)"
      fail "\"$what\" ($id): Return on its windows, and it did not return (waited $(seconds_since "$stall_start") s; $stall_why; its windows: ${item_windows:-none})"
    fi
    nap 0.1
  done
  # Windows the OK left standing beside the state's (one not modal, a palette) are cancelled.
  # (No wait for what the log counts as shown: a window of the state shown again, the viewer
  # say, is none of the new ones.)
  if [ -n "$(new_windows)" ]; then
    local accepted=$opened
    cancel_windows "$what, after its OK"
    [ -z "$opened" ] || note "$state: after the OK of $what, $opened stood: cancelled"
    opened=$accepted
  fi
  step_shown= step_hidden=
}

# The document's window; one that has gone (the document was closed and opened again) is
# found again by its title.
# With KEYS, presses them there (one xdotool for both, as the steps go by the dozen).
focus_window() {
  local keys=()
  [ "$#" -eq 0 ] || keys=(key --clearmodifiers "$@")
  xdotool windowfocus --sync "$window" "${keys[@]}" 2>>"$runlog" && return 0
  if ! xdotool getwindowname "$window" >/dev/null 2>>"$runlog"; then
    await_window window "$show_seconds" "$state_title" "the state's window again"
    note "$state: the window is now $window"
    state_windows=$(visible_windows)
  fi
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  [ "$#" -eq 0 ] || xdotool "${keys[@]}"
}

# ---- the menus ----

# The menu bar, found from the starting point (or, when it is not walked, the first state that
# finds none yet): the first menu opened with Alt+F, Right to the next until the first comes
# again. Lines "ID LETTER" in $out/menubar.txt, put there whole (states run side by side).
discover_menubar() {
  local n id first= title letter
  focus_window
  n=$(count_lines "menu keys ")
  xdotool key --clearmodifiers alt+f
  : >"$out/menubar-$state.txt"
  for _ in $(seq 1 20); do
    await_line "menu keys " "$n" "the menu bar, walked with Right"
    n=$(count_lines "menu keys ")
    id=$(last_line "menu keys " | awk '{print $3}')
    [ "$id" != "$first" ] || break
    [ -n "$first" ] || first=$id
    title=$(last_line "menu keys $id \"" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
    letter=$(echo "$title" | sed -n 's/.*&\(.\).*/\1/p' | tr 'A-Z' 'a-z')
    # Submenus opened on the way (Right on a submenu's item opens it) have no letter.
    [ -z "$letter" ] || echo "$id $letter" >>"$out/menubar-$state.txt"
    xdotool key Right
  done
  xdotool key Escape
  sleep "$settle"
  xdotool key Escape
  [ "$(wc -l <"$out/menubar-$state.txt")" -ge 3 ] || fail "the menu bar shows fewer than three menus: $(cat "$out/menubar-$state.txt")"
  mv "$out/menubar-$state.txt" "$out/menubar.txt"
  echo "walk: the menu bar: $(awk '{print $1}' "$out/menubar.txt" | tr '\n' ' ')"
}

# await_menu ID WHAT [SECONDS [KEY]]: waits until the menu ID has written its items since the
# mark; fails once the application has made no progress for twice SHOW_SECONDS. With SECONDS,
# returns 1 instead of failing when the wait of those seconds is over; with KEY too, as soon
# as that key is done and no menu opened (a menu writes its items while its key is pressed,
# the key's line comes once it is released).
await_menu() {
  local id=$1 what=$2 seconds=${3:-$((show_seconds * 2))}
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$seconds"
  while follow_log && [[ $marked_menus != *" $id "* ]]; do
    app_running || fail_ended "while waiting for the menu $id ($what)"
    [ -z "${4:-}" ] || [[ $marked_key_names != *" $4 "* ]] || [ "$marked_menus" != " " ] || return 1
    if stall_over; then
      [ -z "${3:-}" ] || return 1
      record_stacks "no menu $id ($what)"
      fail "the menu $id did not open: $what (waited $(seconds_since "$stall_start") s; $stall_why)"
    fi
    nap 0.03
  done
}

# open_menu TOP [SUBID]: opens a menu of the bar (and one of its submenus, with Return on
# it) and waits until it has written its items.
declare -A menubar_letter=()
open_menu() {
  local top=$1 sub=${2:-} letter rank id
  if [ "${#menubar_letter[@]}" -eq 0 ]; then
    while read -r id letter; do menubar_letter[$id]=$letter; done <"$out/menubar.txt"
  fi
  letter=${menubar_letter[$top]}
  log_mark
  focus_window "alt+$letter"
  if ! await_menu "$top" "opening $top" "$show_seconds" "${letter^^}"; then
    if [ -n "$(new_windows)" ]; then
      # A dialog shown late takes the key: cancelled, and the menu asked for again.
      step_shown= step_hidden=
      cancel_windows late
      note "$state: a window stood in the way of $top: $opened"
    else
      # The key reached the window and opened nothing: seen right after a progress window
      # had come and gone (see refocus_window). The window gets the keyboard anew and the
      # menu is asked for again.
      note "$state: Alt+$letter opened no menu; the window is given the keyboard anew, and asked again"
      refocus_window "$window"
    fi
    log_mark
    focus_window "alt+$letter"
    await_menu "$top" "opening $top"
  fi
  [ -n "$sub" ] || return 0
  rank=$(enabled_rank "$top" "$sub") || { xdotool key Escape; return 1; }
  log_mark
  move_down "$rank" Return
  await_menu "$sub" "opening $sub in $top"
}

# A menu's items as it last opened, read from its two lines ("menu ID: [x]A | [ ]B" and
# "menu keys ID "TITLE": a=Ctrl+A | b> | c") that the log follower keeps: into the arrays
# menu_titles and menu_ids. Read by the shell itself (the steps go by the dozen).
menu_entries() {
  local items=${menu_items_line[$1]-} keys=${menu_keys_line[$1]-}
  menu_titles=() menu_ids=()
  [ -n "$items" ] || return 0
  items=${items#*: } keys=${keys#*\": }
  while [[ $items == *" | "* ]]; do menu_titles+=("${items%% | *}"); items=${items#* | }; done
  menu_titles+=("$items")
  while [[ $keys == *" | "* ]]; do menu_ids+=("${keys%% | *}"); keys=${keys#* | }; done
  menu_ids+=("$keys")
}

# The rank of item ID among the enabled items of the menu as it last opened; status 1 when
# it is disabled or missing.
enabled_rank() {
  local i n=0 id
  menu_entries "$1"
  for i in "${!menu_titles[@]}"; do
    [[ ${menu_titles[$i]} != "[x]"* ]] || n=$((n + 1))
    id=${menu_ids[$i]-}
    id=${id%%[=>]*}
    [ "$id" = "$2" ] || continue
    [[ ${menu_titles[$i]} == "[x]"* ]] || return 1
    echo "$n"
    return 0
  done
  return 1
}
# move_down RANK [KEYS...]: Down to the RANKth item, then the KEYS, from one xdotool.
move_down() {
  local i keys=()
  for ((i = 1; i < $1; i++)); do keys+=(Down); done
  shift
  keys+=("$@")
  [ "${#keys[@]}" -eq 0 ] || xdotool key "${keys[@]}"
}

# The enabled items of a menu as it last opened: "ID<TAB>TITLE<TAB>KIND" (KIND: item, menu).
enabled_items() {
  local i id kind
  menu_entries "$1"
  for i in "${!menu_titles[@]}"; do
    [[ ${menu_titles[$i]} == "[x]"* ]] || continue
    id=${menu_ids[$i]-} kind=item
    [[ $id != *">" ]] || kind=menu
    printf '%s\t%s\t%s\n' "${id%%[=>]*}" "${menu_titles[$i]#???}" "$kind"
  done
}

# Items that end the state, walked elsewhere: quitting and closing the document.
skipped_item() {
  case $1 in
    file.quit | file.close | menu.file.quit | menu.file.close) return 0 ;;
  esac
  return 1
}

# What the daily items show in the log once chosen (an extended regular expression after
# "USRCMD <time> : "), where the state lets them run.
expected_line() {
  case $1 in
    arrange.nudgeLeft | arrange.nudgeRight) echo "Nudge \(offset = -?[1-9]" ;;
    edit.copy) echo "Copy$" ;;
    edit.paste) echo "Paste" ;;
    edit.split) echo "Split at" ;;
    edit.mute) echo "(Un-)?Mute" ;;
    edit.delete) echo "Delete" ;;
    arrange.newContainer) echo "Create Container" ;;
  esac
}

faults=0
# Whether choose() answers the windows with Return (walk_oks) rather than Escape.
accepting=no
# check_fault TEXT: a behaviour the walk checks for and did not find. A fault, unless
# WALK_CHECKS=report: the run then lists each at its end and does not fail on them (crashes,
# hangs, sanitizer reports, errors raised and alerts stay faults).
check_fault() {
  if [ "${WALK_CHECKS:-fail}" = report ]; then
    echo "walk: CHECK in state $state: $*" >&2
    note "CHECK in state $state: $*"
    echo "$state: $*" >>"$out/checks-reported.txt"
  else
    fault "$@"
  fi
}
fault() {
  echo "walk: FAULT in state $state: $*" >&2
  note "FAULT in state $state: $*"
  faults=$((faults + 1))
}

# choose TOP [SUB] ID TITLE: chooses an item, cancels what it opens, undoes what it did,
# and puts the state's selection back.
choose() {
  local top=$1 sub=$2 id=$3 title=$4 menu rank n_cmd n_exc expected lines
  menu=${sub:-$top}
  open_menu "$top" "$sub" || { note "$state: $title: its submenu is no longer enabled"; return 0; }
  if ! rank=$(enabled_rank "$menu" "$id"); then
    note "$state: \"$title\" is no longer enabled"
    xdotool key Escape Escape
    return 0
  fi
  n_cmd=$(count_lines "USRCMD")
  n_exc=$(count_lines "Exception raised")
  step_alerts=$(count_lines "window shown QMessageBox ")
  step_returned=$(count_lines "action $id returned")
  n_alert_texts=$(count_lines "alert text: ")
  local how=
  [ "$accepting" != yes ] || how=" accepted with Return"
  # The open menus' own windows, which go once the item is chosen.
  popups=$(new_windows)
  note "$state: choosing \"$title\" ($id, $rank. enabled of $menu)"
  step_mark "$id"
  move_down "$rank" Return
  # The item has begun, and returned or shows its modal window. One that never began was not
  # reached (its Return went nowhere): it is named so, and not counted as chosen.
  if ! await_settled "$rank" "choosing \"$title\" ($id)"; then
    app_running || fail_ended "after \"$title\" ($id) in state $state"
    printf '%s\t%s\n' "$id" "$title" >>"$out/$state-not-reached.txt"
    check_fault "\"$title\" ($id) was not reached: the application never began it after its Return"
    # Its menus, if they still stand, go.
    xdotool key Escape Escape 2>>"$runlog" || true
    step_shown= step_hidden=
    cancel_windows "$title (not reached)"
    restore "$id" "\"$title\" (not reached)"
    return 0
  fi
  app_running || fail_ended "after \"$title\" ($id) in state $state"
  # An item whose title ends with dots opens a dialog: one shown a moment after its item
  # returned is awaited (a moment, read from the log).
  case $title in
    *... | *…) for _ in {1..10}; do follow_log; [ "$all_shown" -eq "$step_shown" ] || break; nap 0.05; done ;;
  esac
  follow_log
  if [ "$all_shown" -gt "$step_shown" ]; then
    if [ -n "$popups" ]; then
      local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
      stall_begin "$show_seconds"
      while [ -n "$(comm -12 <(echo "$popups") <(visible_windows))" ] && ! stall_over; do nap 0.05; done
    fi
    await_shown
    if [ "$accepting" = yes ]; then accept_windows "$title" "$id"; else cancel_windows "$title"; fi
  else
    # No window shown (the log tells every one but menus): nothing to cancel.
    opened=
  fi
  item_opened=$opened
  lines=$(grep -F "USRCMD" "$log" | tail -n +$((n_cmd + 1)) | sed 's/^.* : //' || true)
  note "$state: \"$title\" opened ${opened:-no window}; logged: $(echo "$lines" | tr '\n' ';')"
  [ "$(count_lines "Exception raised")" -eq "$n_exc" ] ||
    fault "\"$title\"$how ($id) raised an error: $(last_line "Exception raised")"
  # An alert (the application's name as its title, or any message box the log tells of,
  # wherever it stood among the windows the step showed: over a progress window, say) from
  # an item that asks for nothing. The Debug menu's items tell with an alert what they cannot
  # do; Full Screen's window and the starting point carry the application's name too.
  local alert=
  case $opened in '"Strovane-AV"'*) alert="picture $state-$shot" ;; esac
  if [ "$(count_lines "window shown QMessageBox ")" -gt "$step_alerts" ]; then
    alert="\"$(last_line "alert text: " | sed 's/^alert text: //')\"${alert:+, $alert}"
  fi
  if [ -n "$alert" ]; then
    case $title in
      *... | *…) ;;
      *) case $id in debug.* | file.revert | file.startingPoint | window.viewerFullScreen) ;;
           *) fault "\"$title\"$how ($id) showed an alert ($alert)" ;; esac ;;
    esac
  fi
  # The alerts' texts, for the OK's line in the walk's output.
  step_alert_text=$(grep -a "^alert text: " "$log" | tail -n +$((n_alert_texts + 1)) | sed 's/^alert text: //' | paste -sd '|' || true)
  expected=$(expected_line "$id")
  if [ -n "$expected" ] && ! grep -qE "^($expected)" <<<"$lines"; then
    check_fault "\"$title\" ($id) logged no \"$expected\": $(echo "$lines" | tr '\n' ';')"
  fi
  if [ "$accepting" = yes ]; then
    [ -n "$opened" ] || check_fault "\"$title\" ($id) opened no window to accept: its window opened when the walk cancelled it"
  else
    check_dialog "$id" "$title"
    echo "$id	$(echo "$lines" | head -n 1)	$(window_name_of "$opened")" >>"$out/$state-effects.txt"
    # A window that went with Escape is opened again and accepted (walk_oks); "-" for no
    # submenu (tabs in a row read as one).
    case $opened in '' | *'(stays)') ;; *) printf '%s\t%s\t%s\t%s\n' "$top" "${sub:--}" "$id" "$title" >>"$out/$state-dialogs.txt" ;; esac
  fi
  case $id in
    edit.mute | edit.split | edit.delete | edit.paste | arrange.newContainer | arrange.nudgeRight)
      [ -z "$lines" ] || undo_redo "$title" ;;
  esac
  # (The Play item's title holds a tab before its key, so the log's columns show it as "Space".)
  case $id in transport.play | Space) stop_playback ;; esac
  follow_up "$id" "$title"
  restore "$id" "\"$title\""
}

# The name of the first window an item or key opened ("\"Name\" (stays)" -> Name).
window_name_of() { sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$1"; }

# Items whose title ends with dots that open no window, and why.
opens_no_window() {
  case $1 in
    *) return 1 ;;
  esac
}

# check_dialog ID TITLE: an item whose title ends with dots asks something in a window; one
# that opened none is a fault, unless opens_no_window says why.
check_dialog() {
  local id=$1 title=$2 why
  [ -z "$opened" ] || return 0
  case $title in *... | *…) ;; *) return 0 ;; esac
  if why=$(opens_no_window "$id"); then
    note "$state: \"$title\" ($id) opens no window here: $why"
  else
    check_fault "\"$title\" ($id) opened no window"
  fi
}

# Items reached only in the state another item makes: chosen right after it, before that
# item is undone (meanwhile the state as the first item left it counts as made).
follow_up() {
  local id=$1 title=$2 next saved_doc saved_undo saved_redo
  case $id in
    edit.lock) next="menu.edit edit.unlock" ;;
    arrange.collapse) next="menu.arrange arrange.expand" ;;
    *) return 0 ;;
  esac
  saved_doc=$made_doc
  saved_undo=$made_undo
  saved_redo=$made_redo
  read_state
  made_doc=$now_doc
  made_undo=$now_undo
  made_redo=$now_redo
  choose "${next% *}" "" "${next#* }" "$title, then ${next#* }"
  made_doc=$saved_doc
  made_undo=$saved_undo
  made_redo=$saved_redo
}

# ---- what the state holds ----

# read_state: what the state holds (read_held; the window found again by focus_window if it
# went): the Undo and Redo items' titles as the Edit menu would show them ($now_undo,
# $now_redo, "[x]" when enabled) and the document's line ($now_doc).
read_state() {
  local rest held
  log_mark
  read_held focus_window
  follow_log
  now_undo=${held%% || *} rest=${held#* || }
  now_redo=${rest%% || *} now_doc=${rest#* || }
}

# What the state was made with: the document's objects, the selection and the Undo item;
# read once the state is made, and after each item compared with what it then holds.
made_doc=
made_undo=
made_redo=
remember_state() {
  read_state
  made_doc=$now_doc
  made_undo=$now_undo
  made_redo=$now_redo
  note "$state: the state holds $made_doc; the Edit menu reads \"$made_undo\""
  # What each state is made for (objects "KIND COUNT" in the log's words, and a selection).
  local holds
  case $state in
    start) holds='^none$' ;;
    empty) holds='^nothing [|] selection: none$' ;;
    sound) holds='^audio clip 1 [|] selection: objects audio clip 1$' ;;
    slice) holds='^audio clip 1 [|] selection: slice [0-9]+ to [0-9]+ of audio clip 1$' ;;
    group) holds='group 1.* [|] selection: objects group 1$' ;;
    processor) holds='audio proc 1.* [|] selection: objects ' ;;
    text) holds='text clip 1 [|] selection: objects text clip 1$' ;;
    effect) holds='video effect 1.* [|] selection: objects .*video effect 1' ;;
    movie | still) holds='video clip 1.* [|] selection: objects .*video clip 1' ;;
    overlap) holds='video clip 2.* [|] selection: objects .*video transition 1' ;;
    *) holds= ;;
  esac
  [ -z "$holds" ] || grep -qE -- "$holds" <<<"$made_doc" ||
    check_fault "the state was not made as meant: it holds \"$made_doc\" (meant: $holds)"
  # The states built around an object hold it still (a group, a processor or an effect made
  # of nothing is no such state).
  local around=
  case $state in
    group | processor) around='audio clip 1' ;;
    effect) around='video clip 1' ;;
  esac
  [ -z "$around" ] || [[ ${made_doc%% | selection:*} == *"$around"* ]] ||
    check_fault "the state was not made as meant: it holds \"$made_doc\", without the $around it was built around"
  if [ "$state" = slice ]; then
    local from to
    read -r from to <<<"$(sed -n 's/.* selection: slice \([0-9]*\) to \([0-9]*\) .*/\1 \2/p' <<<"$made_doc")"
    [ -n "$from" ] && [ "$from" -lt "$to" ] || check_fault "the slice of time is empty: $made_doc"
  fi
}

# Items and keys that change the selection by design and leave nothing to undo: the state's
# selection is made again after them. ("-": a key command of the table, the arrows among
# them, which move the selection to the next object; Find selects what it finds.)
changes_selection() {
  case $1 in edit.selectAll | edit.find | edit.findAgain | file.revert | -) return 0 ;; esac
  return 1
}

# The play bar: Return stops playback and puts the bar (and with it the view) back at the
# document's start; in the state with a sound the bar then goes five frames into the clip,
# so that Split has a place to split.
place_play_bar() {
  [ "$state" = sound ] || return 0
  focus_window
  xdotool key --clearmodifiers ctrl+Right ctrl+Right ctrl+Right ctrl+Right ctrl+Right
}
stop_playback() {
  focus_window
  xdotool key --clearmodifiers Return
  sleep "$settle"
  place_play_bar
}

# After a daily edit: Ctrl+Z undoes it and Ctrl+Shift+Z does it again (each logs its line),
# so that restore() undoes it once more.
undo_redo() {
  local title=$1 n
  focus_window
  n=$(count_lines ": Undo ")
  xdotool key --clearmodifiers ctrl+z
  await_line ": Undo " "$n" "Ctrl+Z after \"$title\"" "$show_seconds" || { check_fault "Ctrl+Z after \"$title\" undid nothing"; return 0; }
  # The keys count as pressed for the list of what no state chose.
  printf 'Ctrl+Z\tedit.undo\n' >>"$out/$state-pressed.txt"
  # An undo may run under a progress window for a moment: the redo key goes to the document
  # window once it has the focus back, as a person would see before pressing it.
  sleep 0.5
  focus_window
  n=$(count_lines ": Redo ")
  xdotool key --clearmodifiers ctrl+shift+z
  if await_line ": Redo " "$n" "Ctrl+Shift+Z after \"$title\"" "$show_seconds"; then
    printf 'Ctrl+Shift+Z\tedit.redo\n' >>"$out/$state-pressed.txt"
  else
    check_fault "Ctrl+Shift+Z after \"$title\" redid nothing"
  fi
}

# put_back KEY WHAT: Ctrl+Z or Ctrl+Shift+Z in the document window, until the application logs
# the undo or redo it made (a key that came while a window of the item's was still going
# reached none): the state is read only once it is put back.
put_back() {
  local key=$1 what=$2 line n
  [ "$key" = ctrl+z ] && line=": Undo " || line=": Redo "
  n=$(count_lines "$line")
  focus_window
  xdotool key --clearmodifiers "$key"
  await_line "$line" "$n" "$key after $what" "$show_seconds" && return 0
  note "$state: $key after $what was not logged: pressed again"
  focus_window
  xdotool key --clearmodifiers "$key"
  await_line "$line" "$n" "$key after $what" "$show_seconds" || true
}

# restore ID WHAT: after an item or a key, puts the state back as it was made, from what
# the Edit menu tells: an Undo title that changed means a step was added (Ctrl+Z undoes
# it), or, when Redo now names the state's own last step, that step was undone (Ctrl+Shift+Z
# does it again). An item that changed the document with nothing to undo, or lost the
# selection it was not meant to change, is a fault; so is a state that holds something else
# once put back. After a fault the state as it now is counts as made, so that one loss is
# told once, by the item that caused it.
restore() {
  local id=$1 what=$2 undo_key= again=
  [ -n "$made_doc" ] || return 0
  read_state
  if [ "$now_undo" != "$made_undo" ]; then
    if [ "$now_redo" = "[x]Redo ${made_undo#\[x\]Undo }" ]; then undo_key=ctrl+shift+z; else undo_key=ctrl+z; fi
    note "$state: after $what the Edit menu reads \"$now_undo\", \"$now_redo\": $undo_key"
    put_back "$undo_key" "$what"
    again=yes
  elif [ "$now_redo" != "$made_redo" ]; then
    # Undone: a step of the same name as the state's last lies beneath it.
    note "$state: after $what the Edit menu reads \"$now_undo\", \"$now_redo\": ctrl+shift+z"
    put_back ctrl+shift+z "$what"
    again=yes
  elif [ "${now_doc%% | selection:*}" != "${made_doc%% | selection:*}" ]; then
    check_fault "$what ($id) changed the document and left nothing to undo: \"$made_doc\" became \"$now_doc\""
    made_doc=$now_doc
  elif [ "$now_doc" != "$made_doc" ]; then
    changes_selection "$id" ||
      check_fault "$what ($id) lost the state's selection: \"${made_doc#* | selection: }\" became \"${now_doc#* | selection: }\""
    again=yes
  fi
  app_running || fail_ended "after undoing in state $state"
  [ -n "$again" ] || return 0
  # The selection is made again only when the undo did not bring it back: a new drag over a
  # view an item has zoomed or scrolled is what could miss.
  read_state
  if [ -n "$select" ] && [ "$now_doc" != "$made_doc" ]; then
    focus_window
    "$select"
    read_state
  fi
  if [ "$now_doc" != "$made_doc" ] || [ "$now_undo" != "$made_undo" ]; then
    check_fault "the state lost what it was made with after $what ($id): \"$made_doc\" (\"$made_undo\") became \"$now_doc\" (\"$now_undo\")"
    made_doc=$now_doc
    made_undo=$now_undo
  fi
  made_redo=$now_redo
}

# The menus of the state ($menus: "all", or their names), every enabled item of each; of
# a list made at run time (effects, fonts: ids ending in a number) the first two, all of
# them where $lists is "all".
walk_menus() {
  local top letter round
  while read -r top letter; do
    # The items are read again once they have all been chosen: an item can enable another
    # (Copy enables Paste), whose turn then comes.
    for round in 1 2; do
      open_menu "$top"
      xdotool key Escape
      read_enabled "$top" "$round"
      [ "$menus" = all ] || [[ " $menus " == *" $top "* ]] || break
      walk_menu_items "$top" "$round"
    done
  done <"$out/menubar.txt"
}

# read_enabled MENU ROUND: the menu's enabled items as it last opened into
# $out/$state-MENU.txt (after the first round, those of every round).
read_enabled() {
  if [ "$2" = 1 ]; then
    enabled_items "$1" >"$out/$state-$1.txt"
  else
    enabled_items "$1" >"$out/$state-$1.now"
    sort -u -o "$out/$state-$1.txt" "$out/$state-$1.txt" "$out/$state-$1.now"
    rm -f "$out/$state-$1.now"
  fi
}

# Whether the state chose the item already.
chosen_here() { cut -f1 "$out/$state-effects.txt" | grep -qxF -- "$1"; }

# walk_menu_items TOP ROUND: chooses each enabled item of the menu and of its submenus that
# the state has not chosen yet.
walk_menu_items() {
  local top=$1 round=$2 id title kind sid stitle skind listed
  enabled_items "$top" >"$out/$state-$top.round"
  while IFS=$'\t' read -r id title kind; do
    skipped_item "$id" && continue
    if [ "$kind" = menu ]; then
      open_menu "$top" "$id" || continue
      xdotool key Escape Escape
      read_enabled "$id" "$round"
      enabled_items "$id" >"$out/$state-$id.round"
      listed=0
      while IFS=$'\t' read -r sid stitle skind; do
        [ "$skind" = item ] || continue
        if [[ $sid =~ [.][0-9]+$ ]]; then
          listed=$((listed + 1))
          [ "$lists" = all ] || [ "$listed" -le 2 ] || continue
        fi
        chosen_here "$sid" && continue
        choose "$top" "$id" "$sid" "$title > $stitle"
        items=$((items + 1))
      done <"$out/$state-$id.round"
    else
      chosen_here "$id" && continue
      [ "$id" = file.revert ] && { walk_revert; continue; }
      choose "$top" "" "$id" "$title"
      items=$((items + 1))
    fi
  done <"$out/$state-$top.round"
}

# File > Revert on a changed document asks before it throws the changes away: with
# something selected, Ctrl+M (Mute) changes the document first.
walk_revert() {
  local n
  if [ -n "$select" ]; then
    focus_window
    n=$(count_lines "USRCMD")
    xdotool key --clearmodifiers ctrl+m
    await_line "USRCMD" "$n" "Ctrl+M before File > Revert" "$show_seconds" || true
  fi
  # choose() undoes the mute once the question is cancelled.
  choose menu.file "" file.revert "Revert"
  if [ -n "$select" ]; then
    # The question is an alert, the application's name its title.
    [[ $item_opened == '"Strovane-AV"'* ]] || fault "File > Revert threw the changes away without a question (it showed: ${item_opened:-nothing})"
  fi
}

# Items whose dialog is not accepted by walk_oks, and why.
not_accepted() {
  case $1 in
    file.saveAs) echo "its OK gives the document another name and place: the state's window is then another's" ;;
    file.revert) echo "its question comes only once the document is changed (walk_revert); the state's document is saved" ;;
    *) return 1 ;;
  esac
}

# walk_oks: each item whose window the walk cancelled in this state is chosen again and its
# windows accepted with Return; what it did is then checked and undone as after any item.
walk_oks() {
  local top sub id title why oks_fd
  [ -s "$out/$state-dialogs.txt" ] || return 0
  # The Preferences window's walk may have emptied the undo history (purgeUndoStack): the state
  # is taken as it now holds, its objects and selection still as made.
  read_state
  [ "$now_doc" = "$made_doc" ] ||
    check_fault "the state lost what it was made with before its dialogs were accepted: \"$made_doc\" became \"$now_doc\""
  made_doc=$now_doc made_undo=$now_undo made_redo=$now_redo
  accepting=yes
  while IFS=$'\t' read -r -u "$oks_fd" top sub id title; do
    if why=$(not_accepted "$id"); then
      note "$state: the OK of \"$title\" ($id) is not walked: $why"
      continue
    fi
    [ "$sub" != - ] || sub=
    choose "$top" "$sub" "$id" "$title"
    oks=$((oks + 1))
    echo "walk: state $state: the OK of \"$title\" ($id): ${item_opened:-no window}${step_alert_text:+, alert \"$step_alert_text\" answered}"
  done {oks_fd}<"$out/$state-dialogs.txt"
  exec {oks_fd}<&-
  accepting=no
}

# ---- the key table ----

# A key of the key table as xdotool names it ("Ctrl+Shift+G" -> "ctrl+shift+g").
xdotool_key() {
  local k=$1 parts part names=()
  [[ $k != *++ ]] || k=${k%++}+plus
  IFS=+ read -ra parts <<<"$k"
  for part in "${parts[@]}"; do
    case $part in
      Ctrl) part=ctrl ;; Shift) part=shift ;; Alt) part=alt ;; Meta) part=super ;;
      Space) part=space ;; Backspace) part=BackSpace ;; Del) part=Delete ;; Esc) part=Escape ;;
      =) part=equal ;; -) part=minus ;; ,) part=comma ;; .) part=period ;;
      [A-Z]) part=${part,,} ;;
    esac
    names+=("$part")
  done
  (IFS=+; echo "${names[*]}")
}

# Every key of the menus seen in this state and every key command, pressed in the
# document's window; what it does is undone as for the items.
walk_keys() {
  local key id item_line n_cmd lines xkey expected
  {
    grep -h "^menu keys " "$log" | sed 's/^[^:]*": //' | awk -v RS='( [|] |\n)' '/=/ { i = index($0, "="); if (i < length($0)) print substr($0, i + 1) "\t" substr($0, 1, i - 1) }'
    last_line "key commands: " | sed 's/^key commands: //' | awk -v RS=' [|] ' '{ sub(/\n$/, "") } $0 != "" { print $0 "\t-" }'
  } | sort -u -t $'\t' -k1,1 >"$out/$state-keys.txt"
  cat "$out/$state"-menu.*.txt 2>/dev/null | cut -f1 >"$out/$state-enabled.txt"
  while IFS=$'\t' read -r key id; do
    case $key in Ctrl+Q | Ctrl+W) continue ;; esac
    skipped_item "$id" && continue
    # A key whose item is disabled in this state does nothing by design.
    [ "$id" = - ] || grep -qx -- "$id" "$out/$state-enabled.txt" || continue
    xkey=$(xdotool_key "$key")
    n_cmd=$(count_lines "USRCMD")
    focus_window
    note "$state: pressing $key ($xkey) for ${id}"
    step_mark
    xdotool key --clearmodifiers "$xkey"
    await_settled 1 "the key $key ($id)" || true
    app_running || fail_ended "after the key $key ($id) in state $state"
    follow_log
    opened=
    if [ "$all_shown" -gt "$step_shown" ]; then
      await_shown
      cancel_windows "$key"
    fi
    lines=$(grep -F "USRCMD" "$log" | tail -n +$((n_cmd + 1)) | sed 's/^.* : //' || true)
    note "$state: $key opened ${opened:-no window}; logged: $(echo "$lines" | tr '\n' ';')"
    # The key does what its item does: the item's first logged line comes again.
    expected=$(awk -F '\t' -v id="$id" '$1 == id {print $2; exit}' "$out/$state-effects.txt" 2>/dev/null || true)
    # Undo and redo act on whatever the history holds then: the key must undo or redo, not
    # necessarily the same edit as the item did earlier.
    case $id in edit.undo | edit.redo) expected=${expected%% *} ;; esac
    if [ -n "$expected" ] && ! grep -qF -- "${expected%% (*}" <<<"$lines"; then
      check_fault "the key $key logged $(echo "$lines" | tr '\n' ';' | sed 's/^$/nothing/') where its item ($id) logged \"$expected\""
    fi
    check_key_window "$key" "$id"
    keys=$((keys + 1))
    printf '%s\t%s\n' "$key" "$id" >>"$out/$state-pressed.txt"
    case $key in Space | Return) stop_playback ;; esac
    restore "$id" "the key $key"
  done <"$out/$state-keys.txt"
}

# check_key_window KEY ID: a key opens the window its item opened in this state.
check_key_window() {
  local key=$1 id=$2 item_window key_window
  item_window=$(awk -F '\t' -v id="$id" '$1 == id {print $3; exit}' "$out/$state-effects.txt" 2>/dev/null || true)
  [ -n "$item_window" ] || return 0
  key_window=$(window_name_of "$opened")
  [ "$key_window" = "$item_window" ] ||
    check_fault "the key $key opened $([ -n "$key_window" ] && echo "\"$key_window\"" || echo "no window") where its item ($id) opened \"$item_window\""
}

# ---- the Preferences window ----

# Opens Edit > Preferences... with its key and walks its controls with Tab: each changed
# and changed back as its kind allows (a check box twice, a choice down and up, a field
# typed into and rubbed out); on the tab bar Right goes to the next tab.
walk_preferences() {
  local n line class name parent tab pages=0 prefs steps=0 last_tab=
  focus_window
  n=$(count_lines "Preferences window shown")
  xdotool key --clearmodifiers ctrl+comma
  await_line "Preferences window shown" "$n" "Ctrl+, opening the Preferences window"
  await_window prefs "$show_seconds" "^Preferences$" "the Preferences window"
  xdotool windowfocus --sync "$prefs" 2>>"$runlog" || true
  local handled=" "
  while [ "$steps" -lt 200 ]; do
    # A control's own keys can move the focus on (Down in a row of buttons each on its
    # own): the control reached that way is walked next, without Tab.
    follow_log
    line=$last_focus
    if [[ $handled == *" ${line#* } "* ]] || [[ $line != *MIPreferencesDlg* ]]; then
      log_mark
      xdotool key Tab
      await_focus "Tab in the Preferences window"
      line=$last_focus
    fi
    handled="$handled${line#* } "
    read -r _ class _ <<<"$line"
    IFS='"' read -r _ name _ parent _ <<<"$line"
    steps=$((steps + 1))
    note "$state: Preferences: $line"
    case $class in
      QTabBar)
        tab=
        [[ ! $line =~ \ tab\ ([0-9]*)\ of\ ([0-9]*)$ ]] || tab="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
        [ "${tab% *}" = "${tab#* }" ] && [ -n "$last_tab" ] && break
        [ "$tab" = "$last_tab" ] && break
        last_tab=$tab
        pages=$((pages + 1))
        xdotool key Right
        ;;
      QCheckBox) control_keys "$name" space space ;;
      QRadioButton | QComboBox) control_keys "$name" Down Up ;;
      # A value at its end moves only the other way.
      QSlider | QSpinBox | QDoubleSpinBox) either_way=yes control_keys "$name" Up Down ;;
      QLineEdit) control_keys "$name" End 9 Return -- BackSpace Return ;;
      QPushButton)
        # The window's own Close button ends the walk of the window.
        [ "$parent" = closeButtons ] && continue
        control_keys "$name" space
        ;;
    esac
  done
  prefs_controls=$((prefs_controls + steps))
  n=$(count_lines "Preferences window closed")
  xdotool key Escape
  await_line "Preferences window closed" "$n" "Escape closing the Preferences window"
}

# control_keys NAME KEYS...: presses the keys on the focused control; a crash, a fault in
# the log or a window it opens is told by the control's name.
control_keys() {
  local name=$1 w change=() back=()
  shift
  # The keys that change the control (the first, or those before "--"), then those that
  # change it back.
  if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != -- ]; do change+=("$1"); shift; done
    shift
  else
    change=("$1")
    shift
  fi
  back=("$@")
  prefs_before
  log_mark
  xdotool key "${change[@]}"
  await_settled ${#change[@]} "${change[*]} on the Preferences control \"$name\"" || true
  app_running || fail_ended "after ${change[*]} on the Preferences control \"$name\" in state $state"
  if ! prefs_effect; then
    if [ "${either_way:-}" = yes ]; then
      local first=("${change[@]}")
      change=("${back[@]}") back=("${first[@]}")
      note "$state: the Preferences control \"$name\" did not move with ${first[*]}: ${change[*]} instead"
      prefs_before
      log_mark
      xdotool key "${change[@]}"
      await_settled ${#change[@]} "${change[*]} on the Preferences control \"$name\"" || true
      app_running || fail_ended "after ${change[*]} on the Preferences control \"$name\" in state $state"
      prefs_effect || prefs_no_effect_fault "$name" "${first[*]} or ${change[*]}"
    else
      prefs_no_effect_fault "$name" "${change[*]}"
    fi
  fi
  if [ "${#back[@]}" -gt 0 ]; then
    xdotool key "${back[@]}"
    await_settled ${#back[@]} "${back[*]} on the Preferences control \"$name\"" || true
    app_running || fail_ended "after ${back[*]} on the Preferences control \"$name\" in state $state"
  fi
  # A window the control opened (logged before the window system shows it); the window
  # system is asked only then.
  follow_log
  [ "$marked_shown" -gt 0 ] || return 0
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  while [ -z "$(new_windows | grep -vx "$prefs")" ] && ! stall_over; do nap 0.05; done
  for w in $(new_windows | grep -vx "$prefs"); do
    note "$state: the Preferences control \"$name\" opened \"$(xdotool getwindowname "$w" 2>>"$runlog")\""
    xdotool windowfocus --sync "$w" 2>>"$runlog" || true
    log_mark
    xdotool key Escape
    await_settled 1 "Escape on a window of the Preferences control \"$name\"" || true
    xdotool windowfocus --sync "$prefs" 2>>"$runlog" || true
  done
}

# A change of a Preferences control changes a preference: after each use of a control the
# window writes a digest of every preference ("preferences after NAME: DIGEST"), which then
# differs from the one before; or the change logs a command or opens a window.
prefs_digest() { last_line "preferences after " | sed 's/.*: //'; }
prefs_before() {
  prefs_was=$(prefs_digest)
  prefs_lines=$(count_lines "USRCMD")
}
# Controls whose use changes no preference, and why.
prefs_no_effect() {
  case $1 in
    purgeUndoStack) echo "empties the documents' undo histories, no preference" ;;
    fStackVerticallyRadioButton | fStackHorizontallyRadioButton | fStackAlwaysAskRadioButton)
      echo "the arrows move the focus among the stacking choices without choosing one" ;;
    *) return 1 ;;
  esac
}
# prefs_effect: whether the keys just pressed changed a preference, logged a command or
# opened a window.
prefs_effect() {
  # The window logs its preferences after each use of a control, before the key is done;
  # a moment more for a change that lands after it.
  for _ in {1..10}; do
    [ "$(prefs_digest)" = "$prefs_was" ] || return 0
    [ "$(count_lines "USRCMD")" -eq "$prefs_lines" ] || return 0
    follow_log
    [ "$marked_shown" -eq 0 ] || return 0
    nap 0.05
  done
  return 1
}
prefs_no_effect_fault() {
  local name=$1 keys=$2 why
  if why=$(prefs_no_effect "$name"); then
    note "$state: the Preferences control \"$name\" changes no preference: $why"
  else
    check_fault "the Preferences control \"$name\" ($keys) changed no preference, logged nothing and opened no window"
  fi
}

# ---- the states ----

select_all() { xdotool key --clearmodifiers ctrl+a; }
# A slice of time: a press in the body of the clip (below its name, above the strip whose
# corners trim it) dragged to the right, as a person selects a stretch of a sound. The clip
# of three seconds lies about the middle of the window's height, from its left edge, some 70
# pixels wide at the first zoom; the drag stays well inside it.
# The row of the window a slice is dragged on: the clip's body, 30 pixels below the top of its
# green title bar, found down the window's column 30 (the view's vertical zoom and scroll move
# the clip); without one, the middle of the timeline.
slice_row() {
  local height title
  title=$(xwd -id "$window" -silent 2>>"$runlog" |
    ffmpeg -loglevel error -i - -vf "crop=1:ih:30:0" -f rawvideo -pix_fmt rgb24 - 2>>"$runlog" |
    od -An -v -tu1 -w3 | awk 'NR > 50 && $2 > 180 && $2 - $1 > 60 && $2 - $3 > 60 { print NR - 1; exit }' || true)
  if [ -n "$title" ]; then
    echo $((title + 30))
  else
    height=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
    echo $(( (55 + height - 14) / 2 - 20 ))
  fi
}
select_slice() {
  local y
  y=$(slice_row)
  # A click on the empty timeline first drops the slice there may be: a press on its edge
  # would move that edge instead of starting a new slice.
  xdotool mousemove --window "$window" 400 200 click 1
  sleep "$settle"
  xdotool mousemove --window "$window" 20 "$y" mousedown 1
  for x in 25 30 35 40 45 50; do xdotool mousemove --window "$window" "$x" "$y"; sleep 0.05; done
  xdotool mouseup 1
  sleep "$settle"
}

# walk_state NAME TITLE SELECT MENUS BUILD [ARGS...]: starts the application with ARGS,
# selects with SELECT, walks the MENUS, the keys and the Preferences window, ends it. With
# BUILD (the steps that make the state through the interface), a session of its own first
# runs them on the package (the first of ARGS) and the files after it, and saves, so that
# the walk's session starts with nothing to undo.
walk_state() {
  state=$1
  local title=$2 started=$SECONDS build=$5
  select=$3
  menus=$4
  lists=${WALK_LISTS:-some}
  prefs=no
  [[ " ${WALK_PREFERENCES:-start sound} " != *" $state "* ]] || prefs=yes
  shift 5
  items=0 keys=0 prefs_controls=0 shot=0 oks=0
  : >"$out/$state-effects.txt"
  : >"$out/$state-dialogs.txt"
  : >"$out/$state-pressed.txt"
  trap 'kill_state_app; stop_state_display' EXIT
  if [ -n "$build" ]; then
    log=$out/$state-build.log
    start_app "$log" "$title" "$@"
    sleep 1
    focus_window
    "$build"
    focus_window
    log_mark
    xdotool key --clearmodifiers ctrl+s
    await_settled 1 "Ctrl+S saving the state" || true
    quit_app "$log"
    set -- "$1"
  fi
  log=$out/$state.log
  state_title=$title
  start_app "$log" "$title" "$@"
  sleep 1
  focus_window
  [ -z "$select" ] || "$select"
  state_windows=$(visible_windows)
  # The menu bar is found from the starting point, or from the first state walked without it.
  [ "$state" != start ] && [ -s "$out/menubar.txt" ] || discover_menubar
  place_play_bar
  made_doc=
  remember_state
  walk_menus
  walk_keys
  [ "$prefs" != yes ] || walk_preferences
  [[ " ${WALK_OKS-sound} " != *" $state "* ]] || walk_oks
  app_running || fail_ended "at the end of state $state"
  check_log "$log"
  kill_state_app
  echo "walk: state $state: $items items, $keys keys, $prefs_controls controls, $oks dialogs accepted in $((SECONDS - started)) s"
  [ "$faults" -eq 0 ]
}

kill_state_app() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# A document made from the starting point, copied for each state.
make_document "$work/documents/Walk" "$((show_seconds * 3))"
settings=$XDG_CONFIG_HOME/Strovane-AV/Strovane-AV.conf
cp "$settings" "$work/settings.conf"

package() {
  rm -rf "$work/documents/$1.ZOK"
  cp -r "$work/documents/Walk.ZOK" "$work/documents/$1.ZOK"
  echo "$work/documents/$1.ZOK"
}

# The steps that build states: an item chosen from its menu and what its dialog asks.
pick() {
  local top=$1 sub=$2 id=$3 rank
  open_menu "$top" "$sub" || fail "$top${sub:+ > $sub} cannot be opened to build the state"
  rank=$(enabled_rank "${sub:-$top}" "$id") || { xdotool key Escape Escape; fail "$id is not enabled to build the state"; }
  move_down "$rank"
  xdotool key Return
  sleep 1
}
build_text() {
  pick menu.video "" video.textClip
  local editor
  await_window editor "$show_seconds" "^Text Clip$" "the text clip's editor"
  xdotool windowfocus --sync "$editor" 2>>"$runlog" || true
  xdotool type --delay 2 "Walk"
  xdotool key KP_Enter
  await_gone "$show_seconds" "^Text Clip$" || fail "the text clip's editor did not close"
}
build_group() {
  local n
  select_all
  n=$(count_lines ": Create Container")
  xdotool key --clearmodifiers ctrl+shift+g
  await_line ": Create Container" "$n" "Ctrl+Shift+G making the group"
}
build_processor() {
  select_all
  pick menu.audio menu.processors processor.0
  # The effect's editor, if it opens one, is closed.
  state_windows=$(visible_windows)
  xdotool key Escape
}
build_video_effect() {
  select_all
  local n
  n=$(count_lines ": Create ")
  pick menu.video "" video.createVideoEffect
  # Its dialog's default answer makes the effect.
  xdotool key Return
  await_line ": Create " "$n" "Video > Create Video Effect making the effect"
}

# The walk keeps to a budget of time (WALK_BUDGET seconds, default 3600) only as a safety: a
# state that would begin after it is not walked, and the walk fails. The states come most
# telling first.
# The starting point is walked first (it finds the menu bar); the other states then run side
# by side, WALK_JOBS at once (default: a third of the cores), each with an X display, a home
# and settings of its own.
budget=${WALK_BUDGET:-3600}
walk_jobs=${WALK_JOBS:-$(($(nproc) / 3))}
[ "$walk_jobs" -ge 1 ] || walk_jobs=1
skipped_states=()
declare -A state_pids
# A walk ended early (its run stopped) ends the states running beside, their applications
# and displays, before its own clean-up.
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
trap 'walk_status=$?; set +e; for p in $(running_states); do kill_tree "$p"; done; (exit $walk_status); e2e_cleanup' EXIT
state_count=0
state_xvfb=
stop_state_display() {
  [ -z "$state_xvfb" ] || { kill "$state_xvfb" 2>/dev/null; wait "$state_xvfb" 2>/dev/null; } || true
}

# The states still running side by side.
running_states() {
  local name
  for name in "${!state_pids[@]}"; do
    ! kill -0 "${state_pids[$name]}" 2>/dev/null || echo "${state_pids[$name]}"
  done
}

# note_failed_commands: a command that fails where nothing expects it ends the state's shell
# (set -e): its line says which. The trap is inherited by command substitutions too, where a
# failure ends nothing (a count of no lines): only the state's own shell notes.
note_failed_commands() {
  state_shell=$BASH_SUBSHELL
  trap 'failed_command $? $LINENO "$BASH_COMMAND"' ERR
}
failed_command() {
  [ "$BASH_SUBSHELL" -eq "$state_shell" ] || return 0
  note "$name: ended by a command that failed (status $1, line $2): $3"
}

# run_state NAME ARGS...: walks a state (walk_state NAME ARGS...) in a shell of its own, so
# that a fault ends the state, not the walk; its status goes to $out/NAME.status.
run_state() {
  local name=$1 running
  if [ -n "${WALK_STATES:-}" ] && [[ " $WALK_STATES " != *" $name "* ]]; then return 0; fi
  if [ "$name" != start ]; then
    while running=$(running_states) && [ "$(echo "$running" | grep -c .)" -ge "$walk_jobs" ]; do
      # shellcheck disable=SC2086 # one pid a word
      wait -n $running 2>/dev/null || true
    done
  fi
  if [ $((SECONDS - walk_start)) -ge "$budget" ]; then
    skipped_states+=("$name")
    return 0
  fi
  if [ "$name" = start ]; then
    set +e
    (set -eE; note_failed_commands; walk_state "$@")
    echo $? >"$out/$name.status"
    set -e
    # The states after it start from the same preferences.
    cp "$work/settings.conf" "$settings"
    return 0
  fi
  state_count=$((state_count + 1))
  local first=$((displays - 1 + state_count * 9))
  (
    set +e
    (
      set -eE
      note_failed_commands
      start_free_xvfb "$first" $((first + 8)) 1280x1024 "$out/xvfb-$name.log"
      display=$started_display
      state_xvfb=$started_pid
      export DISPLAY=$display
      isolate_home "$work/$name"
      mkdir -p "$(dirname "${settings/#$XDG_CONFIG_HOME/$work/$name/config}")"
      cp "$work/settings.conf" "${settings/#$XDG_CONFIG_HOME/$work/$name/config}"
      walk_state "$@"
    )
    echo $? >"$out/$name.status"
  ) &
  state_pids[$name]=$!
}

# Every menu at the starting point, in an empty document and with a sound selected; with
# the other objects and the slice of time, the menus whose items depend on the selection.
selection_menus="menu.edit menu.audio menu.video menu.arrange"
run_state start "Strovane-AV" "" all ""
if [ -z "${WALK_STATES:-}" ] || [[ " $WALK_STATES " == *" start "* ]]; then
  [ -s "$out/menubar.txt" ] || fail "the menu bar was not found from the starting point"
fi
# A document window bears its name, with a "*" after it while there are unsaved changes (the
# import named on the command line makes some, sooner or later than the window shows).
run_state sound "^Sound\*?$" select_all all "" "$(package Sound)" "$tone"
run_state slice "^Slice\*?$" select_slice "$selection_menus" "" "$(package Slice)" "$tone"
run_state group "^Group\*?$" select_all "$selection_menus" build_group "$(package Group)" "$tone"
run_state processor "^Processor\*?$" select_all "$selection_menus" build_processor "$(package Processor)" "$tone"
run_state text "^Text\*?$" select_all "$selection_menus" build_text "$(package Text)"
run_state effect "^Effect\*?$" select_all "$selection_menus" build_video_effect "$(package Effect)" "$still"
run_state movie "^Movie\*?$" select_all "$selection_menus" "" "$(package Movie)" "$movie"
run_state still "^Still\*?$" select_all "$selection_menus" "" "$(package Still)" "$still"
# Two movies at one place overlap: what joins their pictures is selected with them.
run_state overlap "^Overlap\*?$" select_all "$selection_menus" "" "$(package Overlap)" "$movie" "$movie2"
run_state empty "^Empty\*?$" "" all "" "$(package Empty)"

# Only the states' own shells: `wait` with no pid at all would wait for every child of this
# shell, the walk's own Xvfb among them, which never ends.
running=$(running_states)
# shellcheck disable=SC2086 # one pid a word
[ -z "$running" ] || wait $running 2>/dev/null || true
# ---- what no state chose ----

# Items and keys that no state can choose, and why: "ID<TAB>reason" or "KEY (ID)<TAB>reason".
unchosen_reason() {
  case $1 in
    file.quit | file.close | "Ctrl+Q ("* | "Ctrl+W ("*) echo "ends the state: the end-to-end run quits and closes" ;;
    "Ctrl+Shift+L (edit.unlock)") echo "Unlock is enabled on a locked object only: its item is chosen right after Lock" ;;
    edit.trim) echo "never enabled: a clip is trimmed by dragging its edge, the item takes no selection" ;;
    audio.silence | audio.insertSilence)
      echo "hidden and never enabled: the Edit menu's one item (edit.silencePair) inserts silence or silences a slice, as the selection asks" ;;
    *) return 1 ;;
  esac
}

# Every item the menus showed in any state and every key of the key table that no state
# chose or pressed, printed; one not on unchosen_reason's list fails a walk of every state.
# An item of a list made at run time (an id ending in a number) counts as chosen when the
# state chose one of its list.
report_unchosen() {
  local what reason unlisted=0
  grep -h "^menu keys " "$out"/*.log 2>/dev/null | sed 's/^[^:]*": //' |
    awk -v RS='( [|] |\n)' '$0 != "" && $0 !~ />$/ { k = $0; sub(/=.*/, "", k); if (k != "") print k }' | sort -u >"$out/all-items.txt"
  cat "$out"/*-effects.txt 2>/dev/null | cut -f1 | sort -u >"$out/chosen-items.txt"
  sed 's/[.][0-9]*$//' "$out/chosen-items.txt" | sort -u >"$out/chosen-lists.txt"
  cat "$out"/*-keys.txt 2>/dev/null | sort -u | awk -F '\t' '{ print $1 " (" $2 ")" }' >"$out/keys-all.txt"
  cat "$out"/*-pressed.txt 2>/dev/null | sort -u | awk -F '\t' '{ print $1 " (" $2 ")" }' >"$out/keys-pressed.txt"
  {
    while read -r what; do
      grep -qxF -- "$what" "$out/chosen-items.txt" && continue
      [[ ! $what =~ [.][0-9]+$ ]] || ! grep -qxF -- "${what%.*}" "$out/chosen-lists.txt" || continue
      echo "item $what"
    done <"$out/all-items.txt"
    comm -23 "$out/keys-all.txt" "$out/keys-pressed.txt" | sed 's/^/key /'
  } >"$out/unchosen.txt"
  while read -r what; do
    if reason=$(unchosen_reason "${what#* }"); then
      echo "walk: never chosen: $what ($reason)"
    else
      echo "walk: never chosen: $what (no reason listed)" >&2
      unlisted=$((unlisted + 1))
    fi
  done <"$out/unchosen.txt"
  [ "$unlisted" -eq 0 ]
}

unchosen_ok=yes
report_unchosen || unchosen_ok=no

failed_states=()
for f in "$out"/*.status; do
  [ -e "$f" ] || continue
  [ "$(cat "$f")" = 0 ] || failed_states+=("$(basename "$f" .status)")
done
echo "walk: $((SECONDS - walk_start)) s"
# Every state is walked or the walk fails: what was not walked is said last, with the
# verdict, where a reader of the last lines sees it.
not_walked=
[ "${#skipped_states[@]}" -eq 0 ] ||
  not_walked="NOT WALKED (the budget of $budget s was spent; WALK_BUDGET raises it): ${skipped_states[*]}"
[ "${#failed_states[@]}" -eq 0 ] || fail "faults in the states: ${failed_states[*]} (see $runlog)${not_walked:+; $not_walked}"
# Only a walk of every state tells what no state chooses.
if [ "$unchosen_ok" = no ] && [ -z "${WALK_STATES:-}" ] && [ -z "$not_walked" ]; then
  if [ "${WALK_CHECKS:-fail}" = report ]; then
    echo "walk: CHECK: items or keys that no state chose and that have no reason listed in the walk (see above)" >&2
  else
    fail "items or keys that no state chose and that have no reason listed in the walk (see above)"
  fi
fi
if [ -s "$out/checks-reported.txt" ]; then
  echo "walk: $(wc -l <"$out/checks-reported.txt") checks not met (WALK_CHECKS=report: listed, not failed):" >&2
  sed 's/^/walk:   /' "$out/checks-reported.txt" >&2
fi
[ -z "$not_walked" ] || fail "$not_walked"
echo "walk: passed"
