#!/usr/bin/env bash
# The mouse on the real desktop: the pointer placed at the corners and the centre of the screen
# and moved relative to where it is, read with xdotool; left, right and double clicks and a
# wheel turn received by a window of the test's own at known points.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1
x_pack mouse mouse

log="$WORK/clicks.log"
x_spawn "$BIN/x11_click_window" "Click target" "$log" 300 200 400 300
x_wait_window "Click target" >/dev/null || fail "mouse: the click window did not appear"
xdotool mousemove 50 60

x_play mouse
n=0
for spot in 0,0 1919,0 0,1079 1919,1079 960,540; do
  if x_wait_file "$WORK/at-$n" 30; then
    expect_eq "mouse: pointer at $spot" "$(x_pointer)" "$spot"
  else
    fail "mouse: the script did not reach point $n"
  fi
  touch "$WORK/ok-$n"
  n=$((n + 1))
done
if x_wait_file "$WORK/moved" 30; then
  expect_eq "mouse: moved by 25,-40 from the centre" "$(x_pointer)" "985,500"
else
  fail "mouse: the script did not reach the relative move"
fi
touch "$WORK/moved-ok"
expect_eq "mouse: player exit status" "$(x_player_end mouse 30)" 0
[ -e "$WORK/clicked" ] || fail "mouse: the script did not reach its end"
# Button 1 left, 3 right, 5 one wheel notch towards the user.
expect_eq "mouse: buttons the window received" "$(grep -E '^(press|release) ' "$log")" "press 1 400 250
release 1 400 250
press 3 500 300
release 3 500 300
press 1 600 350
release 1 600 350
press 1 600 350
release 1 600 350
press 5 600 350
release 5 600 350"
finish
