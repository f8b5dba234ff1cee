#!/usr/bin/env bash
# One script, both platforms: the spreadsheet example of the README, on a CSV workbook, plays on
# the Linux player (runvex, LibreOffice Calc) and on the Windows player under Wine (runvex.exe,
# the tests' workbook server under "Excel.Application"); then each reopens what it saved and
# reads it back. Both read the same texts.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
readme="$(dirname "$0")/../../README.md"
x_start 1280x1024x24 || exit 1
wine_start

# example PLATFORM FOLDER: the README's example for the workbook FOLDER/Sheet1.csv (FOLDER as
# that platform names $WORK/PLATFORM; a CSV file's one sheet is named after the file, on both),
# then steps that reopen it and save its rows and used area into FOLDER/read.txt.
example() {
  python3 - "$readme" "$2" <<'PY'
import json, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text[text.index("## Spreadsheet workbooks"):]
lines = re.findall(r'^    (\{"type".*?\}),?$', section[:section.index("and removing")], re.M)
folder = sys.argv[2]
steps = [json.loads(l.replace("/home/me/orders.xlsx", folder + "/Sheet1.csv")) for l in lines]
assert steps and "XLS_Open" in steps[0]["code"], "the README's example is not where it was"
row = lambda r: " + \"|\" + ".join('Array_Get(XLS_GetRow(#in, "Sheet1", %d), %d)' % (r, i) for i in range(5))
read = " + \"\\n\" + ".join([row(1), row(2), row(3), 'XLS_SheetRowCount(#in, "Sheet1") + "x" + XLS_SheetColumnCount(#in, "Sheet1")'])
steps += [
    {"type": "SetVar", "delay": 0, "code": 'Set #in = XLS_Open("%s/Sheet1.csv", False)' % folder},
    {"type": "CallFun", "delay": 0, "code": 'Call SaveTextToFile("%s/read.txt", %s)' % (folder, read)},
    {"type": "RemoveVar", "delay": 0, "code": "Remove #in"},
]
for s in steps:
    s.setdefault("delay", 0)
print(json.dumps({"steps": steps}, indent=1))
PY
}

for platform in linux windows; do
  mkdir -p "$WORK/$platform"
  printf 'order,item,qty,price\r\n1001,apple,12,2.5\r\n1002,pear,3,0.25\r\n' >"$WORK/$platform/Sheet1.csv"
done

# Linux: the X player and the office.
example linux "$WORK/linux" >"$WORK/linux.json" || fail "the README's example cannot be read"
export TMPDIR=$WORK/tmp
"$BIN/runvex-pack" -o "$WORK/linux-player" --player "$BIN/runvex" "$WORK/linux.json" || fail "runvex-pack for Linux"
x_play linux-player
expect_eq "Linux: exit status" "$(x_player_end linux-player 300)" 0

# Windows: the player under Wine and the test server.
wine_register excel_server
example windows "$(wine_path "$WORK/windows")" >"$WORK/windows.json"
wine_pack windows-player windows.json
wine_play windows-player
expect_eq "Windows: exit status" "$(wine_player_end windows-player 120)" 0

linux=$(x_text "$WORK/linux/read.txt" 2>/dev/null)
windows=$(x_text "$WORK/windows/read.txt" 2>/dev/null)
echo "read back on Linux:"
echo "$linux"
expect_eq "what Linux reads back" "$linux" "order|item|qty|price|
1001|apple|12|2.5|shipped
1001|apple|12|2.5|
3x5"
expect_eq "Windows reads back what Linux reads" "$windows" "$linux"
finish
