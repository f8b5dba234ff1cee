#!/usr/bin/env bash
# SQLite on Windows under Wine: the player loads "sqlite3.dll" from its own folder by name,
# calls it with SQLite's C convention and hands it file names and SQL in UTF-8, and reads the
# rows back as UTF-8, as on Linux. The DLL is a stand-in of the test's own (no SQLite build for
# Windows can be had here) that answers with the bytes it was given. Without the DLL the player
# says so: "Can not load the library "sqlite3.dll"!".
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

mkdir -p "$WORK/app" "$WORK/bare"
cp "$WIN/sqlite-standin/sqlite3.dll" "$WORK/app/" || fail "no stand-in sqlite3.dll"
db="$(wine_path "$WORK/données 漢.db")"
sql="SELECT 'é € 漢 😀'"
field() {
  echo "{\"type\": \"CallFun\", \"delay\": 0, \"code\": \"Call SaveTextToFile(\\\"$(wine_path "$WORK/$1")\\\", Database_GetField(Database_Execute(Database_ConnectSQLite(\\\"$db\\\"), \\\"$sql\\\"), $2))\"}"
}
cat >"$WORK/sqlite.json" <<JSON
{
  "steps": [
    $(field file.txt 0),
    $(field sql.txt 1)
  ]
}
JSON
wine_pack app/sqlite sqlite.json
wine_play app/sqlite
expect_eq "player exit status" "$(wine_player_end app/sqlite 120)" 0
expect_eq "the file name SQLite was given, read back" "$(x_text "$WORK/file.txt" 2>/dev/null)" "$db"
expect_eq "the SQL SQLite was given, read back" "$(x_text "$WORK/sql.txt" 2>/dev/null)" "$sql"

# Without the library beside it (Wine's system folders have none) the player shows its message.
cat >"$WORK/bare.json" <<JSON
{"steps": [$(field bare-field.txt 0)]}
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
