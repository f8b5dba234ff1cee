#!/usr/bin/env bash
# ADO-style connections against a throwaway PostgreSQL server through unixODBC: the connection
# program's cases; scripts on runvex-sim that connect, walk rows and write fields out; then
# (last, alone) the server stopped under an open connection. The password must appear in
# nothing the programs write.
# Usage: pg_odbc_test.sh BIN_DIR
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/pg_lib.sh"

pg_start || exit 1
pg_quiet_driver_logs
export RUNVEX_PG_CONNECTION=$PG_CONNECTION
bad_port=$(pg_lib_free_port) || { echo "FAIL: no free port" >&2; exit 1; }
export RUNVEX_PG_BAD_CONNECTION=${PG_CONNECTION/Port=$PG_PORT;/Port=$bad_port;}

# gtest NAME ARGS...: a bounded run of the connection program, its output kept and shown.
gtest() {
  local name=$1
  shift
  timeout 120 "$BIN/db_pg_odbc" "$@" >"$WORK/$name.out" 2>&1 || fail "$name"
  cat "$WORK/$name.out"
}

gtest connection --gtest_filter='-PgOdbcServerGone.*'

# --- Scripts on the sim player.
pg_psql "CREATE TABLE pg_people (id integer, name text, amount numeric(8,2), born date, note text);
INSERT INTO pg_people VALUES (1, 'Zoë 東京 😀', 12.5, '2024-02-29', NULL), (2, 'Bob', -3, NULL, 'old');" ||
  fail "psql cannot make pg_people"
samples db_pg_samples

pack pg_query pg_query
play pg_query
expect_eq "query: exit status" "$(status_of pg_query)" 0
expect_eq "query: status lines" "$(lines pg_query status | grep -E '^Conn')" "Connecting to the database...
Connection is successful"
expect_eq "query: messages" "$(messages pg_query)" "fields 5
1|Zoë 東京 😀|12.50|2024-02-29|
2|Bob|-3.00||old
eof 1 fields 0
no match eof 1 fields 0
update eof 1
error []
after close changed"
expect_eq "query: rows written out" "$(iconv -f UTF-16 -t UTF-8 "$WORK/pg_rows.txt" 2>&1)" "1|Zoë 東京 😀|12.50|2024-02-29|
2|Bob|-3.00||old"
expect_eq "query: the update, seen by psql" "$(pg_psql "SELECT note FROM pg_people WHERE id = 2")" "changed"

pack pg_failures pg_failures
play pg_failures
expect_eq "failures: exit status" "$(status_of pg_failures)" 0
expect_eq "failures: status lines" "$(lines pg_failures status | grep -E '^Conn')" "Connecting to the database...
Connection failed!
Connecting to the database...
Connection failed!"
expect_eq "failures: messages" "$(messages pg_failures)" "connection []
sql server []"

# --- The server goes away under an open connection.
export RUNVEX_PG_STOP_COMMAND
RUNVEX_PG_STOP_COMMAND=$(pg_stop_command)
gtest server_gone --gtest_filter='PgOdbcServerGone.*'

# The connection strings hold the password: no output, trace or status text may show it.
if grep -lF "$PG_PASSWORD" "$WORK"/*.out "$WORK"/*.err "$WORK"/*.txt "$WORK"/*.trace 2>/dev/null; then
  fail "the password appears in the files above"
fi

finish
