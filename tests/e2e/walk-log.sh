# Sourced by the walk (tests/e2e/walk.sh), never run: reading the application's log as it
# grows, and when a step has settled. Needs $log (the log's path).
#
# Under STROVANE_LOG_MENUS the application logs each item and key command it runs ("action
# ID begins", "action ID returned"), each window it shows or hides ("window shown CLASS
# ..."), and each key once it has handled it ("key done KEY"). A step marks the log before
# its keys (log_mark) and waits until they have settled (await_settled), never a fixed time.
# The log is followed from an open descriptor by the shell itself: a wait polls without
# starting a process (on a loaded machine, starting them is what takes the time).

follow_fd= followed= follow_rest=
declare -A menu_items_line=() menu_keys_line=()
# What the lines read since the mark held: items begun and returned, windows shown and
# hidden, keys handled; the last item begun.
marked_begun=0 marked_returned=0 marked_shown=0 marked_hidden=0 marked_keys=0 marked_item= marked_key_names=" "
# and the menus that wrote their items (" ID ID "), each menu's last two lines kept.
marked_menus=" "
# and the focus: the last line that told where it went, and how many did since the mark.
last_focus= marked_focus=0
# Every window shown and hidden since the state began; a step (step_mark) keeps the counts
# it began with.
all_shown=0 all_hidden=0 step_shown= step_hidden=
# The menu item a step chose (log_mark ID): whether it has begun since the mark, and the
# windows shown since it began that still stand (" CLASS "NAME" |" each; a window shown twice
# is there twice, and its hiding takes one away), progress windows apart.
await_item= item_begun=0 item_windows=
step_mark() { log_mark "$@"; step_shown=$all_shown step_hidden=$all_hidden; }
# Reads the lines the application has written since the last read (a line not yet ended is
# kept for the next) and counts them.
follow_log() {
  local line id
  if [ "$followed" != "$log" ]; then
    [ -z "$follow_fd" ] || exec {follow_fd}<&-
    exec {follow_fd}<"$log"
    followed=$log follow_rest=
    menu_items_line=() menu_keys_line=() last_focus= all_shown=0 all_hidden=0 step_shown= step_hidden=
  fi
  while :; do
    if ! IFS= read -r line <&"$follow_fd"; then
      follow_rest+=$line
      return 0
    fi
    line=$follow_rest$line
    follow_rest=
    case $line in
      "action "*" begins")
        marked_begun=$((marked_begun + 1)) marked_item=${line#action }
        [ -z "$await_item" ] || [ "$line" != "action $await_item begins" ] || item_begun=1 ;;
      "action "*" returned") marked_returned=$((marked_returned + 1)) ;;
      "window shown "*)
        marked_shown=$((marked_shown + 1)) all_shown=$((all_shown + 1))
        if [ "$item_begun" -eq 1 ]; then
          window_of_line "${line#window shown }"
          [[ $window_named == *' "MINewProgressBarDlg"' ]] || item_windows+=" $window_named |"
        fi ;;
      "window hidden "*)
        marked_hidden=$((marked_hidden + 1)) all_hidden=$((all_hidden + 1))
        if [ "$item_begun" -eq 1 ]; then
          window_of_line "${line#window hidden }"
          [[ $item_windows != *" $window_named |"* ]] || item_windows=${item_windows/" $window_named |"/}
        fi ;;
      # The probe key (read_held) is not one of the walk's keys.
      "key done Tools") ;;
      "key done "*) marked_keys=$((marked_keys + 1)) marked_key_names+="${line#key done } " ;;
      "focus "*) last_focus=$line marked_focus=$((marked_focus + 1)) ;;
      "menu keys "*)
        id=${line#menu keys } id=${id%% *}
        menu_keys_line[$id]=$line marked_menus+="$id " ;;
      "menu "*": "*) id=${line#menu } id=${id%%: *} menu_items_line[$id]=$line ;;
    esac
  done
}
# window_of_line REST: a window as its line (after "window shown ") names it, in
# $window_named: its class and name, not its title (a progress window changes its title as
# it goes).
window_of_line() { local rest=${1#* \"}; printf -v window_named '%s "%s"' "${1%% *}" "${rest%%\"*}"; }
# log_mark [ID]: marks the log; the steps after it are read from there. With ID, the menu item
# the step chooses: the step settles only once that item has begun (settled).
log_mark() {
  await_item=
  follow_log
  marked_begun=0 marked_returned=0 marked_shown=0 marked_hidden=0 marked_keys=0 marked_item= marked_menus=" "
  marked_key_names=" "
  marked_focus=0
  await_item=${1:-} item_begun=0 item_windows=
}

# settled KEYS: whether the keys sent since the mark have settled.
# A step that chose a menu item (log_mark ID) settles once that item has begun (its menu goes
# first, and the Return on it is handled before it begins: on a slow build, seconds before),
# and then once everything begun has returned, or while a window it showed since stands (a
# modal one, inside which it runs until the window closes). A progress window apart: the item
# still works under it, and what it shows next (an alert that tells how it went) is to come.
# Other steps: a window was shown, or nothing runs any more and the last of the KEYS was
# handled, an item returned or a window was hidden.
settled() {
  follow_log
  if [ -n "$await_item" ]; then
    [ "$item_begun" -eq 1 ] || return 1
    [ "$marked_begun" -gt "$marked_returned" ] || return 0
    [ -n "$item_windows" ]
    return
  fi
  [ "$marked_shown" -eq 0 ] || return 0
  [ "$marked_begun" -le "$marked_returned" ] || return 1
  [ "$marked_keys" -ge "$1" ] || [ "$marked_returned" -gt 0 ] || [ "$marked_hidden" -gt 0 ]
}
