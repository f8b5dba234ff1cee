#!/usr/bin/env bash
# Picture search on the real desktop: the test shows a picture at a known place only after a
# first search of the player for it has timed out; the player's next search finds it, moves to its centre and clicks there (read
# with xdotool and seen by the picture's own window). A picture that is not on the screen takes
# the time-out branch, and the default time-out action stops the run.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1
x_pack pictures pictures

x_play pictures
if x_wait_file "$WORK/searching" 30; then
  [ -e "$WORK/found-early" ] && fail "pictures: found before it was shown"
  x_spawn "$BIN/x11_show_picture" "$WORK/target.bmp" 700 400 "$WORK/picture-clicks.log" >"$WORK/shown.txt"
  for i in $(seq 600); do grep -q shown "$WORK/shown.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q shown "$WORK/shown.txt" || fail "pictures: the picture window did not show"
  if x_wait_file "$WORK/found" 30; then
    # 40 x 30 at 700,400: the centre is 720,415.
    expect_eq "pictures: pointer at the centre" "$(x_pointer)" "720,415"
  else
    fail "pictures: the shown picture was not found"
  fi
elif [ -e "$WORK/found-early" ]; then
  fail "pictures: found before it was shown"
else
  fail "pictures: the script did not start searching"
fi
# Stopped by the default time-out action of the last search: status 4.
expect_eq "pictures: player exit status" "$(x_player_end pictures 30)" 4
expect_eq "pictures: clicked at the centre" "$(cat "$WORK/picture-clicks.log" 2>/dev/null)" "press 1 720 415"
[ -e "$WORK/absent-timeout" ] || fail "pictures: no time-out branch for the absent picture"
[ -e "$WORK/absent-found" ] && fail "pictures: the absent picture was found"
[ -e "$WORK/after-stop" ] && fail "pictures: the run went on after the stopping time-out"
finish
