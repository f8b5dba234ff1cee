#!/usr/bin/env bash
# TaskKill under Wine: a player's TaskKill("victim.exe") ends both running copies of a test
# program named Victim.EXE (the image name compared as Windows compares it, without case), and
# leaves a program of another name running.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1024x768x24 || exit 1
wine_start

cp "$WIN/win32_type_target.exe" "$WORK/Victim.EXE"
declare -A pid
for title in "Victim one" "Victim two"; do
  x_spawn wine "$WORK/Victim.EXE" "$title" "$(wine_path "$WORK/$title.txt")"
  pid[$title]=$X_PID
done
wine_spawn win32_type_target.exe "Survivor" "$(wine_path "$WORK/survivor.txt")"
pid[Survivor]=$X_PID
for title in "Victim one" "Victim two" "Survivor"; do
  x_wait_window "$title" 120 >/dev/null || fail "the window \"$title\" did not appear"
done

cat >"$WORK/kill.json" <<JSON
{
  "steps": [
    {"type": "CallFun", "delay": 0, "code": "Call TaskKill(\"victim.exe\")"},
    {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"$(wine_path "$WORK/killed")\", Empty)"}
  ]
}
JSON
wine_pack kill kill.json
wine_play kill
expect_eq "player exit status" "$(wine_player_end kill 120)" 0
[ -e "$WORK/killed" ] || fail "the player did not go on after TaskKill"

# gone PID: waits (a minute at most) for the Wine process PID to end.
gone() {
  local i state
  for i in $(seq 1200); do
    state=$(ps -o stat= -p "$1" 2>/dev/null) || true
    case $state in "" | Z*) return 0 ;; esac
    sleep 0.05
  done
  return 1
}
for title in "Victim one" "Victim two"; do
  gone "${pid[$title]}" || fail "\"$title\" still runs"
  [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] || fail "\"$title\" still shows"
done
kill -0 "${pid[Survivor]}" 2>/dev/null || fail "the survivor was ended too"
[ -n "$(xdotool search --onlyvisible --name '^Survivor$' 2>/dev/null)" ] || fail "the survivor's window is gone"
finish
