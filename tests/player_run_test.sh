#!/usr/bin/env bash
# Whole runs of players packed onto runvex-sim: repetitions and run time on the top line, the
# stop and pause hotkeys, the hotkey settings and conflicts, the progress window, and players
# that end silently because their package is missing or damaged.
source "$(dirname "$0")/e2e_lib.sh"
samples e2e_samples

clicks_of() { count "$1" mouse flags=2; }

# --- Counted repetitions: each shows on the top line; the default title names the stop key.
pack rep3 clicks --rep 3
play rep3
expect_eq "rep3: exit status" "$(status_of rep3)" 0
expect_eq "rep3: top lines" "$(lines rep3 repeat)" "Repeat 3 times, current 1
Repeat 3 times, current 2
Repeat 3 times, current 3"
expect_eq "rep3: clicks" "$(clicks_of rep3)" 6
# The title keeps the template's text "Press Shift + F2 to Stop": no line record for it.
expect_eq "rep3: title" "$(lines rep3 title)" ""
expect_eq "rep3: step texts" "$(lines rep3 step | head -2)" "Step 1: first click
Step 2: second click"
expect_eq "rep3: status after a step" "$(lines rep3 status | grep -c 'Step Complete')" "$(lines rep3 status | grep -c .)"
expect_eq "rep3: progress window" "$(values rep3 progress action | sed -n '1p;$p')" "create
destroy"
expect_eq "rep3: shown once" "$(count rep3 progress action=show)" 1
expect_eq "rep3: hotkeys" "$(values rep3 hotkey id ok=true | tr '\n' ' ')" "1 2 "
expect_eq "rep3: the trace ends with the end record" "$(tail -1 "$WORK/rep3.txt" | cut -f2-)" "end	code=0"
# Each repetition takes its two seconds of virtual time: the last top line shows at 4 s.
in_range "rep3: third repetition starts" "$(times rep3 line "text=Repeat 3 times, current 3")" 4000 4200

# --- Timed: REP -1 with a run time of 5 s and a 2-second script plays three times; the top
# line shows the start time in the (UTC) local time of the sim.
pack timed slow-click --rep -1 --rtm 5000
play timed '{"start_time": 1767229323}'
expect_eq "timed: clicks" "$(clicks_of timed)" 3
expect_eq "timed: top lines" "$(lines timed repeat)" "Started at 01:02:03, current 1
Started at 01:02:03, current 2
Started at 01:02:03, current 3"
pack timed0 slow-click --rep -1 --rtm 0
play timed0
expect_eq "timed0: a run time of 0 plays once" "$(clicks_of timed0)" 1

# --- Stop hotkey in the second of five repetitions: no third starts.
pack stop clicks --rep 5
play stop '{"hotkeys": [{"at": 2500, "hotkey": "stop"}]}'
expect_eq "stop: clicks" "$(clicks_of stop)" 3
expect_eq "stop: last top line" "$(lines stop repeat | tail -1)" "Repeat 5 times, current 2"
expect_eq "stop: exit status" "$(status_of stop)" 0

# --- Pause and resume: the status line shows the pause text, the run holds for the pause.
pack pause clicks
play pause '{"hotkeys": [{"at": 500, "hotkey": "pause"}, {"at": 2500, "hotkey": "pause"}]}'
expect_eq "pause: pause text" "$(lines pause status | grep -c '^Paused, Press Ctrl + P to Continue$')" 1
in_range "pause: paused at" "$(times pause line "text=Paused, Press Ctrl + P to Continue")" 500 600
# The first click's 1 s delay is held from 0.5 s to 2.5 s, so the second click comes at 3 s.
in_range "pause: second click" "$(times pause mouse flags=2 | sed -n 2p)" 3000 3200

# --- Hidden progress window, shown while paused.
pack hidden clicks --hide-progress
play hidden '{"hotkeys": [{"at": 500, "hotkey": "pause"}, {"at": 2500, "hotkey": "pause"}]}'
expect_eq "hidden: shown and hidden around the pause" "$(values hidden progress action | grep -E '^(show|hide)$' | tr '\n' ' ')" "show hide "
in_range "hidden: shown at the pause" "$(times hidden progress action=show)" 500 600
pack hidden-nopause clicks --hide-progress --show-when-paused 0
play hidden-nopause '{"hotkeys": [{"at": 500, "hotkey": "pause"}, {"at": 2500, "hotkey": "pause"}]}'
expect_eq "hidden-nopause: never shown" "$(count hidden-nopause progress action=show)" 0

# --- No stop key: the title names the player, only the pause hotkey is registered.
pack nosk-player clicks --no-stop-key
play nosk-player
expect_eq "nosk: title" "$(lines nosk-player title | tail -1)" "nosk-player"
expect_eq "nosk: hotkeys" "$(values nosk-player hotkey id | tr '\n' ' ')" "2 "
pack keys clicks --stop-key 123:2 --no-pause-key
play keys
expect_eq "keys: title" "$(lines keys title | tail -1)" "Press Ctrl + F12 to Stop"
expect_eq "keys: stop hotkey" "$(records keys hotkey | cut -f3-)" "id=1	vk=123	mods=2	ok=true"

# --- Hotkey conflicts: a taken stop key ends the run before its first step; a taken pause key
# only says so. The message box is captioned with the player's name.
pack conflict clicks --rep 3
play conflict '{"taken_hotkeys": [[113, 1]]}'
expect_eq "conflict: message" "$(records conflict message_box | cut -f3-5)" "text=Hotkey 'Shift + F2' conflict!	caption=conflict	style=0"
expect_eq "conflict: no step played" "$(clicks_of conflict)" 0
expect_eq "conflict: one repetition" "$(lines conflict repeat)" "Repeat 3 times, current 1"
play conflict '{"taken_hotkeys": [[80, 2]]}'
expect_eq "pause conflict: message" "$(messages conflict)" "Hotkey 'Ctrl + P' conflict!"
expect_eq "pause conflict: the run plays" "$(clicks_of conflict)" 6

# --- Players that end silently: no package, a damaged one, one without root script, a stub
# ending with the marker. Only the end record is written, and the exit status is 0.
silent() {
  local name=$1
  play "$name"
  expect_eq "$name: exit status" "$(status_of "$name")" 0
  expect_eq "$name: trace" "$(cut -f2- "$WORK/$name.txt")" "end	code=0"
  [ ! -s "$WORK/$name.err" ] || fail "$name: error output: $(cat "$WORK/$name.err")"
}
cp "$BIN/runvex-sim" "$WORK/bare" && silent bare
# The marker is assembled here from its bytes, as the player itself does.
marker=$'\xEE\xEE\xDE\x27\x3A\xAB\x0B\xC2\x4E\x05\x7F\x25\x26\xBB\xEE\xEE'
{ cat "$BIN/runvex-sim"; printf '%s' "$marker"; } >"$WORK/marker-only" && chmod +x "$WORK/marker-only" && silent marker-only
{ cat "$BIN/runvex-sim"; printf '%sthis is no chunk container at all' "$marker"; } >"$WORK/damaged" &&
  chmod +x "$WORK/damaged" && silent damaged
# A package that holds only a setting ('REP' 2), no root script.
{ cat "$BIN/runvex-sim"; printf '%sPER\x00\x04\x00\x00\x00\x02\x00\x00\x00' "$marker"; } >"$WORK/no-root" &&
  chmod +x "$WORK/no-root" && silent no-root
# A truncated player: the package cut in the middle of the root script.
pack whole clicks
head -c $(($(stat -c %s "$WORK/whole") - 40)) "$WORK/whole" >"$WORK/truncated" && chmod +x "$WORK/truncated"
play truncated
expect_eq "truncated: exit status" "$(status_of truncated)" 0
expect_eq "truncated: ends with the end record" "$(tail -1 "$WORK/truncated.txt" | cut -f2-)" "end	code=0"

# --- A sub-script the package lacks: the loader's message, then the player closes unplayed.
pack missing sub-root
play missing
expect_eq "missing: message" "$(messages missing)" "Can not open file: 'greet.rvs'"
expect_eq "missing: no progress window" "$(count missing progress)" 0
expect_eq "missing: exit status" "$(status_of missing)" 0

# --- The scenario must be readable: otherwise nothing plays and the exit status is 2.
pack scenario clicks
RUNVEX_SIM_SCENARIO="$WORK/no-such.json" RUNVEX_SIM_TRACE="$WORK/scenario.trace" "$WORK/scenario" 2>"$WORK/scenario.err"
expect_eq "missing scenario: exit status" "$?" 2
grep -q "no-such.json" "$WORK/scenario.err" || fail "missing scenario: the error does not name the file"
[ ! -s "$WORK/scenario.trace" ] || fail "missing scenario: something was played"
printf '{"screen": {"width": "wide"}}' >"$WORK/bad.json"
RUNVEX_SIM_SCENARIO="$WORK/bad.json" "$WORK/scenario" 2>"$WORK/scenario.err"
expect_eq "invalid scenario: exit status" "$?" 2
[ -s "$WORK/scenario.err" ] || fail "invalid scenario: no error message"
# Without a trace file the player plays all the same.
RUNVEX_SIM_SCENARIO= RUNVEX_SIM_TRACE= "$WORK/scenario"
expect_eq "no trace: exit status" "$?" 0


# --- A scenario's own files: the run reads, writes and tests them in memory, in either spelling
# of a path, and reaches no file of the real system.
mkdir -p "$WORK/disk"
printf 'from the folder' >"$WORK/disk/seed.txt"
cat >"$WORK/files.json" <<'JSON'
{"steps": [
  {"type": "CallFun", "delay": 0, "code": "Call SaveTextToFile(\"C:\\\\out\\\\..\\\\made.txt\", \"made \" + LoadTextFile(\"seed.txt\"))"},
  {"type": "CallFun", "delay": 0, "code": "Call AppendTextToFile(\"C:/made.txt\", \"!\")"},
  {"type": "CallFun", "delay": 0, "code": "Call MessageBox(LoadTextFile(\"/C:/made.txt\") + \" \" + LoadTextFile(\"given.txt\") + \" \" + VariableToString(IsFileExist(\"$WORK/disk/seed.txt\")))"}
]}
JSON
sed -i "s|\$WORK|$WORK|" "$WORK/files.json"
"$BIN/runvex-pack" -o "$WORK/files" --player "$BIN/runvex-sim" "$WORK/files.json" >/dev/null || fail "runvex-pack for files"
play files '{"file_folder": "disk", "files": {"given.txt": "given"}}'
expect_eq "scenario files: exit status" "$(status_of files)" 0
expect_eq "scenario files: what the run read" "$(messages files)" "made from the folder! given False"
[ ! -e "$WORK/made.txt" ] && [ ! -e "$WORK/disk/made.txt" ] && [ ! -e "C:/made.txt" ] ||
  fail "scenario files: a file was written to the real system"
finish
