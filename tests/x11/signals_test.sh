#!/usr/bin/env bash
# Termination signals on the real desktop. One signal stops the run as the stop key does (see
# hotkeys_test.sh), and during a long wait ends the player at once; a second one ends the player
# at once, and it lets go of every key and button it holds first: with Shift, Ctrl, A and the
# left button held (for each signal, and for two of different kinds) and with Shift held, while
# a message box waits for its answer, and in the middle of a long typing step; TERM then KILL at
# a message box lets go of them at the first; lent keycodes are given back after two signals
# and, after a KILL, by the next player. Sent to the player alone, the second as soon as the first
# has been taken, as `timeout` signals the player and then its process group. The keyboard and
# pointer are read with x11_key_state.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1

# 128 + the signal's number: the player ended by the signal itself.
status_of_signal() { echo $((128 + $(kill -l "$1"))); }

# signal_twice PID FIRST SECOND: sends FIRST, then SECOND as soon as the player has taken FIRST.
# Two signals of a kind sent while the first is still pending are one signal to the kernel (as
# when timeout signals a player that has not run since the first): the second must not go
# before the first has been delivered.
signal_twice() {
  local pid=$1 first=$2 second=$3 bit i pending
  bit=$((1 << ($(kill -l "$first") - 1)))
  kill -"$first" "$pid"
  for i in $(seq 400); do
    pending=$(awk '/^ShdPnd:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || break
    [ -n "$pending" ] && (( (0x$pending & bit) == 0 )) && break
    sleep 0.005
  done
  kill -"$second" "$pid" 2>/dev/null
}

# expect_all_up WHAT: no key or button is down, and A repeats again.
expect_all_up() {
  expect_eq "$1: keys and buttons down" "$("$BIN/x11_key_state" --all)" none
  expect_eq "$1: auto-repeat of A" "$("$BIN/x11_key_state" --repeat a)" on
}

# --- Two signals with keys and a button held: for each signal, and a SIGHUP followed by a
# SIGTERM. The first ends a wait at once and the player with it, before a second could be sent
# after it; a message box outlives it, so the second comes while the keys are still held.
x_pack held-input-box held-input-box
for pair in "TERM TERM" "INT INT" "HUP HUP" "HUP TERM"; do
  read -r first second <<<"$pair"
  what="held keys, $first then $second"
  rm -f "$WORK/started" "$WORK/after-box"
  x_play held-input-box
  if x_wait_file "$WORK/started" 30 && x_wait_window Korvane 30 >/dev/null &&
    pid=$(x_player_pid held-input-box); then
    for key in Shift_L Control_L a Button1; do
      expect_eq "$what: $key held by the script" "$("$BIN/x11_key_state" $key)" down
    done
    expect_eq "$what: A does not repeat while held" "$("$BIN/x11_key_state" --repeat a)" off
    signal_twice "$pid" "$first" "$second"
    # The second signal the player counts ends it. Two of different kinds taken at the same
    # moment by two threads may be counted in either order.
    status=$(x_player_end held-input-box 20)
    if [ "$first" != "$second" ] && [ "$status" = "$(status_of_signal "$first")" ]; then
      status=$(status_of_signal "$second")  # counted the other way round: as good
    fi
    expect_eq "$what: player exit status" "$status" "$(status_of_signal "$second")"
    [ -e "$WORK/after-box" ] && fail "$what: the step after the box ran"
    expect_all_up "$what"
  else
    fail "$what: the script did not start"
  fi
done

# --- One SIGINT during a long wait stops the run as the stop key does: the player ends well,
# keys let go of.
x_pack held-input held-input
rm -f "$WORK/started" "$WORK/after-wait"
x_play held-input
if x_wait_file "$WORK/started" 30 && pid=$(x_player_pid held-input); then
  kill -INT "$pid"
  expect_eq "one INT: player exit status" "$(x_player_end held-input 20)" "$(status_of_signal INT)"
  [ -e "$WORK/after-wait" ] && fail "one INT: the step after the wait ran"
  expect_all_up "one INT"
else
  fail "one INT: the script did not start"
fi

# --- A message box open: two signals at once end the player, box and all.
rm -f "$WORK/started" "$WORK/after-box"
x_pack held-box held-box
x_play held-box
if x_wait_file "$WORK/started" 30 && box=$(x_wait_window Korvane 30) && pid=$(x_player_pid held-box); then
  expect_eq "box: Shift held by the script" "$("$BIN/x11_key_state" Shift_L)" down
  signal_twice "$pid" TERM TERM
  expect_eq "box: player exit status" "$(x_player_end held-box 20)" "$(status_of_signal TERM)"
  [ -e "$WORK/after-box" ] && fail "box: the step after the box ran"
  expect_all_up "box"
  xwininfo -id "$box" >/dev/null 2>&1 && fail "box: the message box outlived the player"
else
  fail "box: the box did not open"
fi

# --- One signal at an open message box closes it as cancelled, then stops the run as the stop
# key does: an unattended run ends when asked.
rm -f "$WORK/started" "$WORK/after-box"
x_pack one-box held-box
x_play one-box
if x_wait_file "$WORK/started" 30 && box=$(x_wait_window Korvane 30) && pid=$(x_player_pid one-box); then
  kill -TERM "$pid"
  expect_eq "one signal at a box: player exit status" "$(x_player_end one-box 20)" "$(status_of_signal TERM)"
  [ -e "$WORK/after-box" ] && fail "one signal at a box: the step after the box ran"
  expect_all_up "one signal at a box"
  xwininfo -id "$box" >/dev/null 2>&1 && fail "one signal at a box: the message box outlived the player"
else
  fail "one signal at a box: the box did not open"
fi

# --- A player whose load fails says so in a box and on stderr; one signal ends it (status 2
# had it been answered).
x_pack missing-sub missing-sub
x_play missing-sub
if box=$(x_wait_window missing-sub 30) && pid=$(x_player_pid missing-sub); then
  kill -TERM "$pid"
  expect_eq "load failure: player exit status" "$(x_player_end missing-sub 20)" "$(status_of_signal TERM)"
  expect_eq "load failure: stderr" "$(cat "$WORK/missing-sub.err")" "missing-sub: Can not open file: 'nowhere.rvs'"
  [ -e "$WORK/played" ] && fail "load failure: the script played"
else
  fail "load failure: no message box"
fi
x_play missing-sub
if box=$(x_wait_window missing-sub 30); then
  xdotool windowactivate --sync "$box" key Return 2>/dev/null
  expect_eq "load failure answered: player exit status" "$(x_player_end missing-sub 20)" 2
else
  fail "load failure answered: no message box"
fi

# --- TERM, then KILL, at a message box, as a supervisor sends them (timeout -k): nothing is let
# go of after a KILL, so the keys, the button and auto-repeat are let go of at the first signal,
# even while the box keeps the run from its end.
rm -f "$WORK/started" "$WORK/after-box"
x_play held-input-box
if x_wait_file "$WORK/started" 30 && x_wait_window Korvane 30 >/dev/null && pid=$(x_player_pid held-input-box); then
  expect_eq "TERM then KILL: Shift held by the script" "$("$BIN/x11_key_state" Shift_L)" down
  kill -TERM "$pid"
  for i in $(seq 400); do
    [ "$("$BIN/x11_key_state" --all)" = none ] && [ "$("$BIN/x11_key_state" --repeat a)" = on ] && break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  x_player_end held-input-box 20 >/dev/null
  [ -e "$WORK/after-box" ] && fail "TERM then KILL: the step after the box ran"
  expect_all_up "TERM then KILL at a box"
else
  fail "TERM then KILL: the box did not open"
fi

# --- In the middle of a long typing step, once the receiver has the first letters.
got="$WORK/long-typed-got.txt"
x_spawn "$BIN/x11_type_target" "Long typing target" "$got"
target=$X_PID
if target_window=$(x_wait_window "Long typing target" 30); then
  xdotool windowactivate --sync "$target_window" 2>/dev/null
  rm -f "$WORK/started" "$WORK/typed"
  x_pack long-typing long-typing
  x_play long-typing
  typing=
  for i in $(seq 600); do
    [ -s "$got" ] && { typing=yes; break; }
    sleep 0.05
  done
  if [ -n "$typing" ] && pid=$(x_player_pid long-typing); then
    signal_twice "$pid" TERM TERM
    expect_eq "typing: player exit status" "$(x_player_end long-typing 20)" "$(status_of_signal TERM)"
    [ -e "$WORK/typed" ] && fail "typing: the typing step ran to its end"
    expect_all_up "typing"
    # What arrived is the start of the text, cut where the player ended.
    received=$(cat "$got")
    [[ "$(cat "$WORK/long-typed.txt")" == "$received"* ]] || fail "typing: the received text is not the start of the typed one"
    [ "${#received}" -lt 6000 ] || fail "typing: the whole text arrived before the signals"
  else
    fail "typing: the receiver got nothing"
  fi
else
  fail "typing: the receiver did not appear"
fi
x_end "$target"

# --- Two signals, and a KILL, in the middle of typing on lent keycodes: every lent keycode is
# given back, by the thread that ends the player, and, when it was killed, by the next player
# when it starts; otherwise later players would find no spare keycode and drop characters.
mapping_before=$(xmodmap -pke)
x_pack lent-typing lent-typing
x_pack next-player played
for how in "TERM TERM" KILL; do
  got="$WORK/lent-typed-got.txt"
  rm -f "$got" "$WORK/started" "$WORK/typed" "$WORK/played"
  x_spawn "$BIN/x11_type_target" "Lent typing target" "$got"
  target=$X_PID
  if target_window=$(x_wait_window "Lent typing target" 30); then
    xdotool windowactivate --sync "$target_window" 2>/dev/null
    x_play lent-typing
    typing=
    for i in $(seq 600); do
      [ -s "$got" ] && { typing=yes; break; }
      sleep 0.05
    done
    if [ -n "$typing" ] && pid=$(x_player_pid lent-typing); then
      if [ "$how" = KILL ]; then
        kill -KILL "$pid"
        x_player_end lent-typing 20 >/dev/null
        # Nothing lets go of a killed player's keys: Shift may be down for a second level.
        xdotool keyup Shift_L Shift_R 2>/dev/null
        x_play next-player
        expect_eq "$how: the next player's exit status" "$(x_player_end next-player 30)" 0
      else
        signal_twice "$pid" TERM TERM
        expect_eq "$how: player exit status" "$(x_player_end lent-typing 20)" "$(status_of_signal TERM)"
      fi
      [ -e "$WORK/typed" ] && fail "lent typing, $how: the typing step ran to its end"
      expect_eq "lent typing, $how: the keyboard mapping" "$(xmodmap -pke)" "$mapping_before"
      expect_eq "lent typing, $how: keycodes recorded as lent" \
        "$(xprop -root _RUNVEX_LENT_KEYCODES 2>/dev/null | grep -c =)" 0
    else
      fail "lent typing, $how: the receiver got nothing"
    fi
  else
    fail "lent typing, $how: the receiver did not appear"
  fi
  x_end "$target"
done
finish
