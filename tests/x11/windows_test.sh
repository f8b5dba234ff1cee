#!/usr/bin/env bash
# Windows on the real desktop: a wait for a window that is not there times out, and a wait for
# it that it appears during ends when it appears and activates it; a minimized window is restored and activated; a window asked to close gets
# the window manager's close request and exits; a window that never comes takes the time-out
# branch. Window state is read with xprop and xdotool.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1
x_pack windows windows

# wm_state ID: Normal, Iconic or Withdrawn, as the window manager set it.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }

# poll_eq SECONDS COMMAND EXPECTED: waits until COMMAND prints EXPECTED; prints what it printed.
poll_eq() {
  local seconds=$1 command=$2 expected=$3 i got=
  for i in $(seq $((seconds * 20))); do
    got=$(eval "$command")
    [ "$got" = "$expected" ] && break
    sleep 0.05
  done
  echo "$got"
}

x_spawn "$BIN/x11_click_window" "Other window" "$WORK/other.log"
other=$(x_wait_window "Other window") || fail "windows: the other window did not appear"
xdotool windowminimize "${other:-0}"
expect_eq "windows: minimized before the run" "$(poll_eq 30 "wm_state ${other:-0}" Iconic)" Iconic

x_play windows
if x_wait_file "$WORK/not-yet" 30; then
  [ -e "$WORK/appeared" ] && fail "windows: the wait ended before the window appeared"
else
  fail "windows: the short wait for the late window did not time out"
fi
[ -e "$WORK/appeared-early" ] && fail "windows: a window that was not there was found"
# Mapped without the focus: only the player's activation can make it active.
x_spawn "$BIN/x11_click_window" --no-focus "Late window" "$WORK/late.log"
late_pid=$X_PID
late=$(x_wait_window "Late window") || fail "windows: the late window did not appear"
if x_wait_file "$WORK/appeared" 30; then
  expect_eq "windows: the window waited for is active" "$(poll_eq 30 x_active_window "${late:-0}")" "${late:-0}"
else
  fail "windows: the wait did not end when the window appeared"
fi
touch "$WORK/appeared-ok"

if x_wait_file "$WORK/switched" 30; then
  expect_eq "windows: restored" "$(poll_eq 30 "wm_state ${other:-0}" Normal)" Normal
  expect_eq "windows: switched to" "$(poll_eq 30 x_active_window "${other:-0}")" "${other:-0}"
else
  fail "windows: the switch step was not reached"
fi
touch "$WORK/switched-ok"

if x_wait_file "$WORK/gone" 30; then
  closed=running
  for i in $(seq 600); do
    kill -0 "$late_pid" 2>/dev/null || { wait "$late_pid"; closed=$?; break; }
    sleep 0.05
  done
  expect_eq "windows: the closed window's exit status" "$closed" 0
  expect_eq "windows: it got the close request" "$(grep -c '^closed$' "$WORK/late.log")" 1
else
  fail "windows: the closed window did not go away"
fi

expect_eq "windows: player exit status" "$(x_player_end windows 30)" 0
[ -e "$WORK/never-timeout" ] || fail "windows: no time-out branch for a window that never came"
[ -e "$WORK/never-found" ] && fail "windows: a window that never came was found"
[ -e "$WORK/windows-done" ] || fail "windows: the script did not reach its end"
finish
