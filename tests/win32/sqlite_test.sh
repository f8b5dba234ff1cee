#!/usr/bin/env bash
# SQLite on Windows under Wine: the player loads "sqlite3.dll" from its own folder by name,
# calls it with SQLite's C convention and hands it file names and SQL in UTF-8, and reads the
# rows back as UTF-8, as on Linux.
#
# The DLL is real SQLite where it can be had: built once per Windows build folder from the
# amalgamation of a pinned npm package (sqlite_dll.sh). Without npm or the registry the test
# falls back to a stand-in DLL of its own that answers with the bytes it was given. The log
# says which ran. Without any DLL the player says so: "Can not load the library "sqlite3.dll"!".
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

mkdir -p "$WORK/app" "$WORK/bare"
db_file="$WORK/données 漢.db"
db="$(wine_path "$db_file")"
text='é € 漢 😀'
# step CODE: a step that evaluates CODE (its texts in double quotes).
step() { printf '{"type": "CallFun", "delay": 0, "code": "%s"}' "${1//\"/\\\"}"; }
# save FILE EXPRESSION: a step that saves the text of EXPRESSION to $WORK/FILE.
save() { step "Call SaveTextToFile(\"$(wine_path "$WORK/$1")\", $2)"; }
query() { echo "Database_Execute(Database_ConnectSQLite(\"$db\"), \"$1\")"; }

if real=$(bash "$(dirname "$0")/sqlite_dll.sh" "$WIN/.."); then
  echo "sqlite_test: real SQLite, built from the amalgamation: $real"
  cp "$real" "$WORK/app/"
  cat >"$WORK/sqlite.json" <<JSON
{
  "steps": [
    $(step "Call Database_Execute(Database_ConnectSQLite(\"$db\"), \"CREATE TABLE t(x TEXT); INSERT INTO t VALUES('$text')\")"),
    $(save text.txt "Database_GetField($(query "SELECT x, length(x), hex(x) FROM t"), 0)"),
    $(save length.txt "Database_GetField($(query "SELECT x, length(x), hex(x) FROM t"), 1)"),
    $(save hex.txt "Database_GetField($(query "SELECT x, length(x), hex(x) FROM t"), 2)")
  ]
}
JSON
  wine_pack app/sqlite sqlite.json
  wine_play app/sqlite
  expect_eq "player exit status" "$(wine_player_end app/sqlite 120)" 0
  [ -f "$db_file" ] || fail "no database file under its UTF-8 name: $(ls "$WORK")"
  expect_eq "the text read back" "$(x_text "$WORK/text.txt" 2>/dev/null)" "$text"
  # SQLite counts the characters of UTF-8 text: 7, where ANSI bytes would be more.
  expect_eq "the text's length in characters" "$(x_text "$WORK/length.txt" 2>/dev/null)" 7
  expect_eq "the bytes stored" "$(x_text "$WORK/hex.txt" 2>/dev/null)" \
    "$(printf '%s' "$text" | od -An -tx1 | tr -d ' \n' | tr a-f A-F)"
  if command -v sqlite3 >/dev/null; then
    expect_eq "the row as Linux's sqlite3 reads it" "$(sqlite3 "$db_file" 'SELECT x FROM t')" "$text"
  fi
else
  echo "sqlite_test: no real SQLite (see above); the stand-in DLL ran"
  cp "$WIN/sqlite-standin/sqlite3.dll" "$WORK/app/" || fail "no stand-in sqlite3.dll"
  sql="SELECT '$text'"
  cat >"$WORK/sqlite.json" <<JSON
{
  "steps": [
    $(save file.txt "Database_GetField($(query "$sql"), 0)"),
    $(save sql.txt "Database_GetField($(query "$sql"), 1)")
  ]
}
JSON
  wine_pack app/sqlite sqlite.json
  wine_play app/sqlite
  expect_eq "player exit status" "$(wine_player_end app/sqlite 120)" 0
  expect_eq "the file name SQLite was given, read back" "$(x_text "$WORK/file.txt" 2>/dev/null)" "$db"
  expect_eq "the SQL SQLite was given, read back" "$(x_text "$WORK/sql.txt" 2>/dev/null)" "$sql"
fi

# Without the library beside it (Wine's system folders have none) the player shows its message.
cat >"$WORK/bare.json" <<JSON
{"steps": [$(save bare-field.txt "Database_GetField($(query "SELECT 1"), 0)")]}
JSON
wine_pack bare/sqlite bare.json
wine_play bare/sqlite
if box=$(x_wait_window "sqlite" 120); then
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
else
  fail "no message box without sqlite3.dll"
fi
expect_eq "player exit status without sqlite3.dll" "$(wine_player_end bare/sqlite 120)" 0
finish
