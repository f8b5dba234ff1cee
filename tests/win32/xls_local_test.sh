#!/usr/bin/env bash
# Workbooks through a local server, a program of its own as Excel is: the tests' workbook server
# built as excel_local_server.exe and registered under "Excel.Application". Every argument, the
# omitted ones and a cell's Range handed back to its worksheet among them, crosses between the
# processes; with the last workbook value Excel is asked to quit, the player releases every
# reference, and the server's process ends.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

W=$(wine_path "$WORK")
wine_record_calls
# servers: the server processes still running (zombies not counted).
servers() { ps -eo stat=,args= | awk '$1 !~ /^Z/ && /[e]xcel_local_server/' | wc -l; }
wait_no_server() {
  local i
  for i in $(seq 600); do
    [ "$(servers)" -eq 0 ] && return 0
    sleep 0.1
  done
  return 1
}
step() { printf '{"type": "%s", "delay": 0, "code": "%s"}' "$1" "${2//\"/\\\"}"; }

printf 'name,qty\r\napple,12\r\npear,3\r\n' >"$WORK/stock.csv"
wine_register_local excel_local_server
cat >"$WORK/local.json" <<JSON
{"steps": [
  $(step SetVar "Set #wb = XLS_Open(\"$W/stock.csv\", False)"),
  $(step CallFun "Call XLS_SetCell(#wb, \"stock\", 2, 3, \"2024-01-15\")"),
  $(step CallFun "Call XLS_DelRow(#wb, \"stock\", 1)"),
  $(step CallFun "Call XLS_Save(#wb)"),
  $(step CallFun "Call SaveTextToFile(\"$W/read.txt\", XLS_GetCell(#wb, \"stock\", 1, 1) + \"|\" + XLS_GetCell(#wb, \"stock\", 1, 2) + \"|\" + XLS_GetCell(#wb, \"stock\", 1, 3) + \"|\" + XLS_SheetRowCount(#wb, \"stock\"))"),
  $(step RemoveVar "Remove #wb"),
  $(step CallFun "Call SaveTextToFile(\"$W/after.txt\", \"[\" + XLS_Create(\"$W/nothing/new.csv\", False) + \"]\")")
]}
JSON
wine_pack local local.json
wine_play local
expect_eq "exit status" "$(wine_player_end local 120)" 0
expect_eq "what the player read" "$(x_text "$WORK/read.txt" 2>/dev/null)" "apple|12|1/15/2024|2"
expect_eq "the workbook saved" "$(tr -d '\r' <"$WORK/stock.csv")" "apple,12,1/15/2024
pear,3,"
expect_eq "a workbook that cannot be saved" "$(x_text "$WORK/after.txt" 2>/dev/null)" "[]"
grep -qxF 'Worksheet.Range 197 get 2: DISPATCH DISPATCH' "$record" || fail "the cells did not cross back as ranges"
grep -qxF "Workbooks.Open 1923 method 15: BSTR=\"$W/stock.csv\"$(printf ' -%.0s' $(seq 14))" "$record" ||
  fail "the omitted arguments did not cross as omitted"
wait_no_server || fail "a server process is left: $(ps -eo args= | grep '[e]xcel_local_server')"
# Two processes: the first quit with the last workbook; the second served the XLS_Create whose
# SaveAs failed, and the player's end asked it to quit.
expect_eq "servers started" "$(grep -c '^started$' "$record")" 2
expect_eq "Excel asked to quit" "$(grep -c '^Application.Quit 302 method 0:$' "$record")" 2
expect_eq "servers ended with no object left" "$(grep -c '^exited: 0 objects alive$' "$record")" 2
finish
