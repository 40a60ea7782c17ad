# Shared by the end-to-end scripts (sourced, never run): the display, the clean-up, the waits
# for windows and the application's log, starting and quitting the application, and the
# sounds it writes read from outside.
#
#   e2e_begin NAME BUILD_DIR [FIRST LAST]
#                                   checks the application, makes BUILD_DIR/NAME (the pictures
#                                   and logs) and a work folder, starts Xvfb on the first free
#                                   display from FIRST to LAST (default 91 to 250; scripts run
#                                   side by side take ranges apart), isolates the home
#                                   (E2E_DISPLAYS="FIRST LAST" bounds them all); the
#                                   screen is E2E_SCREEN pixels (default 1280x1024)
# After it: $app, $out, $work, $runlog (the script's own log: every wait, xdotool's errors,
# the stacks of a hang), $show_seconds (SHOW_SECONDS, default 5).

e2e_name=e2e
app_pid=
second_pid=
xvfb_pid=
wide_pid=
work=
out=
runlog=/dev/null

# The time since START (an $EPOCHREALTIME), in seconds with one decimal.
seconds_since() {
  local now=${EPOCHREALTIME/./} start=${1/./}
  local tenths=$(((now - start) / 100000))
  echo "$((tenths / 10)).$((tenths % 10))"
}

# A line in the run's log, after the time of day (UTC, to the millisecond). Written by the
# shell itself: the walk notes every step, and starting processes is what a loaded machine
# makes slow.
note() {
  local now=$EPOCHREALTIME
  local fraction=${now#*.}
  TZ=UTC printf '%(%H:%M:%S)T.%s %s\n' "${now%.*}" "${fraction:0:3}" "$*" >>"$runlog"
}

# Whether the application started last still runs (a zombie counts as ended).
app_running() {
  [ -n "$app_pid" ] || return 1
  kill -0 "$app_pid" 2>/dev/null || return 1
  # Read by the shell itself: waits ask this many times a second.
  local line
  read -r line 2>/dev/null <"/proc/$app_pid/stat" || return 1
  [[ ${line##*) } != Z* ]]
}

# Every thread's stack of the running application, into the run's log.
record_stacks() {
  local why=$1
  app_running || return 0
  note "the stacks of every thread of $app_pid ($why):"
  # The release tree keeps its debug information beside the objects (split DWARF); an object
  # taken from the compiler cache names the folder it was first compiled in, so gdb is told
  # to look in this tree as well.
  timeout 120 gdb -p "$app_pid" -batch -iex "set debug-file-directory $(cd "$(dirname "$app")/.." && pwd):/usr/lib/debug" \
    -ex 'set pagination off' -ex 'thread apply all bt' </dev/null >>"$runlog" 2>&1 ||
    note "gdb could not take the stacks"
  echo "$e2e_name: the stacks of every thread are in $runlog" >&2
}

fail() {
  echo "$e2e_name: $*" >&2
  note "FAILED: $*"
  # What was on the screen, for the person reading the failure.
  if [ -n "$app_pid" ] && [ -n "${DISPLAY:-}" ]; then
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>>"$runlog"); do
      echo "$e2e_name: window $w \"$(xdotool getwindowname "$w" 2>>"$runlog")\"" >&2
    done
    xwd -root -silent -out "$out/failure.xwd" 2>>"$runlog" || true
  fi
  exit 1
}

# The application ended while it was awaited: its status and the end of its log.
fail_ended() {
  local what=$1 status=0
  wait "$app_pid" 2>/dev/null || status=$?
  local pid=$app_pid
  app_pid=
  fail "the application ($pid) ended with status $status $what; its log (${app_log:-?}) ends with:
$(tail -n 25 "${app_log:-/dev/null}" 2>/dev/null)"
}

# ---- waiting on the application ----
# On a loaded machine the application's main thread can wait many seconds for a core: a
# wait gives up when the application makes no progress, not when it is slow. Its progress
# is its processor time (user and system, from /proc) and the bytes it writes; a wait ends
# once both have stood still for its SECONDS, or at its cap whatever happens (WAIT_CAP_FACTOR
# times SECONDS, default 10, and never under WAIT_CAP_MIN seconds, default 120). Without a
# running application a wait is a plain deadline of SECONDS.

# The application's progress, "CPU:WRITTEN": its main thread's processor time (ticks) and the
# bytes it has written (its log, the window system); empty once it has ended. The main
# thread only: the audio clock and the feeders keep an idle application's other threads
# ticking.
app_progress() {
  progress=
  [ -n "$app_pid" ] || return 0
  local line fields key value written=0
  read -r line 2>/dev/null <"/proc/$app_pid/task/$app_pid/stat" || return 0
  # The name in parentheses may hold spaces: the fields are read after it (the state is the
  # first, user and system time the twelfth and thirteenth).
  read -ra fields <<<"${line##*) }"
  [ "${fields[0]}" != Z ] || return 0
  while read -r key value; do
    [ "$key" != wchar: ] || { written=$value; break; }
  done 2>/dev/null <"/proc/$app_pid/io" || true
  progress="$((fields[11] + fields[12])):$written"
}

# stall_begin SECONDS: starts a wait. Its state lives in the caller's locals, which the
# caller declares: `local stall_seconds stall_start stall_since stall_cap stall_seen stall_why`.
stall_begin() {
  local factor=${WAIT_CAP_FACTOR:-10} least=${WAIT_CAP_MIN:-120} cap
  stall_seconds=$1
  stall_start=$EPOCHREALTIME
  stall_since=${EPOCHREALTIME/./}
  cap=$((stall_seconds * factor))
  [ "$cap" -ge "$least" ] || cap=$least
  stall_cap=$((stall_since + cap * 1000000))
  local progress
  app_progress
  stall_seen=$progress
  stall_why=
}

# stall_over: true once the wait begun with stall_begin must end; $stall_why then says why.
# The application makes progress while it writes, or while its main thread is busy for a
# tenth of the time at least (an idle one wakes now and then, and that is no progress).
stall_over() {
  local now=${EPOCHREALTIME/./} seen progress
  if [ "$now" -ge "$stall_cap" ]; then
    stall_why="the application was busy all along, but the cap of $(((stall_cap - ${stall_start/./}) / 1000000)) s has passed"
    return 0
  fi
  app_progress
  seen=$progress
  if [ -n "$seen" ] && [ -n "$stall_seen" ]; then
    # A tick is 10 ms: busy for a tenth of the time since the last progress, over a second.
    if [ "${seen#*:}" != "${stall_seen#*:}" ] ||
      { [ $((now - stall_since)) -ge 1000000 ] &&
        [ $(((${seen%%:*} - ${stall_seen%%:*}) * 100000)) -ge $((now - stall_since)) ]; }; then
      stall_seen=$seen
      stall_since=$now
      return 1
    fi
  fi
  [ $((now - stall_since)) -ge $((stall_seconds * 1000000)) ] || return 1
  if [ -n "$seen" ]; then
    stall_why="the application's main thread stood idle and wrote nothing for $stall_seconds s"
  else
    stall_why="$stall_seconds s have passed"
  fi
  return 0
}

# unasked_alert SEEN: whether the application shows an alert nobody waited for: one shown
# after the first SEEN "window shown QMessageBox" lines of its log, or one that still stands
# (shown and not hidden since). Its text (the "alert text: " line logged as it shows) in
# $alert_said: the first new one's, else the last one's. No alert counts until its text is in
# the log.
unasked_alert() {
  local seen=$1 found
  alert_said=
  [ -n "${app_log:-}" ] && [ -r "$app_log" ] || return 1
  found=$(grep -a -e '^window shown QMessageBox ' -e '^window hidden QMessageBox ' -e '^alert text: ' "$app_log" 2>/dev/null |
    awk -v seen="$seen" '
    /^window shown QMessageBox / { shown++ }
    /^window hidden QMessageBox / { hidden++ }
    /^alert text: / { texts++; text[texts] = substr($0, 13) }
    END {
      if (texts < shown) exit
      if (shown > seen) print "alert: " text[seen + 1]
      else if (shown > hidden) print "alert: " text[shown]
    }')
  [ -n "$found" ] || return 1
  alert_said=${found#alert: }
}

# poll_until SECONDS WHAT CHECK [ARGS...]: the one loop of every wait: runs the command CHECK
# ARGS... every $poll_every seconds (default 0.05) until it succeeds. Fails at once when the
# application has ended, or, when the caller set $wait_alerts (the count of "window shown
# QMessageBox" lines before the step), when an alert nobody waited for shows (unasked_alert),
# naming its text. Returns 1 once the wait is over (see stall_over); $wait_why then says why:
# the reason CHECK last gave (it may set $wait_why), how long, and the wait's own.
poll_until() {
  local poll_seconds=$1 poll_what=$2 poll_alerts=${wait_alerts:-}
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  # The waits CHECK itself runs are its own affair.
  local wait_alerts=
  shift 2
  stall_begin "$poll_seconds"
  while :; do
    wait_why=
    "$@" && return 0
    if [ -n "$poll_alerts" ] && unasked_alert "$poll_alerts"; then
      fail "the application showed an alert: \"$alert_said\" (after $(seconds_since "$stall_start") s of the wait: $poll_what)"
    fi
    if [ -n "$app_pid" ] && ! app_running; then
      fail_ended "while waiting $(seconds_since "$stall_start") s ($poll_what)"
    fi
    if stall_over; then
      wait_why="${wait_why:+$wait_why; }waited $(seconds_since "$stall_start") s; $stall_why"
      note "gave up: $poll_what ($wait_why)"
      return 1
    fi
    sleep "${poll_every:-0.05}"
  done
}

# await_until SECONDS WHAT CHECK [ARGS...]: poll_until, or the stacks of every thread recorded
# and the run failed with WHAT and why.
await_until() {
  poll_until "$@" && return 0
  record_stacks "$2"
  fail "$2 ($wait_why)"
}

# window_named VAR PATTERN: whether a visible window's name matches PATTERN (xdotool's
# --name); its id then in VAR. An error of xdotool (a window destroyed during the search) or an
# empty answer is "no"; the errors go to the run's log.
window_named() {
  local ids
  ids=$(xdotool search --onlyvisible --name "$2" 2>>"$runlog") || true
  [ -n "$ids" ] || return 1
  printf -v "$1" '%s' "${ids%%$'\n'*}"
}
no_window_named() { local id; ! window_named id "$1"; }

# await_window VAR SECONDS PATTERN [WHAT]: waits until a visible window's name matches PATTERN
# and puts its id in VAR. Fails at once when the application has ended. When the wait is over
# (see stall_over): with WHAT, records every thread's stack and fails; without, returns 1 (the
# caller tries again).
await_window() {
  local var=$1 seconds=$2 pattern=$3 what=${4:-} start=$EPOCHREALTIME
  local poll_every=0.1
  if [ -n "$what" ]; then
    await_until "$seconds" "no window \"$pattern\": $what" window_named "$var" "$pattern"
  else
    poll_until "$seconds" "no window \"$pattern\"" window_named "$var" "$pattern" || return 1
  fi
  note "window \"$pattern\" shown after $(seconds_since "$start") s"
}

# await_gone SECONDS PATTERN: waits until no visible window's name matches PATTERN; 1 if one
# still shows when the wait is over.
await_gone() {
  local poll_every=0.1
  poll_until "$1" "a window \"$2\" still shows" no_window_named "$2"
}

e2e_cleanup() {
  local status=$?
  # Nothing here may end the clean-up early: a killed process's status is not a failure.
  set +e
  trap - EXIT
  pictures_to_png
  local pid
  for pid in "$app_pid" "$second_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for pid in "$wide_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -z "$work" ] || rm -rf "$work"
  [ "$status" -eq 0 ] || echo "$e2e_name: FAILED; screenshots and logs in $out (the run's own log: $runlog)" >&2
  exit "$status"
}

# The first display number nobody holds, from $1 to $2; Xvfb itself refuses one taken meanwhile.
# E2E_DISPLAYS ("FIRST LAST") bounds every script's displays on a machine whose other numbers
# belong to others: the range asked for is cut to it, or, when it lies outside, replaced by it.
# A cut range may keep a single number or a few, all taken: the rest of E2E_DISPLAYS follows
# it, so that the script still finds a display where there is one.
free_display() {
  local n from=$1 to=$2 numbers
  numbers=$(seq "$from" "$to")
  if [ -n "${E2E_DISPLAYS:-}" ]; then
    local low high
    read -r low high <<<"$E2E_DISPLAYS"
    [ "$from" -ge "$low" ] || from=$low
    [ "$to" -le "$high" ] || to=$high
    if [ "$from" -gt "$to" ]; then
      numbers=$(seq "$low" "$high")
    else
      numbers=$(seq "$from" "$to"; seq "$low" "$((from - 1))"; seq "$((to + 1))" "$high")
    fi
  fi
  for n in $numbers; do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      echo ":$n"
      return 0
    fi
  done
  return 1
}

# start_xvfb DISPLAY SIZE LOG: starts Xvfb and waits until it answers; its pid in $started_pid.
# The display is ours once its lock file names our server: a server of another script that
# took the number meanwhile answers too. Returns 1 when ours ended because the number was
# taken (start_free_xvfb then tries the next one).
start_xvfb() {
  local display=$1 size=$2 log=$3 lock=/tmp/.X${1#:}-lock
  # -noreset: a server that resets when its last client goes refuses the next one for a
  # moment (an application started right after another one quit).
  Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp -noreset >"$log" 2>&1 &
  started_pid=$!
  for _ in $(seq 1 100); do
    if [ "$(tr -d ' \n' 2>/dev/null <"$lock")" = "$started_pid" ] &&
      DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>>"$runlog"; then
      return 0
    fi
    if ! kill -0 "$started_pid" 2>/dev/null; then
      wait "$started_pid" 2>/dev/null || true
      grep -q "already active" "$log" && return 1
      fail "Xvfb did not start on $display: $(cat "$log")"
    fi
    sleep 0.05
  done
  [ "$(tr -d ' \n' 2>/dev/null <"$lock")" = "$started_pid" ] || fail "Xvfb on $display holds no lock of its own"
  DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>>"$runlog" || fail "Xvfb on $display does not answer"
}

# start_free_xvfb FIRST LAST SIZE LOG: Xvfb (start_xvfb) on the first free display from FIRST
# to LAST; a number another script took meanwhile is passed over. The display in
# $started_display, the server's pid in $started_pid.
start_free_xvfb() {
  local first=$1 last=$2 size=$3 log=$4 try
  for try in 1 2 3 4 5 6 7 8; do
    started_display=$(free_display "$first" "$last") || fail "no free X display number from $first to $last"
    start_xvfb "$started_display" "$size" "$log" && return 0
    note "the X display $started_display was taken meanwhile: another one is tried"
  done
  fail "no X display from $first to $last could be had"
}

# isolate_home DIR: the home and the desktop's folders (settings, state, cache, runtime) under
# DIR, so that applications run side by side share nothing.
isolate_home() {
  export HOME=$1/home XDG_CONFIG_HOME=$1/config XDG_STATE_HOME=$1/state XDG_CACHE_HOME=$1/cache
  export XDG_DATA_HOME=$1/data XDG_RUNTIME_DIR=$1/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

e2e_begin() {
  e2e_name=$1
  local build=$2
  app=$build/App/strovane-av
  out=$build/$e2e_name
  show_seconds=${SHOW_SECONDS:-5}
  [ -x "$app" ] || { echo "$e2e_name: no application at $app" >&2; exit 1; }
  rm -rf "$out"
  mkdir -p "$out"
  runlog=$out/$e2e_name.log
  : >"$runlog"
  work=$(mktemp -d)
  trap e2e_cleanup EXIT

  start_free_xvfb "${3:-91}" "${4:-250}" "${E2E_SCREEN:-1280x1024}" "$out/xvfb.log"
  xvfb_pid=$started_pid
  export DISPLAY=$started_display

  # A person's own settings never take part: a fresh home, the null audio device.
  isolate_home "$work"
  export STROVANE_AUDIO=null
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY STROVANE_CAMERA
}

# The whole screen, or one window: Xvfb's root picture shows popup menus black, so a
# menu is taken on its own. Pictures are compared as taken; they become PNG files once, at
# the end (one converter run: starting it is what takes time on a loaded machine).
screenshot() {
  if [ -n "${2:-}" ]; then
    xwd -id "$2" -silent -out "$out/$1.xwd" 2>>"$runlog"
  else
    xwd -root -silent -out "$out/$1.xwd" 2>>"$runlog"
  fi
}

# A picture that cannot be converted (an empty one: its window went while it was taken) is
# named and kept as it is; the others are converted all the same.
pictures_to_png() {
  local inputs=() outputs=() pictures=() n=0 f
  for f in "$out"/*.xwd; do
    [ -e "$f" ] || continue
    if [ ! -s "$f" ]; then
      echo "$e2e_name: the picture $f is empty" >&2
      continue
    fi
    inputs+=(-i "$f")
    outputs+=(-map "$n" "${f%.xwd}.png")
    pictures+=("$f")
    n=$((n + 1))
  done
  [ "$n" -gt 0 ] || return 0
  if ffmpeg -loglevel error -y "${inputs[@]}" "${outputs[@]}" 2>>"$runlog"; then
    rm -f "${pictures[@]}"
    return 0
  fi
  # One bad picture fails the run of all: each is converted on its own.
  for f in "${pictures[@]}"; do
    if ffmpeg -loglevel error -y -i "$f" "${f%.xwd}.png" 2>>"$runlog"; then
      rm -f "$f"
    else
      rm -f "${f%.xwd}.png"
      echo "$e2e_name: the picture $f cannot be converted" >&2
    fi
  done
}

# The application's visible windows, one id a line.
visible_windows() {
  xdotool search --onlyvisible --pid "$app_pid" 2>>"$runlog" | sort || true
}

# start_app LOG TITLE [ARGS...]: starts the application with the arguments; leaves its window
# id in $window once a window named TITLE shows and the splash has gone.
start_app() {
  local log=$1 title=$2
  shift 2
  app_log=$log
  note "starting $app $* (log: $log)"
  QT_QPA_PLATFORM=xcb "$app" "$@" >"$log" 2>&1 &
  app_pid=$!
  await_window window "$show_seconds" "$title" "the application's first window (log: $log)"
  await_painted "$title" 0 "the application's first window"
  # The splash stays two seconds over the windows: the steps begin once it has gone.
  await_gone 5 "^Splash$" || true
}

# How many windows whose title matches PATTERN (a regular expression, as xdotool takes it) the
# application has logged as painted for the first time since shown ("window painted",
# STROVANE_LOG_MENUS).
painted_count() {
  local pattern=$1 line title n=0
  while IFS= read -r line; do
    title=${line%\"}
    title=${title##*\" \"}
    [[ $title =~ $pattern ]] && n=$((n + 1))
  done < <(grep -a '^window painted ' "$app_log" 2>/dev/null || true)
  echo "$n"
}

# await_painted PATTERN COUNT WHAT: under STROVANE_LOG_MENUS, waits until more than COUNT
# windows whose title matches PATTERN were logged as painted (see painted_count); fails with
# WHAT once the application makes no progress, and at once when an alert shows meanwhile or
# one stands (as await_line). Without the log (no STROVANE_LOG_MENUS here, and no "window
# shown" line in the application's log) it returns at once.
painted_more() { [ "$(painted_count "$1")" -gt "$2" ]; }
await_painted() {
  [ -n "${STROVANE_LOG_MENUS:-}" ] || grep -q '^window shown ' "$app_log" 2>/dev/null || return 0
  local pattern=$1 count=$2 what=$3 start=$EPOCHREALTIME wait_alerts
  wait_alerts=$(alerts_so_far)
  await_until "$show_seconds" "the application never logged a window \"$pattern\" painted: $what" painted_more "$pattern" "$count"
  note "window \"$pattern\" painted after $(seconds_since "$start") s"
}

# await_picture NAME CHECK WHAT [WINDOW]: steady pictures of the window (steady_shot) until the
# command CHECK, given the picture's name, accepts one: a step the application has logged as
# done may still be on its way to the screen (the repaint comes after the log line, and a
# loaded machine delays it). Fails with WHAT once the application makes no progress and the
# last steady picture is still refused; a CHECK may say why it refused in $picture_why.
await_picture() {
  local name=$1 check=$2 what=$3 id=${4:-$window}
  local poll_every=0.2
  await_until "$show_seconds" "$what" picture_accepted "$name" "$check" "$id" "$what"
}
# picture_accepted NAME CHECK WINDOW WHAT: a steady picture of the window that CHECK accepts;
# why not in $wait_why.
picture_accepted() {
  steady_what=$4 steady_shot "$1" "$3"
  picture_why=
  "$2" "$1" && return 0
  wait_why="${picture_why:+$picture_why; }picture $1"
  return 1
}

# steady_shot NAME [WINDOW]: a picture of the window ($window by default; "root": the whole
# screen) that two shots 0.2 s apart agree on: a window still drawing what the last step
# changed is taken again, until the application makes no progress (see stall_over); then the
# run fails, naming WHAT the picture was for ($steady_what, default the picture's name).
steady_shot() {
  local name=$1 id=${2:-$window}
  [ "$id" != root ] || id=
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  screenshot "$name" "$id"
  stall_begin "$show_seconds"
  while :; do
    sleep 0.2
    screenshot "$name-again" "$id"
    if cmp -s "$out/$name.xwd" "$out/$name-again.xwd"; then
      rm -f "$out/$name-again.xwd"
      return 0
    fi
    mv "$out/$name-again.xwd" "$out/$name.xwd"
    if stall_over; then
      fail "the window never stood still for the picture ${steady_what:-$name} (waited $(seconds_since "$stall_start") s; $stall_why)"
    fi
  done
}

# refocus_window WINDOW: the keyboard taken from WINDOW and given back, so that the application
# is told anew that WINDOW has it. Under Xvfb, with no window manager, a modal window that
# comes and goes while a script focuses the window behind it can leave the window system's
# focus on WINDOW and the application counting no window active: keys still reach WINDOW,
# but its menu bar's Alt keys open nothing.
refocus_window() {
  local root
  root=$(xdotool search --maxdepth 0 --name '' 2>>"$runlog" | head -n 1 || true)
  [ -z "$root" ] || xdotool windowfocus --sync "$root" 2>>"$runlog" || true
  xdotool windowfocus --sync "$1" 2>>"$runlog" || true
}

# save_with_keys: Ctrl+S in the document's window until the log says "Saved" once more; the
# key is pressed again every three seconds, as one that came while an import's progress
# window held the keyboard went to it. The log says "Saved" as the save begins; the save is
# over once the application logs "document saved" (STROVANE_LOG_MENUS; see await_saved).
# Returns 1 when the application ended or stalled, or said the save failed.
save_with_keys() {
  local n done_before failed_before alerts_before sent=0 stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  n=$(grep -cF "Saved" "$app_log" || true)
  done_before=$(grep -c '^document saved ' "$app_log" || true)
  failed_before=$(grep -c '^document not saved ' "$app_log" || true)
  alerts_before=$(grep -c '^window shown QMessageBox ' "$app_log" || true)
  stall_begin "$show_seconds"
  while [ "$(grep -cF "Saved" "$app_log" || true)" -le "$n" ]; do
    if [ $((${EPOCHREALTIME/./} - sent)) -ge 3000000 ]; then
      # Pressed again: the window is given the keyboard anew (see refocus_window). A modal
      # window that came and went may have left the window system's focus on the window and
      # the application counting none active, so that its shortcuts do nothing.
      if [ "$sent" -eq 0 ]; then
        xdotool windowfocus --sync "$window" 2>>"$runlog" || true
      else
        note "Ctrl+S saved nothing yet: the window is given the keyboard anew, and the key pressed again"
        refocus_window "$window"
      fi
      xdotool key --clearmodifiers ctrl+s
      sent=${EPOCHREALTIME/./}
    fi
    app_running && ! stall_over || return 1
    sleep 0.1
  done
  await_saved "$done_before" "$failed_before" "$alerts_before"
}

# await_saved COUNT FAILED [ALERTS]: waits until the application has logged more than COUNT
# saves as over ("document saved PATH", STROVANE_LOG_MENUS); 1 when it logs more than FAILED
# "document not saved", ends or makes no progress (see stall_over; $save_why says which). An
# alert shown during the save (more than ALERTS) holds it until answered: with
# $save_alert_expected set the wait ends there (the caller answers it), else it fails naming
# the alert's text. An application run without that
# log (no "window shown" line) is done once the window's title no longer marks the document
# edited ("*") and has stayed so for a second.
await_saved() {
  local count=$1 failed=$2 alerts=${3:-} stall_seconds stall_start stall_since stall_cap stall_seen stall_why clean_since=
  save_why=
  stall_begin "$show_seconds"
  if ! grep -q '^window shown ' "$app_log"; then
    while :; do
      if [[ "$(xdotool getwindowname "$window" 2>>"$runlog" || true)" == *"*" ]]; then
        clean_since=
      else
        [ -n "$clean_since" ] || clean_since=${EPOCHREALTIME/./}
        [ $((${EPOCHREALTIME/./} - clean_since)) -lt 1000000 ] || return 0
      fi
      app_running || { save_why="the application ended"; return 1; }
      ! stall_over || { save_why=$stall_why; return 1; }
      sleep 0.1
    done
  fi
  while [ "$(grep -c '^document saved ' "$app_log" || true)" -le "$count" ]; do
    if [ -n "$alerts" ] && [ "$(grep -c '^window shown QMessageBox ' "$app_log" || true)" -gt "$alerts" ]; then
      if [ -n "${save_alert_expected:-}" ]; then
        note "the save showed an alert, as expected: $(grep -a '^alert text: ' "$app_log" | tail -n 1)"
        return 0
      fi
      save_why="the save showed an alert: \"$(grep -a '^alert text: ' "$app_log" | tail -n 1 | sed 's/^alert text: //')\""
      return 1
    fi
    if [ "$(grep -c '^document not saved ' "$app_log" || true)" -gt "$failed" ]; then
      save_why="the application says: $(grep '^document not saved ' "$app_log" | tail -n 1)"
      return 1
    fi
    app_running || { save_why="the application ended"; return 1; }
    ! stall_over || { save_why="no \"document saved\" in the log: $stall_why"; return 1; }
    sleep 0.1
  done
  note "the save was over after $(seconds_since "$stall_start") s"
}

# save_or_fail WHAT: the document saved with Ctrl+S (save_with_keys), or the run fails.
save_or_fail() {
  save_with_keys && return 0
  app_running || fail_ended "while saving $1"
  record_stacks "Ctrl+S did not save $1"
  local alert=
  # An alert left standing takes the keys: named, with its text.
  if [ "$(grep -c '^window shown QMessageBox ' "$app_log" || true)" -gt "$(grep -c '^window hidden QMessageBox ' "$app_log" || true)" ]; then
    alert="; an alert stands: \"$(grep -a '^alert text: ' "$app_log" | tail -n 1 | sed 's/^alert text: //')\""
  fi
  fail "Ctrl+S did not save $1${save_why:+ ($save_why)}$alert (log: $app_log)"
}

# save_to PATH: File > Save To... (Ctrl+Alt+S) in the document's window with PATH typed;
# returns once the action has returned and PATH.ZOK holds an archive. An alert on the way
# fails the run with its text (as await_line).
save_to() {
  local copy=$1 n returned chooser
  n=$(count_lines "Save To $copy.ZOK")
  returned=$(count_lines "action file.saveTo returned")
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+alt+s
  await_window chooser $((show_seconds * 2)) "^Save to$" "Ctrl+Alt+S showed no \"Save to\" dialog"
  xdotool windowfocus --sync "$chooser" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$copy"
  xdotool key Return
  await_line "Save To $copy.ZOK" "$n" "the Save To of $copy"
  await_line "action file.saveTo returned" "$returned" "the Save To of $copy coming to its end"
  [ -f "$copy.ZOK/project.zov" ] || fail "Save To made no package at $copy.ZOK"
}

# menu_key WINDOW LETTER: presses Alt+LETTER in WINDOW to open a menu of its bar (the
# application runs with STROVANE_LOG_MENUS). Once the key is done, if no menu listed its
# items (a menu lists them while its key is down), the window gets the keyboard anew
# (refocus_window) and the key is pressed again. The caller waits for its menu as before.
menu_key() {
  local window=$1 letter=$2 key=${2^^} menus keys
  menus=$(grep -c '^menu keys ' "$app_log" || true)
  keys=$(grep -cx "key done $key" "$app_log" || true)
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers "alt+$letter"
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin "$show_seconds"
  while [ "$(grep -cx "key done $key" "$app_log" || true)" -le "$keys" ]; do
    [ "$(grep -c '^menu keys ' "$app_log" || true)" -le "$menus" ] || return 0
    app_running && ! stall_over || return 0
    sleep 0.05
  done
  [ "$(grep -c '^menu keys ' "$app_log" || true)" -le "$menus" ] || return 0
  note "Alt+$key was done and opened no menu: the window is given the keyboard anew, and the key pressed again"
  refocus_window "$window"
  xdotool key --clearmodifiers "alt+$letter"
}

# ---- the application's log and its menus (STROVANE_LOG_MENUS), for the roads ----

# The lines of the log that tell of an alert.
alerts_shown() { grep -E '^window shown QMessageBox ' "$app_log" || true; }

# expect_held WHAT PATTERN: the state held (read_held) matches PATTERN, a glob whose only
# special character is "*" ("[x]" and "[ ]" are the menu's own marks).
expect_held() {
  local pattern=$2
  pattern=${pattern//\[/\\[}
  pattern=${pattern//\]/\\]}
  read_held
  # shellcheck disable=SC2053
  [[ $held == $pattern ]] || fail "$1: the application holds \"$held\", not \"$2\""
}

# The processors Audio > Effect offers, as the menu last opened: "ID<TAB>TITLE" a line.
effect_items() {
  paste <(last_line "menu keys menu.processors " | sed 's/^[^:]*: //' | awk -v RS=' [|] ' '{ sub(/\n$/, ""); print }') \
    <(items_of menu.processors | sed 's/^\[.\]//')
}

# Opens Audio > Effect in the new document and keeps its items in $out/effects.txt.
read_effects() {
  local n
  n=$(count_lines "menu menu.processors: ")
  pick a menu.audio "Effect"
  await_line "menu menu.processors: " "$n" "Return opening Audio > Effect"
  xdotool key Escape Escape
  effect_items >"$out/effects.txt"
}

# How many lines of the application's log hold TEXT; the last of them.
count_lines() { grep -c -F -- "$1" "$app_log" 2>/dev/null || true; }
last_line() { grep -F -- "$1" "$app_log" | tail -n 1 || true; }

# await_line TEXT COUNT WHAT: waits until more than COUNT lines of the log hold TEXT; fails
# once the application has made no progress for twice SHOW_SECONDS (see stall_over), and at
# once when it shows an alert meanwhile or one stands (see unasked_alert), naming the alert's
# text: the step it waits on went wrong, and the alert holds the keys. A wait on an alert or
# while one stands on purpose says so: alert_expected=1 await_line ...
lines_more() { [ "$(count_lines "$1")" -gt "$2" ]; }
# The alerts shown so far, as poll_until's $wait_alerts takes them: none (no check) under
# $alert_expected.
alerts_so_far() { [ -n "${alert_expected:-}" ] || count_lines "window shown QMessageBox "; }
await_line() {
  local text=$1 count=$2 what=$3 wait_alerts
  wait_alerts=$(alerts_so_far)
  await_until $((show_seconds * 2)) "no \"$text\" in the log: $what" lines_more "$text" "$count"
}

# The items of a menu as it last opened ("[x]Title" for the enabled ones), one a line.
items_of() { last_line "menu $1: " | sed 's/^[^:]*: //' | awk -v RS=' [|] ' '{ sub(/\n$/, ""); print }'; }
# The items' ids of a menu as it last opened, one a line.
keys_of() { last_line "menu keys $1 \"" | sed 's/^[^:]*": //' | awk -v RS=' [|] ' '{ sub(/\n$/, ""); print }'; }
# The rank of item ID among the enabled items of menu MENU as it last opened: enabled_rank MENU
# ID; fails when the item is not there or disabled.
enabled_rank() {
  paste -d '\t' <(items_of "$1") <(keys_of "$1") | awk -F '\t' -v id="$2" '
    { k = $2; sub(/[=>].*/, "", k) }
    /^\[x\]/ { n++ }
    k == id { if ($1 ~ /^\[x\]/) { print n; found = 1 } exit }
    END { if (!found) exit 1 }'
}
focus_document() { xdotool windowfocus --sync "$window" 2>>"$runlog" || true; }

# await_exported FOLDER BEFORE COUNT WHAT: waits until the application has logged File > Export
# Raw Audio's action over more than COUNT times (the export runs inside it: its files are then
# whole, however many there are and whether or not its progress window ever showed), then
# takes the files FOLDER holds that BEFORE (a sorted list of its files) did not: their paths,
# one a line, in $exported. Fails naming WHAT when none came, and at once on an alert.
await_exported() {
  local folder=$1 before=$2 count=$3 what=$4
  await_line "action file.exportRawAudio returned" "$count" "$what"
  exported=$(comm -13 <(echo "$before") <(find "$folder" -type f | sort))
  [ -n "$exported" ] || fail "$what wrote no file"
}

# The user-command lines logged so far whose text after "USRCMD <time> : " matches PATTERN
# (an extended regular expression): commands_logged PATTERN.
commands_logged() { grep -acE "USRCMD .* : $1" "$app_log" || true; }
commands_more() { [ "$(commands_logged "$1")" -gt "$2" ]; }
# await_command PATTERN COUNT WHAT: waits for a user-command line matching PATTERN beyond the
# first COUNT; fails at once on an alert, as await_line does.
await_command() {
  local pattern=$1 count=$2 what=$3 wait_alerts
  wait_alerts=$(alerts_so_far)
  await_until $((show_seconds * 2)) "no further \"$pattern\" among the user's commands: $what" commands_more "$pattern" "$count"
}
# The rank of the item titled TITLE (before the tab of its key, if it shows one) among the
# enabled items of menu ID.
title_rank() {
  items_of "$1" | awk -v title="$2" '/^\[x\]/ { n++ } $0 == "[x]" title || index($0, "[x]" title "\t") == 1 { print n; found = 1; exit } END { if (!found) exit 1 }'
}
# downs RANK: Down to the RANKth item of an open menu (it opens on its first).
downs() {
  local i keys=()
  for ((i = 1; i < $1; i++)); do keys+=(Down); done
  [ "${#keys[@]}" -eq 0 ] || xdotool key "${keys[@]}"
}

# pick LETTER TOP TITLE [SUB SUBTITLE]: opens menu TOP of the document window ($window) with
# Alt+LETTER, goes down to the enabled item TITLE and presses Return; with SUB, TITLE is a
# submenu that Return opens, and SUBTITLE its item.
pick() {
  local letter=$1 top=$2 title=$3 sub=${4:-} subtitle=${5:-} n rank
  n=$(count_lines "menu $top: ")
  menu_key "$window" "$letter"
  await_line "menu $top: " "$n" "Alt+${letter^^} opening $top"
  rank=$(title_rank "$top" "$title") || { xdotool key Escape; fail "$top offers no enabled \"$title\": $(last_line "menu $top: ")"; }
  note "choosing \"$title\" ($rank. enabled of $top)"
  downs "$rank"
  if [ -z "$sub" ]; then
    xdotool key Return
    return 0
  fi
  n=$(count_lines "menu $sub: ")
  xdotool key Return
  await_line "menu $sub: " "$n" "Return opening $title"
  rank=$(title_rank "$sub" "$subtitle") || { xdotool key Escape Escape; fail "$title offers no enabled \"$subtitle\""; }
  note "choosing \"$subtitle\" ($rank. enabled of $sub)"
  downs "$rank"
  xdotool key Return
}

# object_records PACKAGE: where the saved package's objects stand, a line each, the fields
# apart by tabs: NAME, START, VERTICAL, LENGTH and ROUTING (the virtual output it feeds: "m3"
# mono 3, "s1" stereo 1, "?" none found) of each object record of the project (its name in
# 64 bytes, a flag, ..., its start time, its 32-bit vertical position, the document, its
# length).
object_records() {
  python3 - "$1/project.zov" <<'PY'
import re, struct, sys
data = open(sys.argv[1], 'rb').read()
time_tag, int_tag, flag_tag = (struct.pack('>I', t) for t in (1981, 1973, 1979))
# The virtual output an object feeds ("m3": mono 3, "s1": stereo 1): its still and copy
# counters (32-bit unsigned) come right before the routing's index and stereo flag.
routed = re.compile(re.escape(struct.pack('>I', 1974)) + b'....' + re.escape(struct.pack('>I', 1974)) + b'....' +
                    re.escape(int_tag) + b'(....)' + re.escape(int_tag) + b'(....)', re.S)
def routing(at):
    m = routed.search(data, at, at + 400)
    if not m:
        return '?'
    return ('s' if struct.unpack('>i', m.group(2))[0] else 'm') + str(struct.unpack('>i', m.group(1))[0])
at = data.find(flag_tag)
while at >= 0:
    name = data[at - 64:at]
    if at >= 64 and name[0:1].isalnum() and name.rstrip(b'\0').isascii() and b'\0' in name:
        start_at = data.find(time_tag, at, at + 200)
        if start_at >= 0 and data[start_at + 12:start_at + 16] == int_tag:
            length_at = data.find(time_tag, start_at + 20, start_at + 84)
            if length_at >= 0:
                print(name.split(b'\0')[0].decode(), struct.unpack('>q', data[start_at + 4:start_at + 12])[0],
                      struct.unpack('>i', data[start_at + 16:start_at + 20])[0],
                      struct.unpack('>q', data[length_at + 4:length_at + 12])[0], routing(length_at + 12), sep='\t')
    at = data.find(flag_tag, at + 1)
PY
}

# read_held [FOCUS]: what the application holds once it has handled every earlier key and
# click: the line it logs after a probe key that nothing answers (XF86Tools, a key of the
# keyboard's map; keys are handled in order), without "state held: ", in $held ("UNDO || REDO
# || KIND COUNT, ... | selection: ..."; STROVANE_LOG_MENUS). The window gets the keyboard
# first, from the command FOCUS if given. A probe that came while a progress window ran went
# to it, and with no window manager the keyboard goes to no window when it goes: the probe is
# sent again every two seconds until its line comes. An alert standing or shown meanwhile
# fails the run at once, as in await_line.
read_held() {
  local focus=${1:-} n sent=0 wait_alerts
  n=$(grep -cx "key done Tools" "$app_log" || true)
  wait_alerts=$(alerts_so_far)
  await_until $((show_seconds * 2)) "no \"state held\" line after the probe key" held_after_probe
}
# The state after the first probe since read_held began; the probe sent again every two
# seconds (read_held's $focus, $n and $sent).
held_after_probe() {
  if [ $((${EPOCHREALTIME/./} - sent)) -ge 2000000 ]; then
    if [ -n "$focus" ]; then
      "$focus"
    else
      xdotool windowfocus --sync "$window" 2>>"$runlog" || true
    fi
    # Without --clearmodifiers: a modifier still down leaves the key what it is, where the
    # modifiers that option presses again after the key would come after the probe.
    xdotool key XF86Tools 2>>"$runlog" || true
    sent=${EPOCHREALTIME/./}
  fi
  # The line that follows the first probe's own.
  held=$(awk -v n="$n" '$0 == "key done Tools" { probes++; next }
    probes > n && /^state held: / { print substr($0, 13); exit }' "$app_log")
  [ -n "$held" ]
}

# The sanitizers' and the C library's words for a fault.
fault_words=("AddressSanitizer" "runtime error:" "Segmentation fault" "terminate called" "LeakSanitizer")

# check_log LOG: fails when the log holds a fault.
check_log() {
  local log=$1 bad
  for bad in "${fault_words[@]}"; do
    if grep -q -- "$bad" "$log"; then
      fail "the log holds \"$bad\": $(grep -m 3 -- "$bad" "$log")"
    fi
  done
}

# quit_app LOG: quits with Ctrl+Q and checks how the application ended.
quit_app() {
  local log=$1 status=0
  xdotool windowfocus --sync "$window" 2>>"$runlog" || true
  xdotool key --clearmodifiers ctrl+q
  # Under the sanitizers the leak check at exit takes a while.
  local stall_seconds stall_start stall_since stall_cap stall_seen stall_why
  stall_begin $((show_seconds > 10 ? show_seconds : 10))
  while app_running && ! stall_over; do sleep 0.05; done
  if app_running; then
    record_stacks "Ctrl+Q did not end it"
    fail "Ctrl+Q did not end the application (log: $log; $stall_why)"
  fi
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "the application ended with status $status (log: $log)"
  check_log "$log"
}

# Makes a new document package from the starting point (File > New Document, its properties
# as they stand, then its name), and quits. $1: the package path without ".ZOK"; $2: how
# long a dialog may take to show; $3 (optional): a command run once the document's window
# shows, before quitting.
make_document() {
  local package=$1 wait=$2 check=${3:-} name log properties
  name=$(basename "$package")
  log=$out/new-$name.log
  start_app "$log" "Strovane-AV"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+n
  await_window properties "$wait" "New Document Properties" \
    "Ctrl+N showed no \"New Document Properties\" dialog for $name"
  dialog=
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$properties" 2>>"$runlog" || true
    sleep 0.3
    xdotool key Return
    await_window dialog "$wait" "^New Document$" && break
    # On a loaded machine the key can reach the properties dialog before it has the focus;
    # it then still stands, and takes the key again.
    xdotool search --onlyvisible --name "New Document Properties" >/dev/null 2>>"$runlog" || break
  done
  [ -n "$dialog" ] || await_window dialog "$wait" "^New Document$" \
    "no \"New Document\" dialog for $name"
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$package"
  window=
  for attempt in 1 2 3 4; do
    xdotool windowfocus --sync "$dialog" 2>>"$runlog" || true
    xdotool key Return
    await_window window 5 "^$name\$" && break
    xdotool search --onlyvisible --name "^New Document$" >/dev/null 2>>"$runlog" || break
  done
  [ -n "$window" ] || await_window window 20 "^$name\$" \
    "the window of $name did not show"
  [ -z "$check" ] || "$check" "$name"
  quit_app "$log"
  [ -f "$package.ZOK/project.zov" ] || fail "no package at $package.ZOK"
}

# open_document LOG NAME PACKAGE [FILES...]: the application started on a package (its
# window's title NAME, marked edited or not) and files to import; returns once each file's
# import is logged and, under STROVANE_LOG_MENUS, the application has handled the imports to
# their end (read_held: the objects are made once the last file has been read).
open_document() {
  local log=$1 name=$2 package=$3 f
  shift 3
  start_app "$log" "^$name\\*?$" "$package" "$@"
  for f in "$@"; do await_line "importing $f" 0 "the import of $f"; done
  [ "$#" -eq 0 ] || ! grep -q '^window shown ' "$app_log" || read_held
}

# ---- sounds read from outside ----

frames_of() { soxi -s "$1" 2>>"$runlog"; }
# below VALUE LIMIT: VALUE < LIMIT (numbers as sox and awk write them).
below() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v + 0 < l + 0) }'; }
# difference A B: the largest absolute difference between the samples of two sounds of the
# same rate and channels (as floats; the shorter one read as followed by silence).
difference() {
  sox -m -v 1 "$1" -v -1 "$2" -t wav -e floating-point -b 32 - 2>>"$runlog" | sox - -n stat 2>&1 |
    awk -F ':' '$1 == "Maximum amplitude" {a = $2} $1 == "Minimum amplitude" {b = -$2} END {if (b > a) a = b; printf "%.6f\n", a}'
}
# mtga_to_wav MTGA WAV: the package's own sound file (a 28-byte header: "MTGA", version, rate,
# channels, sample format, 64-bit frame count; big-endian frames after it) as a WAVE file of
# floats; "RATE CHANNELS FRAMES" in $mtga_header. Fails on a file that is not one.
mtga_to_wav() {
  local file=$1 wav=$2 magic rate channels format frames encoding bits
  magic=$(head -c 4 "$file")
  [ "$magic" = MTGA ] || fail "$file does not begin with MTGA"
  rate=$(be32 "$file" 8); channels=$(be32 "$file" 12); format=$(be32 "$file" 16)
  frames=$(od -An -tu8 --endian=big -j 20 -N8 "$file" | tr -d ' ')
  case $format in
    1) encoding=floating-point bits=32 ;;
    0) encoding=signed-integer bits=16 ;;
    *) fail "$file has the sample format $format" ;;
  esac
  [ "$(( $(stat -c %s "$file") - 28 ))" -eq $((frames * channels * bits / 8)) ] ||
    fail "$file holds $(stat -c %s "$file") bytes for $frames frames of $channels channels"
  tail -c +29 "$file" | sox -t raw -e "$encoding" -b "$bits" -B -r "$rate" -c "$channels" - -e floating-point -b 32 "$wav" 2>>"$runlog" ||
    fail "sox could not read $file"
  mtga_header="$rate $channels $frames"
}
# A 32-bit big-endian field of a file's header (byte offset).
be32() { od -An -tu4 --endian=big -j "$2" -N4 "$1" | tr -d ' '; }

# ---- where objects show in a picture of a document window ----

# timeline_object_row SHOT: the top edge of the topmost object in the timeline of a picture of
# a document window: the first row whose pixels at x 20 to 49 are not the timeline's
# background (the value most rows have there), looked for from the top of the timeline (row
# 60, below the ruler) down to 24 rows above the picture's bottom (where the scroll bar and
# the zoom slider begin: they always differ from the background). Prints nothing when the
# timeline shows no object.
timeline_object_row() {
  local shot=$1 height
  # The picture's height: the sixth 32-bit field of its header.
  height=$(od -An -tu4 --endian=big -j 20 -N 4 "$out/$shot.xwd" 2>>"$runlog" | tr -d ' ')
  [ -n "$height" ] && [ "$height" -gt 84 ] || return 0
  ffmpeg -loglevel error -i "$out/$shot.xwd" -vf "crop=30:$((height - 24 - 60)):20:60" -f rawvideo -pix_fmt gray - 2>>"$runlog" |
    od -An -v -tu1 -w30 | awk '
      { s = 0; for (i = 1; i <= NF; i++) s += $i; row[NR] = int(s / NF); count[row[NR]]++ }
      END {
        for (v in count) if (count[v] > best) { best = count[v]; bg = v }
        for (r = 1; r <= NR; r++) { d = row[r] - bg; if (d > 30 || d < -30) { print r + 59; exit } }
      }'
}

# await_object_row NAME WHAT [WINDOW]: steady pictures of the document window (await_picture)
# until its timeline shows an object; its top edge in $object_row. Fails with WHAT when the
# timeline stays empty.
await_object_row() {
  local name=$1 what=$2 id=${3:-$window}
  object_row=
  object_row_shows() {
    object_row=$(timeline_object_row "$1")
    [ -n "$object_row" ] || picture_why="the timeline shows no object between the ruler and the scroll bar"
    [ -n "$object_row" ]
  }
  await_picture "$name" object_row_shows "$what" "$id"
}
