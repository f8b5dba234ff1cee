#!/usr/bin/env bash
# The Windows player's dialogs and stop hotkey under Wine: a message box that the test answers,
# the input box that the test types a name into,
# the shutdown countdown that the test cancels (so nothing shuts down), the progress window in
# the bottom-right corner of the screen, and Shift + F2 pressed
# with xdotool ending a long wait at once, with the player's exit status 0.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

signal() { echo "{\"type\": \"CallFun\", \"delay\": 0, \"code\": \"Call SaveTextToFile(\\\"$(wine_path "$WORK/$1")\\\", Empty)\"}"; }
cat >"$WORK/dialogs.json" <<JSON
{
  "steps": [
    {"type": "MsgBox", "delay": 0, "message": "Answer me"},
    $(signal answered),
    {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"$(wine_path "$WORK/input.txt")\", InputBox(\"Your name?\", \"nobody\"))"},
    {"type": "Shutdown", "delay": 0, "action": "Reboot", "countdown": true, "seconds": 600},
    $(signal cancelled),
    {"type": "Wait", "delay": 0, "ms": 600000},
    $(signal not-stopped)
  ]
}
JSON
wine_pack dialogs dialogs.json
# A window of Wine's own to hold the keyboard focus: Wine sees the keys of its own windows only.
wine_spawn win32_type_target.exe "Focus holder" "$(wine_path "$WORK/focus.txt")"
x_wait_window "Focus holder" 120 >/dev/null || fail "the focus window did not appear"

wine_play dialogs
if box=$(x_wait_window "Korvane" 120); then
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  x_wait_file "$WORK/answered" 60 || fail "the message box was answered, but the player did not go on"
else
  fail "no message box"
fi
# The input box: its edit field has the focus and holds the default text, which the typed name
# replaces.
if box=$(x_wait_window "Korvane" 60); then
  xdotool windowactivate --sync "$box" key --clearmodifiers ctrl+a type --delay 50 "Wine user"
  xdotool key --clearmodifiers Return
  x_wait_file "$WORK/input.txt" 60 || fail "the input box was answered, but the player did not go on"
  expect_eq "the text entered in the input box" "$(x_text "$WORK/input.txt" 2>/dev/null)" "Wine user"
else
  fail "no input box"
fi
if countdown=$(x_wait_window "Reboot Computer" 60); then
  xdotool windowactivate --sync "$countdown" key --clearmodifiers Escape
  x_wait_file "$WORK/cancelled" 60 || fail "the countdown was cancelled, but the player did not go on"
else
  fail "no countdown dialog"
fi
# While it waits, the progress window stands in the bottom-right corner of the work area (the
# whole 1280 x 1024 screen under openbox): a small window whose bottom-right corner is there.
corner=""
for i in $(seq 600); do
  for id in $(x_viewable_toplevels); do
    read -r x y w h < <(x_geometry "$id")
    if [ $((x + w)) -eq 1280 ] && [ $((y + h)) -eq 1024 ] && [ "$w" -lt 400 ] && [ "$h" -lt 200 ]; then
      corner="$w x $h"
    fi
  done
  [ -n "$corner" ] && break
  sleep 0.05
done
[ -n "$corner" ] || fail "no progress window in the bottom-right corner"
echo "progress window: $corner pixels"
holder=$(x_wait_window "Focus holder" 10)
xdotool windowactivate --sync "$holder"
start=$(date +%s%N)
xdotool key --clearmodifiers shift+F2
status=$(wine_player_end dialogs 60)
stop_ms=$((($(date +%s%N) - start) / 1000000))
echo "Shift + F2 ended the player after $stop_ms ms"
expect_eq "player ended by the stop hotkey (exit status 3)" "$status" 3
[ ! -e "$WORK/not-stopped" ] || fail "the wait ran to its end: the stop hotkey did not stop it"
finish
