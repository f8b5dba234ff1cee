#!/usr/bin/env bash
# The Windows player under Wine on a virtual X display: a player packed onto runvex.exe by the
# Linux runvex-pack places the pointer (read on the X side with xdotool), waits for a window by
# a wildcard title, switches to it and types a text of ASCII, Latin-1, euro, CJK and emoji
# characters into its Win32 edit control, which must receive exactly that text.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

text='Order 42: 2 x Rösti, ½ Crème brûlée ß ñ, 19.80 € 漢字かな 😀 (done)'
typed="$WORK/typed.txt"
cat >"$WORK/player.json" <<JSON
{
  "steps": [
    {"type": "MousePos", "delay": 0, "x": 321, "y": 234},
    {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"$(wine_path "$WORK/moved")\", Empty)"},
    {"type": "WaitWin", "delay": 300, "title": "type*get", "timeout": 60},
    {"type": "InputText", "delay": 0, "text": "$text", "paste": false},
    {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"$(wine_path "$WORK/typed")\", Empty)"}
  ]
}
JSON
wine_pack player player.json
wine_spawn win32_type_target.exe "Type target" "$(wine_path "$typed")"
x_wait_window "Type target" 120 >/dev/null || fail "the type target did not appear"
xdotool mousemove 10 10

wine_play player
if x_wait_file "$WORK/moved" 120; then
  expect_eq "pointer placed by the player" "$(x_pointer)" "321,234"
else
  fail "the player did not place the pointer"; cat "$WORK/player.err" >&2
fi
if x_wait_file "$WORK/typed" 120; then
  printf '%s' "$text" >"$WORK/expected.txt"
  x_wait_same "$typed" "$WORK/expected.txt" 30
  echo "typed: $(cat "$typed" 2>/dev/null)"
  expect_eq "text typed into the edit control" "$(cat "$typed" 2>/dev/null)" "$text"
else
  fail "the player did not finish typing"
fi
expect_eq "player exit status" "$(wine_player_end player 60)" 0
finish
