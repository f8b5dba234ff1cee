#!/usr/bin/env bash
# ADO on Windows under Wine: players made from runvex.exe connect through "ADODB.Connection",
# here the tests' own connection server (automation/ado_server.cc, registered with regsvr32 in
# the test's prefix) over a small in-memory table. What the scripts read back is compared with
# what the database functions give, and the server's record of every call (member, dispatch
# identifier, kind, arguments) with the calls ADO is driven by; then servers that refuse Open,
# Execute and the recordset's members, and no "ADODB.Connection" at all. Last, the README's
# database example plays on runvex-sim (SQLite through unixODBC) and on runvex.exe with the same
# text as its result.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start
wine_register ado_server
export RUNVEX_AUTOMATION_RECORD
password='s3cr3t-Pa55'

# step TYPE CODE: a step of TYPE (SetVar, CallFun, RemoveVar) with the expression CODE (its
# texts in double quotes).
step() { printf '{"type": "%s", "delay": 0, "code": "%s"}' "$1" "$(printf '%s' "$2" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }
# note EXPRESSION: a step that adds the text of EXPRESSION and a line break to #out.
note() { step SetVar "Set #out = #out + $1 + \"\\r\\n\""; }
save() { step CallFun "Call SaveTextToFile(\"$(wine_path "$WORK/$1")\", #out)"; }
# run NAME: plays $WORK/NAME.json on runvex.exe with its own record, $WORK/NAME.record.
run() {
  local name=$1
  rm -f "$WORK/$name.record"
  RUNVEX_AUTOMATION_RECORD=$(wine_path "$WORK/$name.record")
  wine_pack "$name" "$name.json"
  wine_play "$name"
  expect_eq "$name: player exit status" "$(wine_player_end "$name" 120)" 0
  if grep -q -- "$password" "$WORK/$name.out" "$WORK/$name.err"; then fail "$name: the password was written out"; fi
}
# calls NAME: the record's calls, without the releases and the unload line.
calls() { grep -v -E ' released$|^unloaded: ' "$WORK/$1.record"; }

# --- A connection, its rows, the field types, a statement without rows, an error, SQL Server.
cat >"$WORK/query.json" <<JSON
{"steps": [
  $(step SetVar "Set #db = Database_Connect(\"Provider=RunvexTest;Data Source=people;User ID=ana;Password=$password\")"),
  $(step SetVar "Set #out = Empty"),
  $(note "\"connected \" + (StringLength(#db) > 0)"),
  $(step SetVar "Set #rs = Database_Execute(#db, \"SELECT id, name, city FROM people ORDER BY id\")"),
  $(note "\"fields \" + Database_RecordSetGetFieldCount(#rs) + \" eof \" + Database_RecordSetEOF(#rs)"),
  {"type": "ForLoop", "kind": 3, "while": "Database_RecordSetEOF(#rs) == 0", "delay": 0, "steps": [
    $(note "Database_GetField(#rs, 0) + \"|\" + Database_GetField(#rs, \"NAME\") + \"|\" + Database_GetField(#rs, \"city\") + \"|\" + Database_GetField(#rs, 3) + \"|\" + Database_GetField(#rs, \"nosuch\")"),
    $(step CallFun "Call Database_RecordSetMoveNext(#rs)")
  ]},
  {"type": "Next", "delay": 0},
  $(note "\"past the end: eof \" + Database_RecordSetEOF(#rs) + \" fields \" + Database_RecordSetGetFieldCount(#rs) + \" [\" + Database_GetField(#rs, 0) + Database_GetField(#rs, \"id\") + \"]\""),
  $(step CallFun "Call Database_RecordSetMoveNext(#rs)"),
  $(step SetVar "Set #k = Database_Execute(#db, \"SELECT * FROM kinds\")"),
  $(note "\"kinds \" + Database_GetField(#k, 0) + \"|\" + Database_GetField(#k, 1) + \"|\" + Database_GetField(#k, 2) + \"|\" + Database_GetField(#k, 3) + \"|\" + Database_GetField(#k, 4) + \"|\" + Database_GetField(#k, 5) + \"|\" + Database_GetField(#k, \"WORD\")"),
  $(step SetVar "Set #i = Database_Execute(#db, \"INSERT INTO people VALUES (4, 'Ida', 'Oslo')\")"),
  $(note "\"insert: a recordset \" + (StringLength(#i) > 0) + \", eof \" + Database_RecordSetEOF(#i) + \", fields \" + Database_RecordSetGetFieldCount(#i) + \" [\" + Database_GetField(#i, 0) + Database_GetField(#i, \"id\") + \"]\""),
  $(step CallFun "Call Database_RecordSetMoveNext(#i)"),
  $(note "\"error [\" + Database_Execute(#db, \"SELECT * FROM nowhere\") + \"]\""),
  $(note "\"no sql [\" + Database_Execute(#db, Empty) + \"]\""),
  $(step SetVar "Set #one = Database_Execute(#db, \"SELECT name FROM people WHERE id = 4\")"),
  $(step RemoveVar "Remove #db"),
  $(note "\"after the connection's release \" + Database_GetField(#one, \"name\")"),
  $(note "\"sql server \" + (StringLength(Database_ConnectSQL(\"srv\", \"db\", \"sa\", \"pa;ss\")) > 0)"),
  $(note "\"integrated \" + (StringLength(Database_ConnectSQL(\"srv\", Empty, Empty, \"unused\")) > 0)"),
  $(save query.txt)
]}
JSON
run query
expect_eq "query: what the script read" "$(x_text "$WORK/query.txt" 2>&1 | tr -d '\r')" "connected 1
fields 3 eof 0
1|Ana|Lisboa||
2|Zoë|東京||
3|Bob|||
past the end: eof 1 fields 0 []
kinds 42|-2.5|12.5|-1|2/29/2024 12:00:00 PM||x y
insert: a recordset 1, eof 1, fields 0 []
error []
no sql []
after the connection's release Ida
sql server 1
integrated 1"
# The kinds row came as ADO hands such values out: I4, R8, CY (VT 6), BOOL, DATE (VT 7), NULL
# (VT 1) and BSTR, printed above as the platform's conversion does in US English.
expect_eq "query: the kinds row's values" \
  "$(calls query | sed -n '/FROM kinds/,/INSERT/p' | grep '^Field.Value' | sed 's/.* -> //' | paste -sd' ')" \
  'I4=42 R8=-2.5 VT6 BOOL=-1 VT7 VT1 BSTR="x y"'
# Open and Execute with every argument, as ADO takes them: the connection string unchanged (a
# SQL Server one with its ';' value quoted for OLE DB), no user or password of its own, options
# unspecified (-1); the SQL as written, a variant by reference for the records affected (VT
# 16396), a text command (1).
expect_eq "query: Open and Execute" "$(calls query | grep -E '^Connection\.')" \
"Connection.Open 10 method 4: BSTR=\"Provider=RunvexTest;Data Source=people;User ID=ana;Password=$password\" BSTR=\"\" BSTR=\"\" I4=-1
Connection.Execute 6 method 3: BSTR=\"SELECT id, name, city FROM people ORDER BY id\" VT16396 I4=1
Connection.Execute 6 method 3: BSTR=\"SELECT * FROM kinds\" VT16396 I4=1
Connection.Execute 6 method 3: BSTR=\"INSERT INTO people VALUES (4, 'Ida', 'Oslo')\" VT16396 I4=1
Connection.Execute 6 method 3: BSTR=\"SELECT * FROM nowhere\" VT16396 I4=1 -> failed 0x80040E14
Connection.Execute 6 method 3: BSTR=\"SELECT name FROM people WHERE id = 4\" VT16396 I4=1
Connection.Open 10 method 4: BSTR=\"Provider=SQLOLEDB;Server=srv;Database=db;UID=sa;PWD=\"pa;ss\"\" BSTR=\"\" BSTR=\"\" I4=-1
Connection.Open 10 method 4: BSTR=\"Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False\" BSTR=\"\" BSTR=\"\" I4=-1"
# The first row, from the count before the loop to its MoveNext: EOF before the count, the
# recordset's one Fields object, Item by position (within Count) and by name, each Value; a
# position past Count reads nothing, an unknown name fails in Item.
expect_eq "query: the calls that read the first row" \
  "$(calls query | sed -n '/ORDER BY id/,/MoveNext/p' | sed 1d)" "Recordset.EOF 1006 get 0: -> BOOL=0
Recordset.Fields 0 get 0:
Fields.Count 1 get 0: -> I4=3
Recordset.EOF 1006 get 0: -> BOOL=0
Recordset.EOF 1006 get 0: -> BOOL=0
Recordset.EOF 1006 get 0: -> BOOL=0
Fields.Count 1 get 0: -> I4=3
Fields.Item 0 get 1: I4=0
Field.Value 0 get 0: -> I4=1
Recordset.EOF 1006 get 0: -> BOOL=0
Fields.Item 0 get 1: BSTR=\"NAME\"
Field.Value 0 get 0: -> BSTR=\"Ana\"
Recordset.EOF 1006 get 0: -> BOOL=0
Fields.Item 0 get 1: BSTR=\"city\"
Field.Value 0 get 0: -> BSTR=\"Lisboa\"
Recordset.EOF 1006 get 0: -> BOOL=0
Fields.Count 1 get 0: -> I4=3
Recordset.EOF 1006 get 0: -> BOOL=0
Fields.Item 0 get 1: BSTR=\"nosuch\" -> failed 0x800A0CC1
Recordset.EOF 1006 get 0: -> BOOL=0
Recordset.MoveNext 1018 method 0:"
# A statement without rows: the closed recordset refuses EOF, which reads as past the last row
# (for EOF, the count, both fields and MoveNext), so nothing else is asked of it.
expect_eq "query: the closed recordset" \
  "$(calls query | sed -n "/VALUES (4, 'Ida', 'Oslo')/,/nowhere/p" | sed '1d;$d')" \
  "$(for i in 1 2 3 4 5; do echo 'Recordset.EOF 1006 get 0: -> failed 0x800A0E78'; done)"
# Past the last row nothing is read either: the loop's test, EOF, the count, the fields, MoveNext.
expect_eq "query: past the last row" \
  "$(calls query | sed -n '/ORDER BY id/,/FROM kinds/p' | tail -7 | head -6 | sort | uniq -c | sed 's/^ *//')" \
  "6 Recordset.EOF 1006 get 0: -> BOOL=-1"
# Only the members ADO is driven by, never an explicit Close; every object released: the SQL
# Server connections at once (no value keeps them), the first after the last of its recordsets
# (each keeps its connection, as ADO's do), at the run's end.
expect_eq "query: members called" "$(calls query | cut -d' ' -f1-3 | sort -u)" "Connection.Execute 6 method
Connection.Open 10 method
Field.Value 0 get
Fields.Count 1 get
Fields.Item 0 get
Recordset.EOF 1006 get
Recordset.Fields 0 get
Recordset.MoveNext 1018 method"
expect_eq "query: releases" "$(grep -E ' released$|^unloaded: ' "$WORK/query.record" | uniq -c | sed 's/^ *//')" "2 Connection released
4 Recordset released
1 Connection released
1 unloaded: 0 objects alive"

# --- Servers that refuse a member (RUNVEX_AUTOMATION_FAIL): no crash, nothing or the empty text
# where the refused call's answer was needed, everything released.
cat >"$WORK/refuse.json" <<JSON
{"steps": [
  $(step SetVar "Set #out = Empty"),
  $(step SetVar "Set #db = Database_Connect(\"Provider=RunvexTest\")"),
  $(note "\"connected \" + (StringLength(#db) > 0)"),
  $(step SetVar "Set #rs = Database_Execute(#db, \"SELECT id, name FROM people ORDER BY id\")"),
  $(note "\"rows \" + (StringLength(#rs) > 0) + \" eof \" + Database_RecordSetEOF(#rs) + \" fields \" + Database_RecordSetGetFieldCount(#rs) + \" [\" + Database_GetField(#rs, 0) + \"|\" + Database_GetField(#rs, \"name\") + \"]\""),
  $(step CallFun "Call Database_RecordSetMoveNext(#rs)"),
  $(note "\"next [\" + Database_GetField(#rs, \"name\") + \"]\""),
  $(save refuse.txt)
]}
JSON
# FAILING MEMBER | what the script reads
while IFS='|' read -r member expected; do
  RUNVEX_AUTOMATION_FAIL=$member run refuse
  expect_eq "$member refused: what the script read" "$(x_text "$WORK/refuse.txt" 2>&1 | tr -d '\r' | paste -sd'/')" "$expected"
  refused=$(grep -c "^$member .* -> failed 0x80004005$" "$WORK/refuse.record")
  [ "$refused" -gt 0 ] || fail "$member refused: never called"
  expect_eq "$member refused: every call refused" "$refused" "$(grep -c "^$member " "$WORK/refuse.record")"
  expect_eq "$member refused: released" "$(tail -1 "$WORK/refuse.record")" "unloaded: 0 objects alive"
done <<'CASES'
Connection.Open|connected 0/rows 0 eof 1 fields  [|]/next []
Connection.Execute|connected 1/rows 0 eof 1 fields  [|]/next []
Recordset.EOF|connected 1/rows 1 eof 1 fields 0 [|]/next []
Fields.Count|connected 1/rows 1 eof 0 fields 0 [|Ana]/next [Zoë]
Field.Value|connected 1/rows 1 eof 0 fields 2 [|]/next []
CASES
unset RUNVEX_AUTOMATION_FAIL

# --- The README's database example, as written, on both players: SQLite through unixODBC's
# SQLite3 driver on runvex-sim, the connection server on runvex.exe; the same rows come back.
python3 - "$(dirname "$0")/../../README.md" <<'PY' >"$WORK/people.json"
import re, sys
text = open(sys.argv[1]).read()
section = text[text.index("## Databases"):]
print(re.search(r"```json\n(.*?)```", section, re.S).group(1), end="")
PY
grep -q 'Database_Connect' "$WORK/people.json" || fail "README: no database example"
expected_people='1 Ana Lisboa
2 Zoë 東京
3 Bob '
mkdir -p "$WORK/linux" "$WORK/windows"
if ! grep -q '^\[SQLite3\]' /etc/odbcinst.ini 2>/dev/null; then
  fail "README example: unixODBC has no SQLite3 driver (Debian's libsqliteodbc)"
elif ! command -v sqlite3 >/dev/null; then
  fail "README example: the sqlite3 tool is missing"
else
  sqlite3 "$WORK/linux/people.db" "CREATE TABLE people(id INTEGER, name TEXT, city TEXT);
    INSERT INTO people VALUES (1, 'Ana', 'Lisboa'), (2, 'Zoë', '東京'), (3, 'Bob', NULL);" || fail "sqlite3"
  "$BIN/runvex-pack" -o "$WORK/linux/people-player" --player "$BIN/runvex-sim" "$WORK/people.json" ||
    fail "runvex-pack for runvex-sim"
  (cd "$WORK/linux" && timeout 60 ./people-player >/dev/null 2>&1)
  expect_eq "README example on Linux: exit status" "$?" 0
  expect_eq "README example on Linux: people.txt" "$(x_text "$WORK/linux/people.txt" 2>&1 | tr -d '\r')" \
    "$expected_people"
fi
wine_pack people-player people.json
RUNVEX_AUTOMATION_RECORD=$(wine_path "$WORK/people.record")
(cd "$WORK/windows" && timeout -k 10 120 wine "$WORK/people-player.exe" >/dev/null 2>&1)
expect_eq "README example on Windows: exit status" "$?" 0
expect_eq "README example on Windows: people.txt" "$(x_text "$WORK/windows/people.txt" 2>&1 | tr -d '\r')" \
  "$expected_people"
expect_eq "README example on Windows: the connection string" "$(grep -c '^Connection.Open 10 method 4: BSTR="Driver=SQLite3;Database=people.db"' "$WORK/people.record")" 1

# --- No "ADODB.Connection" registered at all (unregistering takes Wine's own away too).
wine regsvr32 /u /s "$(wine_path "$WIN/automation/ado_server.dll")" || fail "regsvr32 /u"
run refuse
expect_eq "no ProgID: what the script read" "$(x_text "$WORK/refuse.txt" 2>&1 | tr -d '\r' | paste -sd'/')" \
  "connected 0/rows 0 eof 1 fields  [|]/next []"
[ ! -e "$WORK/refuse.record" ] || fail "no ProgID: the server was reached: $(cat "$WORK/refuse.record")"

finish
