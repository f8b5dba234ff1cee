#!/usr/bin/env bash
# The stop and pause hotkeys on the real desktop, pressed with xdotool: Shift + F2 during a long
# wait ends the player at once without the step after the wait, and so does a stop key the
# package chooses instead, and a termination signal, after which no key the script held stays
# down; Ctrl + P holds a wait (for twice as long as the wait takes unpaused) and releases it. A hotkey another program has grabbed gives the conflict message box, titled with
# the player's name: for the stop key the run then plays nothing, for the pause key it plays.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# no_keys_held WHAT: a hotkey matches only with exactly its modifiers, so a key left down (by a
# player killed while it held it) makes the next press no hotkey at all.
no_keys_held() { expect_eq "$1: keys and buttons down before the press" "$("$BIN/x11_key_state" --all)" none; }

# --- Stop during a 30-second wait.
x_pack long-wait long-wait
x_play long-wait
if x_wait_file "$WORK/started" 30; then
  no_keys_held stop
  pressed=$(now_ms)
  xdotool key shift+F2
  status=$(x_player_end long-wait 10)
  ended=$(now_ms)
  expect_eq "stop: player exit status (stopped by the stop key)" "$status" 3
  # One wait slice is 50 ms; allow for a slow machine, far below the 30 s of the wait.
  [ $((ended - pressed)) -lt 3000 ] || fail "stop: the player took $((ended - pressed)) ms to end"
  [ -e "$WORK/after-wait" ] && fail "stop: the step after the wait ran"
else
  fail "stop: the script did not start"
fi

# --- Stop during a loop of zero-delay steps without end: looked at between two steps.
x_pack busy-loop busy-loop
rm -f "$WORK/started"
x_play busy-loop
if x_wait_file "$WORK/started" 30; then
  no_keys_held "busy loop"
  xdotool key shift+F2
  status=$(x_player_end busy-loop 10)
  expect_eq "busy loop: player exit status (stopped by the stop key)" "$status" 3
  # A player still looping would hold the stop key from the cases after this one.
  if [ "$status" = running ]; then kill -KILL "$(x_player_pid busy-loop)"; x_player_end busy-loop 10 >/dev/null; fi
  [ -e "$WORK/after-loop" ] && fail "busy loop: the step after the loop ran"
else
  fail "busy loop: the script did not start"
fi

# --- A termination signal during the wait stops the run as the stop key does; the player lets
# go of the Shift a key-down step holds.
x_pack held-wait held-wait
rm -f "$WORK/started" "$WORK/after-wait"
x_play held-wait
if x_wait_file "$WORK/started" 30; then
  expect_eq "signal: Shift held by the script" "$("$BIN/x11_key_state" Shift_L)" down
  kill -TERM "$(x_player_pid held-wait)"
  expect_eq "signal: player exit status (128 + SIGTERM after the orderly stop)" "$(x_player_end held-wait 10)" 143
  [ -e "$WORK/after-wait" ] && fail "signal: the step after the wait ran"
  expect_eq "signal: Shift let go" "$("$BIN/x11_key_state" Shift_L)" up
else
  fail "signal: the script did not start"
fi

# --- A stop key of the package's own, Ctrl + F9: Shift + F2 no longer stops, Ctrl + F9 does.
rm -f "$WORK/started" "$WORK/after-wait"
x_pack own-key long-wait --stop-key 120:2
x_play own-key
if x_wait_file "$WORK/started" 30; then
  no_keys_held "own key"
  xdotool key shift+F2
  # The player could only see Shift + F2 through a grab of it: another program can take the
  # combination, so the player holds none.
  x_spawn "$BIN/x11_grab_key" F2 shift >"$WORK/own-key.grab"
  for i in $(seq 600); do [ -s "$WORK/own-key.grab" ] && break; sleep 0.05; done
  expect_eq "own key: Shift + F2 left to other programs" "$(cat "$WORK/own-key.grab")" grabbed
  x_end "$X_PID"
  [ -e "$WORK/own-key.status" ] && fail "own key: Shift + F2 still stops the run"
  xdotool key ctrl+F9
  expect_eq "own key: player exit status" "$(x_player_end own-key 10)" 3
  [ -e "$WORK/after-wait" ] && fail "own key: the step after the wait ran"
else
  fail "own key: the script did not start"
fi

# --- Pause and resume during a 4-second wait. Unpaused first: how long the wait takes on this
# machine now is how long a pause must hold it to show that it does.
rm -f "$WORK/started" "$WORK/after-wait"
x_pack paused-wait paused-wait
x_play paused-wait
unpaused_ms=4000
if x_wait_file "$WORK/started" 30; then
  began=$(now_ms)
  x_wait_file "$WORK/after-wait" 60 || fail "pause: the unpaused wait did not end"
  unpaused_ms=$(($(now_ms) - began))
fi
expect_eq "pause: unpaused player exit status" "$(x_player_end paused-wait 30)" 0
rm -f "$WORK/started" "$WORK/after-wait"
x_play paused-wait
if x_wait_file "$WORK/started" 30; then
  no_keys_held pause
  xdotool key ctrl+p
  # Twice the unpaused time, counted from the start of the wait (the press comes after it).
  sleep "$(awk -v ms="$unpaused_ms" 'BEGIN { printf "%.2f", ms * 2 / 1000 }')"
  [ -e "$WORK/after-wait" ] && fail "pause: the wait ran on while paused"
  [ -e "$WORK/paused-wait.status" ] && fail "pause: the player ended while paused"
  xdotool key ctrl+p
  x_wait_file "$WORK/after-wait" 15 || fail "pause: the wait did not go on after resuming"
  expect_eq "pause: player exit status" "$(x_player_end paused-wait 15)" 0
else
  fail "pause: the script did not start"
fi

# conflict NAME KEYSYM MODIFIER STATUS: a player NAME whose hotkey KEYSYM + MODIFIER another program
# holds; answers the box and expects the exit status STATUS.
conflict() {
  local name=$1 box
  x_spawn "$BIN/x11_grab_key" "$2" "$3" >"$WORK/$name.grab"
  local grabber=$X_PID i
  for i in $(seq 600); do grep -q grabbed "$WORK/$name.grab" 2>/dev/null && break; sleep 0.05; done
  grep -q grabbed "$WORK/$name.grab" || fail "$name: the other program could not grab the key"
  x_pack "$name" played
  rm -f "$WORK/played"
  x_play "$name"
  if box=$(x_wait_window "$name" 20); then
    local active=0
    for i in $(seq 600); do active=$(x_active_window); [ "$active" = "$box" ] && break; sleep 0.05; done
    expect_eq "$name: the box has the focus" "$active" "$box"
    xdotool key Return
  else
    fail "$name: no message box titled \"$name\""
  fi
  expect_eq "$name: player exit status" "$(x_player_end "$name" 20)" "$4"
  x_end "$grabber"
}

# --- Stop key taken: the box, then nothing plays: the player could not start (1).
conflict stop-conflict F2 shift 1
[ -e "$WORK/played" ] && fail "stop-conflict: the run played a step"

# --- Pause key taken: the box, then the run plays without a pause key.
conflict pause-conflict p control 0
[ -e "$WORK/played" ] || fail "pause-conflict: the run did not play"
finish
