#!/usr/bin/env bash
# Cutting pictures on the real desktop: a rectangle of a shown picture, written with a picture
# step, is found by that step at the place it was cut from (the player moves there and clicks);
# a window's client area; a rectangle dragged by xdotool over the frozen screen gives exactly
# the dragged pixels; Escape cancels with status 1 and writes nothing.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1

# bmp_size FILE: "WIDTHxHEIGHT" from the BMP's info header.
bmp_size() {
  local w h
  w=$(od -An -t d4 -j 18 -N 4 "$1" | tr -d ' ')
  h=$(od -An -t d4 -j 22 -N 4 "$1" | tr -d ' ')
  echo "${w}x${h}"
}

x_spawn "$BIN/x11_show_picture" "$WORK/target.bmp" 700 400 "$WORK/picture-clicks.log" >"$WORK/shown.txt"
for i in $(seq 600); do grep -q shown "$WORK/shown.txt" 2>/dev/null && break; sleep 0.05; done
grep -q shown "$WORK/shown.txt" || fail "the picture window did not show"

# --- A rectangle and its step, packed and played: found where it was cut.
expect_eq "rect: printed rectangle" \
  "$("$BIN/runvex-capture" -o "$WORK/part.bmp" --rect 710,405,20,15 --step "$WORK/part.json" --similarity 100)" \
  "710,405,20,15"
expect_eq "rect: picture size" "$(bmp_size "$WORK/part.bmp")" "20x15"
grep -q '"picture": "part.bmp"' "$WORK/part.json" || fail "rect: the step does not name part.bmp: $(cat "$WORK/part.json")"
grep -q '"similarity": 100' "$WORK/part.json" || fail "rect: the step lost its similarity: $(cat "$WORK/part.json")"
"$BIN/runvex-script" encode "$WORK/part.json" -o "$WORK/part.rvs" || fail "rect: the step does not encode"
x_pack part part
xdotool mousemove 5 5
x_play part
expect_eq "rect: player exit status" "$(x_player_end part 60)" 0
# 20 x 15 at 710,405: the centre is 720,412.
expect_eq "rect: the step clicked the centre of the cut" "$(cat "$WORK/picture-clicks.log" 2>/dev/null)" "press 1 720 412"

# The whole shown picture is the picture it shows, byte for byte.
"$BIN/runvex-capture" -o "$WORK/whole.bmp" --rect 700,400,40,30 >/dev/null
cmp -s "$WORK/whole.bmp" "$WORK/target.bmp" || fail "rect: the whole picture differs from the one shown"

# --- A step searching a region only.
"$BIN/runvex-capture" -o "$WORK/region.bmp" --rect 710,405,20,15 --step "$WORK/region.json" --region 600,350,300,200 >/dev/null
grep -q '"area": "rg"' "$WORK/region.json" || fail "region: no region in $(cat "$WORK/region.json")"
grep -q '"left": 600' "$WORK/region.json" && grep -q '"bottom": 550' "$WORK/region.json" ||
  fail "region: the region's sides are wrong in $(cat "$WORK/region.json")"

# --- A window's client area, found by a pattern as window steps find it.
x_spawn "$BIN/x11_click_window" "Capture Window Target" "$WORK/window.log"
id=$(x_wait_window "Capture Window Target") || fail "the window to capture did not appear"
read -r wx wy ww wh <<<"$(x_geometry "$id")"
expect_eq "window: printed rectangle" "$("$BIN/runvex-capture" -o "$WORK/window.bmp" --window 'capture w?ndow*')" \
  "$wx,$wy,$ww,$wh"
expect_eq "window: picture size" "$(bmp_size "$WORK/window.bmp")" "${ww}x${wh}"
"$BIN/runvex-capture" -o "$WORK/none.bmp" --window 'no such window' 2>"$WORK/none.err"
expect_eq "window: no match status" "$?" 1
expect_eq "window: no match message" "$(cat "$WORK/none.err")" \
  "runvex-capture: no window's title matches \"no such window\""

# --- The interactive selection: a drag over the shown picture cuts exactly it.
rm -f "$WORK/select.status"
( "$BIN/runvex-capture" -o "$WORK/select.bmp" >"$WORK/select.out" 2>"$WORK/select.err"
  echo $? >"$WORK/select.status" ) &
X_LIB_PIDS+=("$!")
if x_wait_window runvex-capture >/dev/null; then
  xdotool mousemove 700 400 mousedown 1 mousemove 720 415 mousemove 740 430 mouseup 1
  x_wait_file "$WORK/select.status" 30
  expect_eq "select: status" "$(cat "$WORK/select.status" 2>/dev/null)" 0
  expect_eq "select: printed rectangle" "$(cat "$WORK/select.out")" "700,400,40,30"
  cmp -s "$WORK/select.bmp" "$WORK/target.bmp" || fail "select: the selection differs from the picture dragged over"
else
  fail "select: the overlay did not show"
fi

# Escape cancels: status 1, one line, no picture.
rm -f "$WORK/cancel.status"
( "$BIN/runvex-capture" -o "$WORK/cancel.bmp" >"$WORK/cancel.out" 2>"$WORK/cancel.err"
  echo $? >"$WORK/cancel.status" ) &
X_LIB_PIDS+=("$!")
if x_wait_window runvex-capture >/dev/null; then
  xdotool mousemove 100 100 mousedown 1 mousemove 150 150 key Escape
  x_wait_file "$WORK/cancel.status" 30
  expect_eq "cancel: status" "$(cat "$WORK/cancel.status" 2>/dev/null)" 1
  expect_eq "cancel: message" "$(cat "$WORK/cancel.err")" "runvex-capture: the selection was cancelled"
  [ -e "$WORK/cancel.bmp" ] && fail "cancel: a picture was written"
  xdotool mouseup 1
else
  fail "cancel: the overlay did not show"
fi

# --- Mistakes: a rectangle off the screen, a missing -o.
"$BIN/runvex-capture" -o "$WORK/off.bmp" --rect 1900,1000,40,100 2>"$WORK/off.err"
expect_eq "off screen: status" "$?" 1
expect_eq "off screen: message" "$(cat "$WORK/off.err")" \
  "runvex-capture: the rectangle 1900,1000,40,100 does not lie on the screen (1920x1080)"
"$BIN/runvex-capture" --rect 1,1,2,2 2>/dev/null
expect_eq "no -o: status" "$?" 2
finish
