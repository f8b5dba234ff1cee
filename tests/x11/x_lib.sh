# Shell helpers for tests on a virtual X display. Source it, then:
#   x_start [WIDTHxHEIGHTxDEPTH]  starts Xvfb and openbox, exports DISPLAY; fails when either
#                                 does not come up within a few seconds
#   x_stop                        stops both (also run on exit)
#   x_wait_window NAME [SECONDS]  waits until a window titled NAME is mapped; prints its id
X_LIB_XVFB_PID=""
X_LIB_WM_PID=""
X_LIB_DIR=""

x_stop() {
  [ -n "$X_LIB_WM_PID" ] && kill "$X_LIB_WM_PID" 2>/dev/null && wait "$X_LIB_WM_PID" 2>/dev/null
  [ -n "$X_LIB_XVFB_PID" ] && kill "$X_LIB_XVFB_PID" 2>/dev/null && wait "$X_LIB_XVFB_PID" 2>/dev/null
  [ -n "$X_LIB_DIR" ] && rm -rf "$X_LIB_DIR"
  X_LIB_WM_PID=""; X_LIB_XVFB_PID=""; X_LIB_DIR=""
  return 0
}

x_start() {
  local geometry=${1:-1920x1080x24}
  X_LIB_DIR=$(mktemp -d)
  trap x_stop EXIT
  # -displayfd lets the server pick a free display number and tell us which.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset +extension XTEST \
    3>"$X_LIB_DIR/display" >"$X_LIB_DIR/xvfb.log" 2>&1 &
  X_LIB_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$X_LIB_DIR/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$X_LIB_DIR/display" ]; then
    echo "x_start: Xvfb did not start" >&2; cat "$X_LIB_DIR/xvfb.log" >&2; return 1
  fi
  export DISPLAY=":$(head -n1 "$X_LIB_DIR/display")"
  openbox --sm-disable >"$X_LIB_DIR/openbox.log" 2>&1 &
  X_LIB_WM_PID=$!
  # The window manager is up once it has set _NET_SUPPORTING_WM_CHECK on the root window.
  for i in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  echo "x_start: openbox did not start" >&2; cat "$X_LIB_DIR/openbox.log" >&2; return 1
}

x_wait_window() {
  local name=$1 seconds=${2:-10} i id
  for i in $(seq $((seconds * 20))); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}
