#!/usr/bin/env bash
# Picture search on the Windows desktop under Wine: the player captures the screen, finds the
# pattern a Win32 window of the test's own shows, and clicks its centre, which the window
# receives at the pattern's centre.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

# The pattern as a 24-bit BMP, rows bottom-up: the same colours the window paints.
python3 - "$WORK/pattern.bmp" <<'PY'
import struct, sys
w, h = 48, 32
row = (w * 3 + 3) // 4 * 4
pixels = b""
for y in range(h - 1, -1, -1):
    line = b"".join(bytes(((x + y) * 3 & 255, y * 7 & 255, x * 5 & 255)) for x in range(w))
    pixels += line + b"\0" * (row - len(line))
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 54)
open(sys.argv[1], "wb").write(head + info + pixels)
PY
cat >"$WORK/picture.json" <<JSON
{
  "steps": [
    {"type": "WaitWin", "delay": 300, "title": "Picture target", "timeout": 60},
    {"type": "SearchPic", "delay": 300, "picture": "pattern.bmp", "similarity": 100, "timeout": 60},
    {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"$(wine_path "$WORK/clicked")\", Empty)"}
  ]
}
JSON
wine_pack picture picture.json
clicks="$WORK/clicks.log"
wine_spawn win32_picture_target.exe "Picture target" "$(wine_path "$clicks")"
x_wait_window "Picture target" 120 >/dev/null || fail "the picture window did not appear"

wine_play picture
x_wait_file "$WORK/clicked" 120 || fail "the player did not find the picture"
expect_eq "player exit status" "$(wine_player_end picture 60)" 0
# The centre of the 48 x 32 pattern at (60, 40).
expect_eq "the click the window received" "$(cat "$clicks" 2>/dev/null)" "click 84 56"
finish
