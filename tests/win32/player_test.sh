#!/usr/bin/env bash
# The Windows player under Wine on a virtual X display: a player packed onto runvex.exe by the
# Linux runvex-pack places the pointer (read on the X side with xdotool), waits for a window by
# a wildcard title, switches to it and types a text of ASCII, Latin-1, euro, CJK and emoji
# characters into its Win32 edit control, which must receive exactly that text, Caps Lock on or
# not. The Linux and
# the Windows tools describe, decode and pack that player alike, whatever characters their
# arguments hold.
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

# The tools read a Windows player as they read a Linux one, and the Windows tools write the same
# bytes as the Linux ones.
"$BIN/runvex-describe" "$WORK/player.exe" >"$WORK/described.txt" || fail "runvex-describe of a Windows player"
grep -q 'Mouse Position X:321 Y:234' "$WORK/described.txt" || fail "the description lacks the first step"
wine "$WIN/runvex-describe.exe" "$(wine_path "$WORK/player.exe")" >"$WORK/described-win.txt" ||
  fail "runvex-describe.exe under Wine"
cmp -s "$WORK/described.txt" "$WORK/described-win.txt" || fail "runvex-describe.exe describes otherwise"
"$BIN/runvex-script" decode "$WORK/player.exe" -o "$WORK/decoded" || fail "runvex-script decode of a Windows player"
grep -qF "$text" "$WORK/decoded/root.json" || fail "the decoded root script lacks the text"
wine "$WIN/runvex-pack.exe" -o "$(wine_path "$WORK/player-win.exe")" --player "$(wine_path "$WIN/runvex.exe")" \
  "$(wine_path "$WORK/player.json")" || fail "runvex-pack.exe under Wine"
cmp -s "$WORK/player.exe" "$WORK/player-win.exe" || fail "runvex-pack.exe packs otherwise than runvex-pack"
# Arguments outside the ANSI code page reach the Windows tools whole.
cp "$WORK/player.json" "$WORK/注文 😀.json"
wine "$WIN/runvex-script.exe" encode "$(wine_path "$WORK/注文 😀.json")" -o "$(wine_path "$WORK/注文 😀.rvs")" ||
  fail "runvex-script.exe encode of a file named outside the ANSI code page"
"$BIN/runvex-script" encode "$WORK/player.json" -o "$WORK/player.rvs" || fail "runvex-script encode"
cmp -s "$WORK/player.rvs" "$WORK/注文 😀.rvs" || fail "runvex-script.exe encodes otherwise than runvex-script"
wine_spawn win32_type_target.exe "Type target" "$(wine_path "$typed")"
x_wait_window "Type target" 120 >/dev/null || fail "the type target did not appear"
xdotool mousemove 10 10
# Caps Lock on: typed letters keep their case all the same, and Caps Lock is on again after.
xdotool key Caps_Lock
caps() { xset q | sed -n 's/.*Caps Lock: *\([a-z]*\).*/\1/p'; }
expect_eq "Caps Lock before the run" "$(caps)" on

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
expect_eq "Caps Lock after the run" "$(caps)" on
finish
