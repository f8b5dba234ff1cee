#!/usr/bin/env bash
# SQLite databases used by scripts on runvex-sim: a file made with the sqlite3 tool is connected
# to, queried and walked row by row, changed and read back; the status lines and message boxes
# are checked in the trace, the rows a script writes out in its file, and the change with the
# sqlite3 tool.
source "$(dirname "$0")/../e2e_lib.sh"
command -v sqlite3 >/dev/null || { echo "FAIL: the sqlite3 tool is missing" >&2; exit 1; }
samples db_sqlite_samples

sqlite3 "$WORK/people.db" <<'SQL' || fail "sqlite3 cannot make people.db"
CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, city TEXT);
INSERT INTO people VALUES (1, 'Ana', 'Lisboa'), (2, 'Zoë', '東京'), (3, 'Bob', NULL);
SQL

# --- Connect, query, walk, change.
pack query query
play query
expect_eq "query: exit status" "$(status_of query)" 0
expect_eq "query: status lines" "$(lines query status | grep -E '^Conn')" "Connecting to the database...
Connection is successful"
expect_eq "query: messages" "$(messages query)" "fields 3
1|Ana|Lisboa
2|Zoë|東京
3|Bob|
eof 1
insert []
none []
error []
inserted Ida
after close Ida"
expect_eq "query: rows written out" "$(iconv -f UTF-16 -t UTF-8 "$WORK/rows.txt" 2>&1)" "1|Ana|Lisboa
2|Zoë|東京
3|Bob|"
expect_eq "query: the inserted row, seen by sqlite3" \
  "$(sqlite3 "$WORK/people.db" "SELECT id || ',' || name || ',' || city FROM people WHERE id = 4")" "4,Ida,Oslo"

# --- A file that cannot be opened; arguments that are no database objects.
pack failures failures
play failures
expect_eq "failures: exit status" "$(status_of failures)" 0
expect_eq "failures: status lines" "$(lines failures status | grep -E '^Conn')" "Connecting to the database...
Connection failed!"
expect_eq "failures: messages" "$(messages failures)" "connection []
eof 1
field []"
[ ! -e "$WORK/no" ] || fail "failures: a folder was made"

finish
