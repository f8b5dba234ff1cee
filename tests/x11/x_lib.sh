# Shell helpers for tests on a virtual X display. Source it, then:
#   x_start [WIDTHxHEIGHTxDEPTH]  starts Xvfb and openbox, exports DISPLAY, returns once openbox
#                                 manages windows; fails when either does not come up within
#                                 minutes. Stops everything on exit, before any exit trap that
#                                 was set earlier.
#   x_stop                        stops what x_spawn started, then openbox and Xvfb
#   x_spawn CMD [ARGS...]         starts CMD in the background, stopped by x_stop; sets X_PID
#   x_end PID                     ends one process of ours now
#   x_wait_window NAME [SECONDS]  waits until a window titled NAME is mapped (60 s at most);
#                                 prints its id, or says on stderr what there is instead
# and, for the player tests that also source tests/e2e_lib.sh ($BIN, $WORK, fail):
#   x_pack NAME ROOT [OPTIONS] [NAME=SAMPLE ...]  the player $WORK/NAME made from runvex
#   x_play NAME                   plays it in the background; x_player_end waits for its end,
#                                 x_player_pid gives its process id
#   x_wait_file PATH [SECONDS], x_text FILE, x_pointer, x_active_window, x_viewable_toplevels
# The helpers these tests drive take their character set from the locale: with none set (minimal
# images and containers leave LANG unset) xdotool types nothing for a non-ASCII character and
# zenity prints "?" for it. Debian always ships C.UTF-8, so the tests name it themselves rather
# than inherit the caller's.
export LC_ALL=C.UTF-8
X_LIB_XVFB_PID=""
X_LIB_WM_PID=""
X_LIB_DIR=""
X_LIB_PIDS=()
X_LIB_PID_FILES=()
X_LIB_EARLIER_TRAP=""

# x_end PID: ends a process of ours: TERM, up to five seconds to go (then KILL), and reaps it.
# No bare wait: bash can hang waiting in an exit trap for a child it has already reaped.
x_end() {
  local pid=$1 i state=
  kill "$pid" 2>/dev/null || true
  for i in $(seq 100); do
    state=$(ps -o stat= -p "$pid" 2>/dev/null) || true
    case $state in "" | Z*) break ;; esac
    sleep 0.05
  done
  case $state in
    "") ;;
    Z*) wait "$pid" 2>/dev/null || true ;;
    *) kill -KILL "$pid" 2>/dev/null || true ;;
  esac
}

x_stop() {
  local pid file
  # Usable under set -e: what has already ended is no failure.
  for file in "${X_LIB_PID_FILES[@]}"; do
    if [ -s "$file" ]; then x_end "$(cat "$file")"; fi
  done
  X_LIB_PID_FILES=()
  for pid in "${X_LIB_PIDS[@]}"; do x_end "$pid"; done
  X_LIB_PIDS=()
  if [ -n "$X_LIB_WM_PID" ]; then x_end "$X_LIB_WM_PID"; fi
  if [ -n "$X_LIB_XVFB_PID" ]; then x_end "$X_LIB_XVFB_PID"; fi
  if [ -n "$X_LIB_DIR" ]; then rm -rf "$X_LIB_DIR"; fi
  X_LIB_WM_PID=""; X_LIB_XVFB_PID=""; X_LIB_DIR=""
  return 0
}

x_on_exit() {
  x_stop
  eval "$X_LIB_EARLIER_TRAP"
}

x_start() {
  local geometry=${1:-1920x1080x24}
  X_LIB_DIR=$(mktemp -d)
  # Keep an exit trap set before (e2e_lib.sh removes its scratch folder): it runs after ours.
  local earlier
  earlier=$(trap -p EXIT)
  if [ -n "$earlier" ] && [[ $earlier != *x_on_exit* ]]; then
    eval "set -- $earlier"
    X_LIB_EARLIER_TRAP=$3
  fi
  trap x_on_exit EXIT
  # -displayfd lets the server pick a free display number and tell us which.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset +extension XTEST \
    3>"$X_LIB_DIR/display" >"$X_LIB_DIR/xvfb.log" 2>&1 &
  X_LIB_XVFB_PID=$!
  local i
  # Generous limits: they only matter when something is wrong, and a loaded machine is slow.
  for i in $(seq 600); do
    [ -s "$X_LIB_DIR/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$X_LIB_DIR/display" ]; then
    echo "x_start: Xvfb did not start" >&2; cat "$X_LIB_DIR/xvfb.log" >&2; return 1
  fi
  export DISPLAY=":$(head -n1 "$X_LIB_DIR/display")"
  # openbox runs its startup command once it has loaded its theme and fonts and manages windows;
  # _NET_SUPPORTING_WM_CHECK comes earlier, while a loaded machine may keep it busy for long.
  openbox --sm-disable --startup "touch '$X_LIB_DIR/wm-ready'" >"$X_LIB_DIR/openbox.log" 2>&1 &
  X_LIB_WM_PID=$!
  for i in $(seq 2400); do
    [ -e "$X_LIB_DIR/wm-ready" ] && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      return 0
    sleep 0.05
  done
  echo "x_start: openbox did not start" >&2; cat "$X_LIB_DIR/openbox.log" >&2; return 1
}

x_spawn() {
  "$@" &
  X_PID=$!
  X_LIB_PIDS+=("$X_PID")
}

x_wait_window() {
  local name=$1 seconds=${2:-60} i id
  for i in $(seq $((seconds * 20))); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  # What there is instead, for the failure's report.
  echo "x_wait_window: no visible window \"$name\"; windows of that name: $(xdotool search --name "^${name}\$" 2>/dev/null | tr '\n' ' ')" >&2
  return 1
}

# x_wait_file PATH [SECONDS]: waits until PATH exists.
x_wait_file() {
  local path=$1 seconds=${2:-20} i
  for i in $(seq $((seconds * 20))); do
    [ -e "$path" ] && return 0
    sleep 0.05
  done
  return 1
}

# x_wait_same FILE EXPECTED-FILE [SECONDS]: waits until FILE holds exactly what EXPECTED-FILE
# holds (30 s at most); gives up quietly after the time (the caller's comparison then shows the
# difference).
x_wait_same() {
  local i
  for i in $(seq $((${3:-30} * 20))); do
    cmp -s "$1" "$2" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# x_text FILE: a text file the player's file functions wrote (UTF-16 with its mark) as UTF-8.
x_text() { iconv -f UTF-16 -t UTF-8 "$1"; }

# x_pointer: the pointer position "x,y".
x_pointer() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  echo "$X,$Y"
}

# x_active_window: the window _NET_ACTIVE_WINDOW names, as a decimal id (0 for none).
x_active_window() {
  local hex
  hex=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
  echo $((${hex:-0}))
}

# x_viewable_toplevels: the children of the root window that are viewable (window-manager frames
# and unmanaged windows), as decimal ids, one a line, in stacking order.
x_viewable_toplevels() {
  local id
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-fA-F]*\) .*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo $((id))
  done
}

# x_geometry ID: "x y width height" of a window on the screen.
x_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# x_pixel X Y: the colour of a screen pixel as RRGGBB.
x_pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1
}

# x_pack NAME ROOT [OPTIONS] [NAME=SAMPLE ...]: pack_onto runvex (tests/e2e_lib.sh), the player
# for the X desktop.
x_pack() { pack_onto runvex "$@"; }

# x_play NAME: starts the player $WORK/NAME in the background (at most two minutes); its output
# goes to $WORK/NAME.out and .err, its exit status to $WORK/NAME.status when it ends, and the
# player's own process id to $WORK/NAME.pid once it runs (x_player_pid waits for it). A signal
# meant for the player goes to that process alone: timeout --foreground signals only the player
# too, once, where plain timeout would signal it a second time through its process group.
# SIGINT, which a background job starts with ignored, is the player's to catch again.
x_play() {
  local name=$1
  rm -f "$WORK/$name.status" "$WORK/$name.pid"
  (
    timeout --foreground -k 10 120 bash -c 'echo $$ >"$1.tmp" && mv "$1.tmp" "$1" && exec env --default-signal=INT "$2"' \
      x_play "$WORK/$name.pid" "$WORK/$name" >"$WORK/$name.out" 2>"$WORK/$name.err"
    echo $? >"$WORK/$name.status.tmp" && mv "$WORK/$name.status.tmp" "$WORK/$name.status"
  ) &
  X_LIB_PIDS+=("$!")
  X_LIB_PID_FILES+=("$WORK/$name.pid")
}

# x_player_pid NAME: the process id of the player NAME started by x_play; empty when it has not
# started within 20 seconds.
x_player_pid() {
  x_wait_file "$WORK/$1.pid" 20 && cat "$WORK/$1.pid"
}

# x_player_end NAME [SECONDS]: waits for the player's end and prints its exit status ("running"
# when it has not ended in time).
x_player_end() {
  if x_wait_file "$WORK/$1.status" "${2:-30}"; then
    cat "$WORK/$1.status"
  else
    echo running
  fi
}
