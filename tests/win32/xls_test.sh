#!/usr/bin/env bash
# Workbooks on the Windows player under Wine, through "Excel.Application": first with no server
# registered under it (XLS_Open and XLS_Create give nothing), then with the tests' own workbook
# server (automation/excel_server.cc), which records every call. A script plays the fifteen XLS_
# functions on a CSV workbook; the test compares what came back, the files saved, and the record:
# the members with their dispatch identifiers, kinds and argument types (omitted ones as "-"),
# the lifecycle (alerts off first; the workbook closed and Excel quit with the last workbook
# value; no reference left). Then the failures: a server that refuses SaveAs or a cell, and a
# player stopped by its hotkey while it holds a workbook, which still asks Excel to quit.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

W=$(wine_path "$WORK")
wine_record_calls

# script NAME: the player NAME.exe from the steps on stdin, one a line: "set CODE", "call CODE",
# "remove CODE" or "save FILE EXPRESSION" (the text of EXPRESSION saved to $WORK/FILE); @W@ is
# $WORK as Wine names it.
script() {
  cat >"$WORK/$1.steps"
  python3 - "$W" "$WORK/$1.steps" >"$WORK/$1.json" <<'PY'
import json, sys
w = sys.argv[1]
steps = []
for line in open(sys.argv[2], encoding="utf-8").read().splitlines():
    line = line.strip().replace("@W@", w)
    if not line:
        continue
    kind, _, rest = line.partition(" ")
    if kind == "save":
        name, _, expression = rest.partition(" ")
        steps.append({"type": "CallFun", "delay": 0, "code": 'Call SaveTextToFile("%s/%s", %s)' % (w, name, expression)})
    elif kind == "wait":
        steps.append({"type": "Wait", "delay": 0, "ms": int(rest)})
    else:
        steps.append({"type": {"set": "SetVar", "call": "CallFun", "remove": "RemoveVar"}[kind], "delay": 0,
                      "code": {"set": "Set ", "call": "Call ", "remove": "Remove "}[kind] + rest})
print(json.dumps({"steps": steps}, indent=1, ensure_ascii=False))
PY
  wine_pack "$1" "$1.json"
}
# result FILE: the text a script saved.
result() { x_text "$WORK/$1" 2>/dev/null; }
# play_to_end NAME: plays it and checks that it ended normally.
play_to_end() {
  wine_play "$1"
  expect_eq "$1: exit status" "$(wine_player_end "$1" 120)" 0
}
# signatures: the record's calls without their values, each once, sorted.
signatures() {
  grep -E '^[A-Za-z]+\.[A-Za-z]+ [0-9]+ ' "$record" | sed -E 's/ -> .*//; s/=("[^"]*"|[^ ]*)//g' | sort -u
}

printf 'name,qty,price\r\napple,12,2.5\r\npear,3,0.333333333333333\r\n' >"$WORK/orders.csv"

# --- No server under the program identifier: nothing, and the player plays on.
script missing <<'STEPS'
set #wb = XLS_Open("@W@/orders.csv", False)
save missing-open.txt #wb
save missing-create.txt XLS_Create("@W@/new.csv", False)
save missing-end.txt "played on"
STEPS
play_to_end missing
expect_eq "missing: XLS_Open" "$(result missing-open.txt)" ""
expect_eq "missing: XLS_Create" "$(result missing-create.txt)" ""
expect_eq "missing: the steps after them" "$(result missing-end.txt)" "played on"
[ ! -e "$WORK/new.csv" ] || fail "missing: a workbook was made without a server"

wine_register excel_server

# --- The fifteen functions.
script books <<'STEPS'
set #wb = XLS_Open("@W@/orders.csv", False)
save open.txt #wb
save rows.txt XLS_SheetRowCount(#wb, "orders")
save columns.txt XLS_SheetColumnCount(#wb, "orders")
save cell.txt XLS_GetCell(#wb, "ORDERS", 2, 3) + "|" + XLS_GetCell(#wb, "orders", 1, 1)
set #r = XLS_GetRow(#wb, "orders", 3)
save row3.txt Array_Get(#r, 0) + "|" + Array_Get(#r, 1) + "|" + Array_Get(#r, 2) + "|" + Array_GetSize(#r)
save row0.txt "[" + XLS_GetRow(#wb, "orders", 0) + "][" + XLS_GetRow(#wb, "orders", 4) + "]"
set #c = XLS_GetColumn(#wb, "orders", 2)
save column2.txt Array_Get(#c, 0) + "|" + Array_Get(#c, 1) + "|" + Array_Get(#c, 2) + "|" + Array_GetSize(#c)
call XLS_SetCell(#wb, "orders", 2, 5, "shipped")
call XLS_SetCell(#wb, "orders", 4, 1, 3)
save set.txt XLS_GetCell(#wb, "orders", 2, 5) + "|" + XLS_GetCell(#wb, "orders", 4, 1) + "|" + XLS_SheetColumnCount(#wb, "orders") + "|" + XLS_SheetRowCount(#wb, "orders")
call XLS_SetCell(#wb, "orders", 5, 1, "2.50")
call XLS_SetCell(#wb, "orders", 5, 2, "TRUE")
call XLS_SetCell(#wb, "orders", 5, 3, "1/15/2024 3:30 PM")
call XLS_SetCell(#wb, "orders", 5, 4, "'007")
save typed.txt XLS_GetCell(#wb, "orders", 5, 1) + "|" + XLS_GetCell(#wb, "orders", 5, 2) + "|" + XLS_GetCell(#wb, "orders", 5, 3) + "|" + XLS_GetCell(#wb, "orders", 5, 4)
call XLS_SetCell(#wb, "orders", 6, 1, "=1/0")
save error.txt "[" + XLS_GetCell(#wb, "orders", 6, 1) + "][" + XLS_GetRow(#wb, "orders", 6) + "][" + XLS_GetCell(#wb, "orders", 0, 1) + "]"
call XLS_SetCell(#wb, "orders", 6, 1, "")
set #list = Array_Create()
call Array_Push(#list, "a")
call Array_Push(#list, "b")
call XLS_SetRow(#wb, "orders", 2, #list)
set #r = XLS_GetRow(#wb, "orders", 2)
save setrow.txt Array_Get(#r, 0) + "|" + Array_Get(#r, 1) + "|" + Array_Get(#r, 2) + "|" + Array_Get(#r, 4) + "|" + Array_GetSize(#r)
call XLS_SetColumn(#wb, "orders", 4, #list)
set #c = XLS_GetColumn(#wb, "orders", 4)
save setcolumn.txt Array_Get(#c, 0) + "|" + Array_Get(#c, 1) + "|" + Array_Get(#c, 4) + "|" + Array_GetSize(#c)
call XLS_DelRow(#wb, "orders", 1)
save delrow.txt XLS_GetCell(#wb, "orders", 1, 1) + "|" + XLS_SheetRowCount(#wb, "orders")
call XLS_DelColumn(#wb, "orders", 1)
save delcolumn.txt XLS_GetCell(#wb, "orders", 1, 1) + "|" + XLS_SheetColumnCount(#wb, "orders")
call XLS_Save(#wb)
set #nb = XLS_Create("@W@/new.csv", True)
call XLS_AddSheet(#nb, "extra")
call XLS_AddSheet(#nb, "Extra")
save sheets.txt XLS_SheetRowCount(#nb, "extra") + "|" + XLS_SheetRowCount(#nb, "Sheet3") + "|[" + XLS_SheetRowCount(#nb, "nosuch") + "][" + XLS_GetCell(#nb, "nosuch", 1, 1) + "]"
call XLS_DelSheet(#nb, "extra")
save delsheet.txt "[" + XLS_SheetRowCount(#nb, "extra") + "]" + XLS_SheetRowCount(#nb, "Sheet3")
call XLS_SetCell(#nb, "Sheet3", 1, 1, "x")
call XLS_Save(#nb)
save missingfile.txt "[" + XLS_Open("@W@/no such.csv", False) + "]"
remove #nb
save released.txt "[" + XLS_GetCell(#nb, "Sheet1", 1, 1) + "]"
save args.txt "[" + XLS_GetCell(#wb, "", 1, 1) + "][" + XLS_Save(1) + "]"
remove #wb
save end.txt "ended"
STEPS
play_to_end books
case $(result open.txt) in "[Workbook:0x"*) ;; *) fail "books: XLS_Open gives $(result open.txt)" ;; esac
expect_eq "books: used rows" "$(result rows.txt)" 3
expect_eq "books: used columns" "$(result columns.txt)" 3
expect_eq "books: cells (sheet names without case)" "$(result cell.txt)" "2.5|name"
expect_eq "books: a row" "$(result row3.txt)" "pear|3|0.333333333333333|3"
expect_eq "books: row 0 and a row after the last" "$(result row0.txt)" "[][]"
expect_eq "books: a column" "$(result column2.txt)" "qty|12|3|3"
expect_eq "books: cells written, a number as its text" "$(result set.txt)" "shipped|3|5|4"
expect_eq "books: texts taken as typed" "$(result typed.txt)" "2.5|-1|1/15/2024 3:30:00 PM|007"
expect_eq "books: an error value, a row that holds one, row 0" "$(result error.txt)" "[][][]"
expect_eq "books: a row written holds exactly the list" "$(result setrow.txt)" "a|b|||4"
expect_eq "books: a column written holds exactly the list" "$(result setcolumn.txt)" "a|b||5"
expect_eq "books: sheets added, a name taken, a sheet missing" "$(result sheets.txt)" "1|1|[][]"
expect_eq "books: a sheet deleted" "$(result delsheet.txt)" "[]1"
expect_eq "books: a row deleted" "$(result delrow.txt)" "a|4"
expect_eq "books: a column deleted" "$(result delcolumn.txt)" "b|3"
expect_eq "books: a file that does not exist" "$(result missingfile.txt)" "[]"
expect_eq "books: a released workbook" "$(result released.txt)" "[]"
expect_eq "books: an empty sheet name, not a workbook" "$(result args.txt)" "[][]"
expect_eq "books: the end" "$(result end.txt)" "ended"
expect_eq "books: the workbook saved" "$(tr -d '\r' <"$WORK/orders.csv")" "b,,b
3,0.333333333333333,
,,
TRUE,1/15/2024 3:30:00 PM,"
# A CSV file holds the active sheet: the one added last.
expect_eq "books: the workbook created" "$(tr -d '\r' <"$WORK/new.csv")" "x"

# Every member the player called, as Excel's type library numbers them.
expect_eq "books: the members called" "$(signatures)" "Application.DisplayAlerts 343 put 1: BOOL
Application.Quit 302 method 0:
Application.UserControl 1210 put 1: BOOL
Application.Visible 558 put 1: BOOL
Application.Workbooks 572 get 0:
Range.Column 240 get 0:
Range.Columns 241 get 0:
Range.Count 118 get 0:
Range.Delete 117 method 1: -
Range.EntireColumn 246 get 0:
Range.EntireRow 247 get 0:
Range.Item 170 get 2: I4 I4
Range.Item 170 put 3: I4 I4 BSTR
Range.Row 257 get 0:
Range.Rows 258 get 0:
Range.Value 0 get 0:
Sheets.Add 181 method 4: - - - -
Sheets.Item 170 get 1: BSTR
Workbook.Close 277 method 3: - - -
Workbook.Save 283 method 0:
Workbook.SaveAs 1925 method 12: BSTR - - - - - I4 - - - - -
Workbook.Worksheets 494 get 0:
Workbooks.Add 181 method 1: -
Workbooks.Count 118 get 0:
Workbooks.Open 1923 method 15: BSTR - - - - - - - - - - - - - -
Worksheet.Cells 238 get 0:
Worksheet.Delete 117 method 0:
Worksheet.Name 110 put 1: BSTR
Worksheet.Range 197 get 2: DISPATCH DISPATCH
Worksheet.UsedRange 412 get 0:"
omitted14=$(printf ' -%.0s' $(seq 14))
expect_eq "books: Excel started with its alerts off, then shown or not, then the file opened" "$(head -5 "$record")" \
  "Application.DisplayAlerts 343 put 1: BOOL=0
Application.Visible 558 put 1: BOOL=0
Application.UserControl 1210 put 1: BOOL=0
Application.Workbooks 572 get 0:
Workbooks.Open 1923 method 15: BSTR=\"$W/orders.csv\"$omitted14"
expect_eq "books: alerts are turned off once" "$(grep -c DisplayAlerts "$record")" 1
grep -qxF 'Application.Visible 558 put 1: BOOL=-1' "$record" || fail "books: XLS_Create did not show Excel"
grep -qxF "Workbook.SaveAs 1925 method 12: BSTR=\"$W/new.csv\" - - - - - I4=0 - - - - -" "$record" ||
  fail "books: SaveAs without its file name or access mode"
grep -qxF 'Worksheet.Name 110 put 1: BSTR="Extra" -> failed 0x800A03EC' "$record" ||
  fail "books: the taken sheet name was not refused"
grep -qF 'would ask' "$record" && fail "books: Excel would have asked: $(grep 'would ask' "$record")"
# The failed open keeps Excel (the first workbook is open), releasing the second workbook
# keeps it too, and releasing the last closes it and quits Excel; no reference is left.
last_released="Workbook.Close 277 method 3: - - -
Workbook released
Application.Workbooks 572 get 0:
Workbooks.Count 118 get 0: -> I4=0
Application.Quit 302 method 0:
Application released
unloaded: 0 objects alive"
expect_eq "books: the end of the record" "$(tail -7 "$record")" "$last_released"
expect_eq "books: Excel is quit once" "$(grep -c 'Application.Quit' "$record")" 1
expect_eq "books: workbooks closed" "$(grep -c 'Workbook.Close' "$record")" 2

# --- A failed XLS_Open with no workbook open quits Excel at once.
rm -f "$record"
script openfail <<'STEPS'
save openfail.txt "[" + XLS_Open("@W@/no such.csv", True) + "]"
STEPS
play_to_end openfail
expect_eq "openfail: the result" "$(result openfail.txt)" "[]"
expect_eq "openfail: the record" "$(sed 1d "$record")" "Application.Visible 558 put 1: BOOL=-1
Application.UserControl 1210 put 1: BOOL=-1
Application.Workbooks 572 get 0:
Workbooks.Open 1923 method 15: BSTR=\"$W/no such.csv\"$omitted14 -> failed 0x800A03EC
Application.Workbooks 572 get 0:
Workbooks.Count 118 get 0: -> I4=0
Application.Quit 302 method 0:
Application released
unloaded: 0 objects alive"

# --- A server that refuses calls.
rm -f "$record"
script refused <<'STEPS'
save refused-create.txt "[" + XLS_Create("@W@/refused.csv", False) + "]"
set #wb = XLS_Open("@W@/orders.csv", False)
save refused-cell.txt "[" + XLS_GetCell(#wb, "orders", 1, 1) + "][" + XLS_SetCell(#wb, "orders", 1, 1, "z") + "]"
save refused-count.txt XLS_SheetRowCount(#wb, "orders")
STEPS
RUNVEX_AUTOMATION_FAIL="Workbook.SaveAs Range.Item" play_to_end refused
expect_eq "refused: XLS_Create whose SaveAs fails" "$(result refused-create.txt)" "[]"
expect_eq "refused: cells refused" "$(result refused-cell.txt)" "[][]"
expect_eq "refused: what was not refused" "$(result refused-count.txt)" 4
# The added workbook stays open and Excel is not quit for it; the player's end quits Excel
# with both workbooks still open.
expect_eq "refused: Excel quit at the player's end only" "$(grep -c 'Application.Quit' "$record")" 1
expect_eq "refused: the end of the record" "$(tail -7 "$record")" "Workbook.Close 277 method 3: - - -
Workbook released
Application.Workbooks 572 get 0:
Workbooks.Count 118 get 0: -> I4=1
Application.Quit 302 method 0:
Application released
unloaded: 0 objects alive"

# --- A server that has gone (its calls fail as the COM channel fails them): the workbook's
# calls give nothing without reaching it, and the next XLS_Open starts another Excel.
rm -f "$record"
script gone <<'STEPS'
set #wb = XLS_Open("@W@/orders.csv", False)
save gone-cell.txt "[" + XLS_GetCell(#wb, "orders", 1, 1) + "][" + XLS_SheetRowCount(#wb, "orders") + "]"
set #again = XLS_Open("@W@/orders.csv", False)
save gone-again.txt XLS_SheetRowCount(#again, "orders")
STEPS
RUNVEX_AUTOMATION_FAIL="Range.Item=0x80010108" play_to_end gone
expect_eq "gone: calls after the server has gone" "$(result gone-cell.txt)" "[][]"
expect_eq "gone: another Excel" "$(result gone-again.txt)" 4
expect_eq "gone: Excel started twice" "$(grep -c 'Application.DisplayAlerts' "$record")" 2
expect_eq "gone: the gone server is asked nothing more" \
  "$(sed -n '/Range.Item.*failed/,/DisplayAlerts/p' "$record" | sed '1d;$d')" "Application released"
expect_eq "gone: no reference left" "$(tail -1 "$record")" "unloaded: 0 objects alive"

# --- The stop hotkey ends a player that holds a workbook; Excel is asked to quit.
rm -f "$record"
script held <<'STEPS'
set #wb = XLS_Open("@W@/orders.csv", False)
save held.txt "holding"
wait 600000
save not-stopped.txt "the wait ran to its end"
STEPS
wine_spawn win32_type_target.exe "Focus holder" "$(wine_path "$WORK/focus.txt")"
holder=$(x_wait_window "Focus holder" 120) || fail "held: the focus window did not appear"
wine_play held
if x_wait_file "$WORK/held.txt" 120; then
  xdotool windowactivate --sync "$holder" key --clearmodifiers shift+F2
  expect_eq "held: exit status (the stop hotkey)" "$(wine_player_end held 60)" 3
else
  fail "held: the player did not open the workbook"
fi
[ ! -e "$WORK/not-stopped.txt" ] || fail "held: the stop hotkey did not stop the player"
expect_eq "held: the end of the record" "$(tail -7 "$record")" "$last_released"

# --- Asked to end from outside (taskkill without /F closes its windows), it stops as by the
# hotkey, and Excel is asked to quit.
rm -f "$record" "$WORK/held.txt"
wine_play held
if x_wait_file "$WORK/held.txt" 120; then
  wine taskkill /IM held.exe >"$WORK/taskkill.out" 2>&1
  expect_eq "closed: exit status (stopped)" "$(wine_player_end held 60)" 3
else
  fail "closed: the player did not open the workbook"
fi
[ ! -e "$WORK/not-stopped.txt" ] || fail "closed: the close request did not stop the player"
expect_eq "closed: the end of the record" "$(tail -7 "$record")" "$last_released"

# --- The README's check for a real Excel, as written, against the test server.
rm -f "$record"
python3 - "$(dirname "$0")/../../README.md" >"$WORK/check.json" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text[text.index("### Workbooks on Windows"):]
print(re.search(r"```json\n(.*?)```", section, re.S).group(1), end="")
PY
wine_pack check check.json
play_to_end check
public="$WINEPREFIX/drive_c/users/Public"
must=$(sed -n 's/^It must read `\([^`]*\)`.*/\1/p' "$(dirname "$0")/../../README.md")
[ -n "$must" ] || fail "check: the README no longer says what it must read"
expect_eq "check: what the README says it must read" "$(x_text "$public/runvex-check.txt" 2>/dev/null)" "$must"
[ -f "$public/runvex-check.xlsx" ] || fail "check: no workbook saved"
expect_eq "check: Excel quit, no reference left" "$(tail -3 "$record")" "Application.Quit 302 method 0:
Application released
unloaded: 0 objects alive"
finish
