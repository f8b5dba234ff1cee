#!/usr/bin/env bash
# Workbooks used by scripts on runvex-sim through the real office: a script creates an xlsx,
# writes, saves, reopens, reads, changes and saves it again; a player stopped by its hotkey, and
# one that is killed, leave no office behind. Offices are told apart by the profile folders
# under the player's TMPDIR.
source "$(dirname "$0")/../e2e_lib.sh"
samples xls_samples
mkdir -p "$WORK/tmp"

# offices: the processes of offices started by players of this test.
# (The bracket keeps grep from finding its own command line.)
offices() { grep -lsa -- "$WORK/tmp/[r]unvex-office-" /proc/[0-9]*/cmdline | cut -d/ -f3 | sort -n | tr '\n' ' '; }

# wait_until SECONDS COMMAND...: true once the command succeeds, false after the deadline.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
no_offices() { [ -z "$(offices)" ]; }
# An office that listens has noted its pipes in its profile folder.
office_ready() { compgen -G "$WORK/tmp/runvex-office-*/pipes" >/dev/null; }

export TMPDIR="$WORK/tmp"
# Each workbook the books script reopens starts an office: slow on a loaded machine.
PLAY_TIMEOUT=600

# --- Create, write, save, reopen, read, change, save, reopen.
pack books books
play books
expect_eq "books: exit status" "$(status_of books)" 0
expect_eq "books: messages" "$(messages books)" "created True
name|12|2.5|
product 30
note first note
rows 2
missing []
changed product 10
deleted sheet []
no file []"
[ "$(head -c 2 "$WORK/book.xlsx")" = "PK" ] || fail "books: book.xlsx is no xlsx file"
expect_eq "books: no office left" "$(offices)" ""
expect_eq "books: no profile left" "$(ls "$WORK/tmp")" ""

# --- The stop hotkey ends a player that holds a workbook, and its office with it.
pack held held
play held '{"hotkeys": [{"at": 3000, "hotkey": "stop"}]}'
expect_eq "held: exit status (stopped by the stop hotkey)" "$(status_of held)" 3
[ -f "$WORK/held.xlsx" ] || fail "held: no workbook made"
expect_eq "held: no office left after the stop hotkey" "$(offices)" ""
expect_eq "held: no profile left" "$(ls "$WORK/tmp")" ""

# --- A player killed while it holds a workbook takes its office with it; the next player
# clears what the killed one left.
env -u RUNVEX_SIM_SCENARIO -u RUNVEX_SIM_TRACE "$WORK/held" >"$WORK/killed.out" 2>&1 &
player=$!
wait_until 120 office_ready || fail "killed: no office started"
kill -KILL "$player"
wait "$player" 2>/dev/null
wait_until 60 no_offices || fail "killed: an office outlived its killed player: $(offices)"
pipes=$(cat "$WORK"/tmp/runvex-office-"$player"-*/pipes 2>/dev/null)
[ -n "$pipes" ] || fail "killed: the office noted no pipes"
play books
expect_eq "killed: the next player's run" "$(status_of books)" 0
expect_eq "killed: the killed player's profile is cleared" "$(ls "$WORK/tmp")" ""
for pipe in $pipes; do
  [ ! -e "$pipe" ] || fail "killed: the killed office's pipe $pipe is left"
done

finish
