#!/usr/bin/env bash
# Typing on the real desktop: a player types a text of printable ASCII, Latin-1 letters, the euro
# sign, a CJK character and a line feed ten times into a window of the test's own, which writes
# what it received; the received text must be exact, also with Caps Lock switched on first.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1
x_pack typing typing

for caps in off on; do
  got="$WORK/typed-caps-$caps.txt"
  x_spawn "$BIN/x11_type_target" "Typing target" "$got"
  target=$X_PID
  if ! x_wait_window "Typing target" >/dev/null; then
    fail "caps $caps: the typing target did not appear"
    continue
  fi
  [ "$caps" = on ] && xdotool key Caps_Lock
  rm -f "$WORK/typed"
  x_play typing
  expect_eq "caps $caps: player exit status" "$(x_player_end typing 90)" 0
  [ -e "$WORK/typed" ] || fail "caps $caps: the script did not reach its end"
  # The receiver may still be taking the last keys when the player has ended.
  x_wait_same "$got" "$WORK/typed-expected.txt"
  if ! cmp -s "$got" "$WORK/typed-expected.txt"; then
    fail "caps $caps: the received text differs"
    diff <(cat "$WORK/typed-expected.txt") <(cat "$got" 2>/dev/null) | head -20 | sed 's/^/    /' >&2
  fi
  [ "$caps" = on ] && xdotool key Caps_Lock
  x_end "$target"
done
finish
