#!/usr/bin/env bash
# Recording on the real desktop: input sent by xdotool (moves, clicks, a drag, the wheel, text
# typed with Shift and a character without a key, a key combination) is recorded, packed and
# replayed into windows of the test's own, which receive the same input in the same order, as
# recorded input and as steps; a relative replay lands shifted. The stop key ends a recording
# and is not in it; SIGTERM and SIGINT end one with the file complete; without a display or
# without the RECORD extension the recorder says so in one line.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
x_start || exit 1

# record_start NAME ARGS...: runs runvex-record ARGS in the background (its output in
# $WORK/NAME.out and .err, its status in $WORK/NAME.status, its process id in $WORK/NAME.pid)
# and returns once its indicator shows, that is once the server records.
record_start() {
  local name=$1
  shift
  rm -f "$WORK/$name.status"
  (
    env --default-signal=INT "$BIN/runvex-record" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    echo $! >"$WORK/$name.pid"
    wait $!
    echo $? >"$WORK/$name.status.tmp" && mv "$WORK/$name.status.tmp" "$WORK/$name.status"
  ) &
  X_LIB_PIDS+=("$!")
  x_wait_file "$WORK/$name.pid" 20 && X_LIB_PID_FILES+=("$WORK/$name.pid")
  x_wait_window runvex-record >/dev/null || fail "$name: the recording indicator did not show"
}

# record_end NAME: the recorder's exit status once it has ended ("running" after 30 s).
record_end() {
  if x_wait_file "$WORK/$1.status" 30; then cat "$WORK/$1.status"; else echo running; fi
}

# replay NAME SOURCE: encodes SOURCE (a .json) or takes the binary script, packs it as the player
# $WORK/NAME and plays it to its end.
replay() {
  local name=$1 script=$2
  if [[ $script == *.json ]]; then
    "$BIN/runvex-script" encode "$script" -o "$WORK/$name.rvs" || fail "$name: the recording does not encode"
  else
    cp "$script" "$WORK/$name.rvs"
  fi
  x_pack "$name" "$name"
  x_play "$name"
  expect_eq "$name: player exit status" "$(x_player_end "$name" 60)" 0
}

# The mouse: moves, a left and a right click half a second apart, a drag and a wheel click each
# way, then the stop key.
clicks="$WORK/clicks.log"
x_spawn "$BIN/x11_click_window" "Record target" "$clicks" 200 150 600 400
x_wait_window "Record target" >/dev/null || fail "the click window did not appear"
mouse_input() {
  xdotool mousemove 300 250 click 1
  sleep 0.5  # a gap the recording must keep
  xdotool click 3
  xdotool mousemove 400 300 mousedown 1 mousemove 450 330 mousemove 500 360 mouseup 1
  xdotool click 4 click 5
  xdotool key shift+F2
}
buttons() { grep -E '^(press|release) ' "$clicks"; }
expected_buttons="press 1 300 250
release 1 300 250
press 3 300 250
release 3 300 250
press 1 400 300
release 1 500 360
press 4 500 360
release 4 500 360
press 5 500 360
release 5 500 360"

for mode in records steps; do
  xdotool mousemove 10 10
  : >"$clicks"
  if [ $mode = records ]; then
    record_start "mouse-$mode" -o "$WORK/mouse-$mode.json"
  else
    record_start "mouse-$mode" -o "$WORK/mouse-$mode.json" --keys steps --moves clicks
  fi
  mouse_input
  expect_eq "mouse-$mode: recorder exit status" "$(record_end "mouse-$mode")" 0
  expect_eq "mouse-$mode: what the window received live" "$(buttons)" "$expected_buttons"
  recorded="$WORK/mouse-$mode.json"
  if [ $mode = records ]; then
    # Neither the stop key nor its Shift is recorded: there are no key records at all.
    grep -qE '\[(8|9), ' "$recorded" && fail "mouse-records: the stop key was recorded: $(cat "$recorded")"
    # The left release waits for the right press: half a second and what xdotool took more.
    gap=$(sed -n 's/.*\[2, 300, 250, 0, \([0-9]*\)\].*/\1/p' "$recorded" | head -n1)
    if [ -z "$gap" ] || [ "$gap" -lt 490 ] || [ "$gap" -gt 10000 ]; then
      fail "mouse-records: the half-second gap was recorded as '${gap}' ms"
    fi
  else
    grep -q '"Keystroke"\|"KeyDown"' "$recorded" && fail "mouse-steps: the stop key was recorded: $(cat "$recorded")"
    for type in MousePos MouseClick DragMouse MouseEvent; do
      grep -q "\"type\": \"$type\"" "$recorded" || fail "mouse-steps: no $type step in $(cat "$recorded")"
    done
  fi
  : >"$clicks"
  xdotool mousemove 10 10
  if [ $mode = records ]; then
    # The replay is recorded too, for its timing: the gap comes back as long as it was.
    record_start witness -o "$WORK/witness.json"
    replay "mouse-$mode-player" "$recorded"
    kill -TERM "$(cat "$WORK/witness.pid")"
    expect_eq "witness: recorder exit status" "$(record_end witness)" 0
    replayed_gap=$(sed -n 's/.*\[2, 300, 250, 0, \([0-9]*\)\].*/\1/p' "$WORK/witness.json" | head -n1)
    if [ -z "$replayed_gap" ] || [ "$replayed_gap" -lt $((gap - 20)) ] || [ "$replayed_gap" -gt $((gap + 3000)) ]; then
      fail "mouse-records: the recorded gap of $gap ms was replayed as '${replayed_gap}' ms"
    fi
  else
    replay "mouse-$mode-player" "$recorded"
  fi
  expect_eq "mouse-$mode: what the replay gave the window" "$(buttons)" "$expected_buttons"
done

# The indicator takes no input: a click where it shows reaches the window beneath it, and is
# recorded as that.
under="$WORK/under.log"
x_spawn "$BIN/x11_click_window" "Under the indicator" "$under" 1600 0 320 120
x_wait_window "Under the indicator" >/dev/null || fail "the window under the indicator did not appear"
record_start indicator -o "$WORK/indicator.json"
xdotool mousemove 1850 18 click 1
xdotool key shift+F2
expect_eq "indicator: recorder exit status" "$(record_end indicator)" 0
expect_eq "indicator: the click reached the window beneath" "$(grep -E '^(press|release) ' "$under")" \
  "press 1 1850 18
release 1 1850 18"
grep -q '\[1, 1850, 18, 0, ' "$WORK/indicator.json" || fail "indicator: the click was not recorded: $(cat "$WORK/indicator.json")"

# A relative replay: the first positioned record (the move to 300,250) starts where the pointer
# is, 40,30 further, and everything positioned follows it.
sed 's/"type": "PlayRecord",/"type": "PlayRecord", "relative": true,/' "$WORK/mouse-records.json" >"$WORK/relative.json"
grep -q '"relative": true' "$WORK/relative.json" || fail "relative: the recording has no PlayRecord step"
: >"$clicks"
xdotool mousemove 340 280
replay relative-player "$WORK/relative.json"
expect_eq "relative: what the shifted replay gave the window" "$(buttons)" \
  "$(awk '{ print $1, $2, $3 + 40, $4 + 30 }' <<<"$expected_buttons")"

# Keys: text with Shift and a character the keyboard has no key for, Ctrl + A over it, then
# more text; typed into a text field, in both modes.
typed="$WORK/typed.txt"
x_spawn "$BIN/x11_type_target" "Record typing" "$typed"
x_wait_window "Record typing" >/dev/null || fail "the typing window did not appear"
printf 'Hello Wörld!' >"$WORK/typed-expected.txt"
: >"$WORK/empty.txt"
for mode in records steps; do
  xdotool key ctrl+a BackSpace
  x_wait_same "$typed" "$WORK/empty.txt"
  if [ $mode = records ]; then
    record_start "keys-$mode" -o "$WORK/keys-$mode.rvs"
  else
    record_start "keys-$mode" -o "$WORK/keys-$mode.json" --keys steps
  fi
  xdotool type 'xy'
  xdotool key ctrl+a
  xdotool type 'Hello Wörld!'
  xdotool key shift+F2
  expect_eq "keys-$mode: recorder exit status" "$(record_end "keys-$mode")" 0
  x_wait_same "$typed" "$WORK/typed-expected.txt"
  expect_eq "keys-$mode: typed live" "$(cat "$typed")" "Hello Wörld!"
  xdotool key ctrl+a BackSpace
  x_wait_same "$typed" "$WORK/empty.txt"
  expect_eq "keys-$mode: emptied" "$(cat "$typed")" ""
  if [ $mode = records ]; then
    "$BIN/runvex-script" decode "$WORK/keys-$mode.rvs" -o "$WORK/keys-$mode-decoded.json" ||
      fail "keys-records: the recording does not decode"
    # F2 is key 113; the last record is the release of the 1 key that typed "!".
    grep -qE '\[(8|9), 113, ' "$WORK/keys-$mode-decoded.json" && fail "keys-records: the stop key was recorded"
    expect_eq "keys-records: the last record" "$(grep -oE '\[[0-9, -]*\]' "$WORK/keys-$mode-decoded.json" | tail -n1)" \
      "[9, 49, 0, 0, 0]"
    replay "keys-$mode-player" "$WORK/keys-$mode.rvs"
  else
    grep -q '"text": "Hello Wörld!"' "$WORK/keys-$mode.json" || fail "keys-steps: no typed text in $(cat "$WORK/keys-$mode.json")"
    grep -q '"ctrl": true' "$WORK/keys-$mode.json" || fail "keys-steps: no Ctrl combination in $(cat "$WORK/keys-$mode.json")"
    replay "keys-$mode-player" "$WORK/keys-$mode.json"
  fi
  x_wait_same "$typed" "$WORK/typed-expected.txt"
  expect_eq "keys-$mode: typed by the replay" "$(cat "$typed")" "Hello Wörld!"
  expect_eq "keys-$mode: nothing said" "$(cat "$WORK/keys-$mode.err")" ""
done

# A signal ends a recording with the file complete and no temporary file left.
for signal in TERM INT; do
  : >"$clicks"
  record_start "sig-$signal" -o "$WORK/sig-$signal.rvs"
  xdotool mousemove 320 260 click 1
  kill -"$signal" "$(cat "$WORK/sig-$signal.pid")"
  expect_eq "sig-$signal: recorder exit status" "$(record_end "sig-$signal")" 0
  "$BIN/runvex-script" decode "$WORK/sig-$signal.rvs" -o "$WORK/sig-$signal.json" ||
    fail "sig-$signal: the recording does not decode"
  grep -q '\[2, 320, 260, 0, 0\]' "$WORK/sig-$signal.json" ||
    fail "sig-$signal: the click is not the recording's end: $(cat "$WORK/sig-$signal.json")"
  ls -a "$WORK" | grep -q "^\.sig-$signal" && fail "sig-$signal: a temporary file was left: $(ls -a "$WORK")"
done

# A signal while it waits for --delay ends it before it records, with an empty recording.
record_delay_start() {
  rm -f "$WORK/delay.status"
  (
    env --default-signal=INT "$BIN/runvex-record" --delay 600000 -o "$WORK/delay.json" 2>"$WORK/delay.err" &
    echo $! >"$WORK/delay.pid"
    wait $!
    echo $? >"$WORK/delay.status"
  ) &
  X_LIB_PIDS+=("$!")
}
record_delay_start
x_wait_file "$WORK/delay.pid" 20
# Once it catches SIGTERM (bit 15 of the caught signals).
for i in $(seq 400); do
  caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$(cat "$WORK/delay.pid")/status" 2>/dev/null)
  [ -n "$caught" ] && (( (16#$caught >> 14) & 1 )) && break
  sleep 0.05
done
kill -TERM "$(cat "$WORK/delay.pid")"
expect_eq "delay: recorder exit status" "$(record_end delay)" 0
grep -q '"records"' "$WORK/delay.json" && fail "delay: records before the delay ended: $(cat "$WORK/delay.json")"
grep -q '"PlayRecord"' "$WORK/delay.json" || fail "delay: no recording written"

# A folder that is not there is said at once; one that goes during the recording does not lose
# it: the source comes on standard output.
"$BIN/runvex-record" -o "$WORK/missing/rec.json" 2>"$WORK/missing.err"
expect_eq "missing folder: status" "$?" 1
expect_eq "missing folder: message" "$(cat "$WORK/missing.err")" \
  "runvex-record: cannot write $WORK/missing/rec.json: no folder $WORK/missing"
mkdir "$WORK/gone"
record_start gone -o "$WORK/gone/rec.json"
rmdir "$WORK/gone"
xdotool mousemove 330 270 click 1
xdotool key shift+F2
expect_eq "gone folder: status" "$(record_end gone)" 1
grep -q 'the recording follows on standard output$' "$WORK/gone.err" || fail "gone folder: $(cat "$WORK/gone.err")"
grep -q '\[1, 330, 270, 0, ' "$WORK/gone.out" || fail "gone folder: the recording was lost: $(cat "$WORK/gone.out")"

# No display, no RECORD extension: one line, status 1.
env -u DISPLAY "$BIN/runvex-record" >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
expect_eq "no display: status" "$?" 1
expect_eq "no display: message" "$(cat "$WORK/nodisplay.err")" "runvex-record: cannot open the X display (is DISPLAY set?)"
rm -f "$WORK/plain-display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -extension RECORD 3>"$WORK/plain-display" >/dev/null 2>&1 &
plain_xvfb=$!
X_LIB_PIDS+=("$plain_xvfb")
for i in $(seq 600); do [ -s "$WORK/plain-display" ] && break; sleep 0.05; done
DISPLAY=":$(head -n1 "$WORK/plain-display")" "$BIN/runvex-record" >"$WORK/norecord.out" 2>"$WORK/norecord.err"
expect_eq "no RECORD: status" "$?" 1
expect_eq "no RECORD: message" "$(cat "$WORK/norecord.err")" \
  "runvex-record: the X server has no RECORD extension: input cannot be recorded"
x_end "$plain_xvfb"
finish
