#!/usr/bin/env bash
# Every kind of step played by a player packed onto runvex-sim, checked in its trace: input,
# shell and file steps, waits in virtual time, conditions, loops, sub-scripts with arguments
# and local variables, random play, picture searches, window waits, message boxes and the
# shutdown dialog.
source "$(dirname "$0")/e2e_lib.sh"
samples e2e_samples

# --- Input, shell and file steps.
pack steps steps
play steps '{"cursor": [700, 700]}'
expect_eq "steps: exit status" "$(status_of steps)" 0
expect_eq "steps: first step line" "$(lines steps step | head -1)" "Step 1: Press the button"
expect_eq "steps: description as step text" "$(lines steps step | sed -n 2p)" "Step 2: Mouse Position X:100 Y:200"
expect_eq "steps: status after a step" "$(lines steps status | grep -v '^$' | head -1)" "Step Complete"
cursor=$(cursor_moves steps)
grep -qx "100,200" <<<"$cursor" || fail "steps: no move to 100,200: $cursor"
grep -qx "110,205" <<<"$cursor" || fail "steps: the relative move does not reach 110,205: $cursor"
expect_eq "steps: wheel" "$(records steps mouse flags=2048 | cut -f3-)" "flags=2048	x=0	y=0	data=120"
expect_eq "steps: right double click" "$(values steps mouse flags | grep -cE '^(8|16)$')" 4
expect_eq "steps: Ctrl + S" "$(records steps key | awk -F'\t' '{print $3, $5}' | head -4 | tr '\n' ',')" \
  "vk=17 up=false,vk=83 up=false,vk=83 up=true,vk=17 up=true,"
expect_eq "steps: pasted through the clipboard" "$(values steps clipboard text | head -1)" "pasted €"
expect_eq "steps: shell" "$(records steps shell | cut -f3- | sed 's/\tparams=\t/\t/')" "verb=open	file=/tmp/report.txt	show=5
verb=open	file=https://example.org/	show=5"
random_point=$(cursor_moves steps | awk -F, '$1 >= 400 && $1 < 410 && $2 >= 400 && $2 < 410' | head -1)
[ -n "$random_point" ] || fail "steps: no random position in the region"
grep -qx "Fild not found!" <(lines steps status) || fail "steps: copying a missing file says nothing"
grep -qx "Failed!" <(lines steps status) || fail "steps: deleting in a missing folder says nothing"
grep -qx "The file is not exist" <(lines steps status) || fail "steps: the file condition says nothing"
expect_eq "steps: messages" "$(messages steps)" "steps done"

# --- A 2.5-second wait counts down in whole seconds, then the rest, in virtual time.
pack wait wait
play wait
expect_eq "wait: countdown" "$(lines wait status | grep '^Wait')" "Wait 00:00:02
Wait 00:00:01
Wait 500 ms"
in_range "wait: the next step" "$(times wait message_box)" 2500 2600

# --- Conditions with else branches.
pack conditions conditions
play conditions
expect_eq "conditions: branches" "$(messages conditions)" "n is 2
n is not 3"
grep -qx "The condition is false" <(lines conditions status) || fail "conditions: no false-condition text"

# --- Loops: a count loop, a variable loop, an endless loop with continue and exit.
pack loops loops
play loops
expect_eq "loops: clicks of the count loop" "$(count loops mouse flags=2)" 3
expect_eq "loops: messages" "$(messages loops)" "1
2
3
1
3
loops done"

# --- A sub-script with arguments has locals of its own; the title line names it meanwhile.
pack sub sub-root greet.rvs=greet
play sub
expect_eq "sub: messages" "$(messages sub)" "
2
Ann
42
greet's
root's
0"
expect_eq "sub: title while it plays" "$(lines sub title | head -1)" "In greet.rvs"

# --- Random play by weight (1 and 3), seeded with the start time: the entries the seed gives.
pack random random-root --rep 20 a.rvs=a b.rvs=b
play random
expect_eq "random: entries played" "$(messages random)" "$(cat "$WORK/random-expected.txt")"

# --- Picture search: the button appears after 1.5 s; it is found within a retry and clicked
# at its centre.
pack picture picture
play picture '{"cursor": [700, 700], "pictures": [{"bmp": "button.bmp", "x": 500, "y": 300, "from": 1500}]}'
grep -qx "Waiting for the picture appear" <(lines picture status) || fail "picture: no waiting text"
expect_eq "picture: moved to the centre" "$(values picture cursor x | head -1),$(values picture cursor y | head -1)" "512,308"
in_range "picture: found after it appeared" "$(times picture cursor | head -1)" 1500 1700
in_range "picture: clicked after the move" "$(times picture mouse flags=2 | head -1)" 1550 1800
expect_eq "picture: then the next step" "$(messages picture)" "found"

# Appearing after 7 s: at 5 s the pointer is parked at the top-left corner for a second and put
# back, then the search goes on and finds it.
play picture '{"cursor": [700, 700], "pictures": [{"bmp": "button.bmp", "x": 500, "y": 300, "from": 7000}]}'
expect_eq "parking: pointer moves" "$(cursor_moves picture | head -3)" "0,0
700,700
512,308"
in_range "parking: parked at" "$(times picture cursor | head -1)" 5000 5200
in_range "parking: put back at" "$(times picture cursor | sed -n 2p)" 6000 6300
in_range "parking: found at" "$(times picture cursor | sed -n 3p)" 7000 7200

# Time-out actions: continue, a condition's else branch, and the default stop.
pack timeouts picture-timeouts --rep 2
play timeouts
expect_eq "timeouts: messages" "$(messages timeouts)" "after continue
not found"
expect_eq "timeouts: one repetition" "$(lines timeouts repeat)" "Repeat 2 times, current 1"
expect_eq "timeouts: stopped by the step's time-out action" "$(status_of timeouts)" 4
expect_eq "timeouts: status" "$(lines timeouts status | grep -c '^Search the picture timeout$')" 3

# --- Window waits, switching and closing.
pack windows windows
play windows '{"windows": [{"title": "Orders - Editor", "class": "Edit", "from": 2000}, {"title": "Mail", "minimized": true}]}'
grep -qx "Waiting for the window appear" <(lines windows status) || fail "windows: no waiting text"
in_range "windows: activated when it appeared" "$(times windows window action=activate "title=Orders - Editor")" 2000 2200
grep -qx "Wait for the window timeout" <(lines windows status) || fail "windows: no time-out text"
expect_eq "windows: restored and activated" "$(values windows window action "title=Mail" | tr '\n' ' ')" "restore activate "
expect_eq "windows: closed" "$(count windows window action=close "title=Orders - Editor")" 1
grep -qx "Can not find the window" <(lines windows status) || fail "windows: no not-found text"
expect_eq "windows: done" "$(messages windows)" "windows done"

# --- Message boxes: the step's and the function's.
pack messages messages
play messages
expect_eq "messages: boxes" "$(records messages message_box | cut -f3-6)" 'text=Hello\r\nWorld	caption=Korvane	style=327744	answer=1
text=from a function	caption=Korvane	style=262208	answer=1'

# --- The shutdown dialog, cancelled; then a log-off without dialog ends the player.
pack shutdown shutdown
play shutdown '{"answers": {"shutdown_dialog": ["cancel"]}}'
expect_eq "shutdown: dialog" "$(records shutdown shutdown_dialog | cut -f3-)" "action=Reboot	seconds=30	outcome=cancel"
expect_eq "shutdown: messages" "$(messages shutdown)" "after cancel"
grep -qx "Logging off..." <(lines shutdown status) || fail "shutdown: no log-off text"
expect_eq "shutdown: log-off" "$(records shutdown exit_system | cut -f3-)" "mode=0"
expect_eq "shutdown: the trace ends" "$(tail -1 "$WORK/shutdown.txt" | cut -f2-)" "end	code=0"
expect_eq "shutdown: exit status" "$(status_of shutdown)" 0

# --- Date-time texts show the sim's (UTC) local time whatever zone the machine is in.
pack clock clock
for zone in UTC0 JST-9 EST5; do
  TZ=$zone play clock '{"start_time": 1767229323}'
  expect_eq "clock in TZ=$zone: the date-time text" "$(messages clock)" "2026-01-01 01:02:03"
done

# --- Passwords in a script: masked in the step lines, real where the script uses them.
pack secrets secrets
play secrets
expect_eq "secrets: exit status" "$(status_of secrets)" 0
expect_eq "secrets: step lines" "$(lines secrets step | head -2)" 'Step 1: Set $c = "DSN=db;PWD=***"
Step 2: Set $h = Database_ConnectSQL(Empty, "db", "sa", ***)'
expect_eq "secrets: no line shows the password" "$(values secrets line text | grep -c hunter2)" 0
expect_eq "secrets: the variable holds the string as written" "$(messages secrets)" "hunter2"

finish
