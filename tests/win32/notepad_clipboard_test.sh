#!/usr/bin/env bash
# Typing into Wine's notepad, and the clipboard both ways: the player types a text of ASCII,
# Latin-1, euro, CJK and emoji characters into notepad, copies it with Ctrl+A, Ctrl+C and saves
# what the clipboard holds (GetClipboardText, then a UTF-16 file); then it pastes a second text
# through the clipboard (SetClipboardText and Ctrl+V) over the first and saves that the same way.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

typed='Notepad: Rösti ½ € 漢字 😀 ok'
pasted='Pasted – ✓ ünïcode 😀'
# copy_and_save FILE TEXT: Ctrl+A, Ctrl+C, then the clipboard saved once it holds TEXT (notepad
# copies when it comes to the keys, later on a loaded machine) or after a minute.
copy_and_save() {
  cat <<JSON
    {"type": "Keystroke", "delay": 300, "ctrl": true, "keys": [65]},
    {"type": "Keystroke", "delay": 300, "ctrl": true, "keys": [67]},
    {"type": "ForLoop", "delay": 0, "kind": 0, "count": 600, "steps": [
      {"type": "IfVar", "delay": 0, "condition": "GetClipboardText() == \"$2\"", "steps": [
        {"type": "ExitFor", "delay": 0}
      ]},
      {"type": "EndIf", "delay": 0},
      {"type": "Wait", "delay": 0, "ms": 100}
    ]},
    {"type": "Next", "delay": 0},
    {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"$(wine_path "$WORK/$1")\", GetClipboardText())"}
JSON
}
cat >"$WORK/notepad.json" <<JSON
{
  "steps": [
    {"type": "WaitWin", "delay": 500, "title": "*notepad", "timeout": 60},
    {"type": "InputText", "delay": 300, "text": "$typed", "paste": false},
$(copy_and_save typed.txt "$typed"),
    {"type": "InputText", "delay": 300, "text": "$pasted", "paste": true},
$(copy_and_save pasted.txt "$pasted")
  ]
}
JSON
wine_pack notepad notepad.json
x_spawn wine notepad
x_wait_window "Untitled - Notepad" 120 >/dev/null || fail "notepad did not appear"

wine_play notepad
expect_eq "player exit status" "$(wine_player_end notepad 120)" 0
expect_eq "the text typed into notepad, as copied back" "$(x_text "$WORK/typed.txt" 2>/dev/null)" "$typed"
expect_eq "the text pasted into notepad, as copied back" "$(x_text "$WORK/pasted.txt" 2>/dev/null)" "$pasted"
finish
