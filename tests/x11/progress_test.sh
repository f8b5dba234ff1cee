#!/usr/bin/env bash
# The progress window on the real desktop: while the player plays, one small window without a
# frame shows at the bottom-right corner of the work area (above a panel at the screen's bottom), drawn with its border and background
# colours, above an active window that is raised over it, and it never takes the focus, not even
# when it is clicked. It is gone when the player has ended.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1
x_pack progress progress

# A panel along the bottom: the work area ends 40 pixels above the screen's edge.
x_spawn "$BIN/x11_dock" 40
for i in $(seq 600); do
  [ "$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f4 | tr -d ' ')" = 1040 ] && break
  sleep 0.05
done
expect_eq "progress: the work area above the panel" "$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4)" "0, 0, 1920, 1040"

x_spawn "$BIN/x11_click_window" "Focus holder" "$WORK/holder.log"
holder=$(x_wait_window "Focus holder") || fail "progress: the focus holder did not appear"
holder=${holder:-0}
xdotool windowactivate --sync "$holder" 2>/dev/null
x_viewable_toplevels | sort >"$WORK/before.txt"

x_play progress
if ! x_wait_file "$WORK/showing" 30; then
  fail "progress: the script did not start"
  touch "$WORK/clicked" "$WORK/seen"
  finish
fi
# The window may be shown a moment after the first step has run.
for i in $(seq 600); do
  x_viewable_toplevels | sort | comm -13 "$WORK/before.txt" - >"$WORK/new.txt"
  [ -s "$WORK/new.txt" ] && break
  sleep 0.05
done
expect_eq "progress: new windows on the screen" "$(wc -l <"$WORK/new.txt")" 1
window=$(head -n1 "$WORK/new.txt")
if [ -n "$window" ]; then
  read -r x y w h <<<"$(x_geometry "$window")"
  read -r area_x area_y area_w area_h _ <<<"$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')"
  expect_eq "progress: right edge at the work area's" $((x + w)) $((area_x + area_w))
  expect_eq "progress: bottom edge at the work area's" $((y + h)) $((area_y + area_h))
  [ "$w" -ge 150 ] && [ "$w" -le 400 ] && [ "$h" -ge 40 ] && [ "$h" -le 150 ] ||
    fail "progress: ${w}x$h is not the size of a small progress window"
  # Frame-less: either the window itself, or a frame whose one client fills it exactly.
  client=$(xwininfo -id "$window" -children | sed -n 's/^ *\(0x[0-9a-fA-F]*\) .*/\1/p' | head -n1)
  if [ -n "$client" ]; then
    read -r cx cy cw ch <<<"$(x_geometry "$client")"
    expect_eq "progress: no frame around it" "$cx $cy $cw $ch" "$x $y $w $h"
  fi
  expect_eq "progress: focus stays with the active window" "$(x_active_window)" "$holder"
  # Raising the active window over the corner leaves the progress window on top: the window
  # manager has raised the holder once it is active, and the player raises itself again.
  xdotool windowmove "$holder" $((x - 100)) $((y - 100)) windowraise "$holder" windowactivate --sync "$holder" 2>/dev/null
  for i in $(seq 600); do
    [ "$(x_pixel "$x" $((y + h / 2)))" = 245DDB ] && break
    sleep 0.05
  done
  expect_eq "progress: border colour at its left edge" "$(x_pixel "$x" $((y + h / 2)))" 245DDB
  expect_eq "progress: background inside the border" "$(x_pixel $((x + 2)) $((y + h - 3)))" F6F6F6
  # A click on it leaves the focus where it was, once the player has served its events since.
  xdotool mousemove $((x + w / 2)) $((y + h - 3)) click 1
  touch "$WORK/clicked"
  x_wait_file "$WORK/click-seen" 30 || fail "progress: the player did not go on after the click"
  expect_eq "progress: a click does not take the focus" "$(x_active_window)" "$holder"
  expect_eq "progress: keyboard focus after the click" "$(xdotool getwindowfocus)" "$holder"
fi
touch "$WORK/clicked" "$WORK/seen"
expect_eq "progress: player exit status" "$(x_player_end progress 30)" 0
if [ -n "$window" ]; then
  x_viewable_toplevels | grep -qx "$window" && fail "progress: the window is still shown after the run"
fi
finish
