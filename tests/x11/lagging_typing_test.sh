#!/usr/bin/env bash
# Typing into a program that handles its events late loses nothing: the player types a text of
# far more distinct characters than the keyboard has free keycodes into a receiver that looks
# each key up when it handles it (as Xlib programs, GTK and Qt do) and answers _NET_WM_PING (as
# GTK and Qt do), while the receiver
#   - is stopped for a second;
#   - is starved: at nice 19 on one CPU with busy loops pinned to the same CPU.
# Every character must arrive, in order. (A program that does not answer pings is only given
# time, which a loaded machine can outlast; this test stops and starves none.)
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1
x_pack lagging lagging

# The text must need more keycodes than can be lent, also at two characters a keycode.
unbound=$("$BIN/x11_lookup_target" --unbound)
distinct=$(cat "$WORK/lagging-distinct.txt")
[ "$distinct" -gt $((2 * unbound)) ] ||
  fail "the text has $distinct distinct characters, not more than twice the $unbound free keycodes"

# process_state PID: the state letter of a process (T when stopped), empty when it is gone.
process_state() { ps -o stat= -p "$1" 2>/dev/null | cut -c1; }

# type_into CASE [STARVE CPU] -- [TARGET OPTIONS ...]: starts the receiver, plays the text into
# it and compares what it received. A receiver given a CPU to starve on is moved there at nice 19
# once its window is up (a starved program takes long to come up, which is not under test). For
# a receiver started with --stop-after, the test resumes it one second after it has stopped.
type_into() {
  local case=$1 starve= options=() got="$WORK/lagging-$1.txt"
  shift
  [ "$1" != -- ] && { starve=$1; shift; }
  shift
  options=("$@")
  rm -f "$got" "$WORK/typed"
  # In a session of its own: a receiver that stops itself in a process group that is orphaned (as
  # the test's is under some supervisors) is sent SIGHUP by the kernel when another member ends.
  # setsid does not fork here (a background job leads no group), so X_PID stays its process id.
  x_spawn setsid "$BIN/x11_lookup_target" "${options[@]}" "Lagging target" "$got"
  local target=$X_PID
  if ! x_wait_window "Lagging target" 60 >/dev/null || ! x_wait_file "$got" 60; then
    fail "$case: the receiver did not appear"
    x_end "$target"
    return
  fi
  if [ -n "$starve" ]; then
    renice -n 19 -p "$target" >/dev/null && taskset -pc "$starve" "$target" >/dev/null ||
      fail "$case: the receiver could not be starved"
  fi
  local started
  started=$(date +%s%N)
  x_play lagging
  if [[ " ${options[*]} " == *" --stop-after "* ]]; then
    local i stopped=
    for i in $(seq 1200); do
      [ "$(process_state "$target")" = T ] && { stopped=1; break; }
      [ -e "$WORK/lagging.status" ] && break
      sleep 0.05
    done
    if [ -n "$stopped" ]; then
      sleep 1  # the receiver's lag under test, not a wait for something to happen
      kill -CONT "$target"
    else
      fail "$case: the receiver did not stop"
    fi
  fi
  local typed=
  x_wait_file "$WORK/typed" 110 && typed=$(date +%s%N)
  expect_eq "$case: player exit status" "$(x_player_end lagging 110)" 0
  local ended
  ended=$(date +%s%N)
  if [ -n "$typed" ]; then
    echo "$case: typed in $(((typed - started) / 1000000)) ms," \
      "ended $(((ended - typed) / 1000000)) ms later"
  else
    fail "$case: the script did not reach its end"
  fi
  # The receiver may still be taking the last keys when the player has ended.
  x_wait_same "$got" "$WORK/lagging-expected.txt" 30
  if ! cmp -s "$got" "$WORK/lagging-expected.txt"; then
    fail "$case: the received text differs"
    diff "$WORK/lagging-expected.txt" "$got" 2>/dev/null | head -10 | sed 's/^/    /' >&2
  fi
  x_end "$target"
}

type_into stopped -- --stop-after 5

# The last CPU this test may run on carries the receiver and two busy loops, all bounded in
# time and ended right after.
cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | sed 's/.*[-,]//')
busy=()
for i in 1 2; do
  x_spawn timeout 300 taskset -c "$cpu" sh -c 'while :; do :; done'
  busy+=("$X_PID")
done
type_into starved "$cpu" --
for pid in "${busy[@]}"; do x_end "$pid"; done
finish
