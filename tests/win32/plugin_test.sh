#!/usr/bin/env bash
# Plug-ins on Windows under Wine: the sample plug-in built as a 32-bit DLL by the same compiler,
# placed as PLUGIN\Sample.plx beside a player packed onto runvex.exe, is loaded with LoadLibraryW:
# its function answers a script and its run hooks are called at the start and the end of the run.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1280x1024x24 || exit 1
wine_start

mkdir -p "$WORK/app/PLUGIN"
cp "$WIN/plugins/Sample.plx" "$WORK/app/PLUGIN/" || fail "no sample plug-in in $WIN/plugins"
cat >"$WORK/plugin.json" <<JSON
{
  "steps": [
    {"type": "CallFun", "delay": 0,
     "code": "Call SaveTextToFile(\"$(wine_path "$WORK/greeting.txt")\", Sample.Greet(\"Wine\"))"},
    {"type": "CallFun", "delay": 0,
     "code": "Call SaveTextToFile(\"$(wine_path "$WORK/sum.txt")\", Sample.Add(2, 3.5))"}
  ]
}
JSON
wine_pack app/plugin plugin.json
RUNVEX_PLUGIN_LOG=$(wine_path "$WORK/hooks.log") wine_play app/plugin
expect_eq "player exit status" "$(wine_player_end app/plugin 120)" 0
expect_eq "what Sample.Greet answered" "$(x_text "$WORK/greeting.txt" 2>/dev/null)" "Hello, Wine!"
expect_eq "what Sample.Add answered" "$(x_text "$WORK/sum.txt" 2>/dev/null)" "5.5"
expect_eq "the plug-in's run hooks" "$(tr -d '\r' <"$WORK/hooks.log" 2>/dev/null)" "run-start
run-end stopped=0"
finish
