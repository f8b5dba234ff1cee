#!/usr/bin/env bash
# Workbooks on the real desktop: a player made from runvex that holds a workbook is stopped by
# the stop hotkey (Shift + F2, pressed with xdotool) and by a termination signal; either way it
# ends normally and ends its office with it. Offices are told apart by the profile folders under
# the player's TMPDIR.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
samples xls_samples
x_start || exit 1
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"

# (The bracket keeps grep from finding its own command line.)
offices() { grep -lsa -- "$WORK/tmp/[r]unvex-office-" /proc/[0-9]*/cmdline | cut -d/ -f3 | sort -n | tr '\n' ' '; }
# An office that listens has noted its pipes in its profile folder.
office_ready() { compgen -G "$WORK/tmp/runvex-office-*/pipes" >/dev/null; }
wait_office_ready() {
  local i
  for i in $(seq 1200); do
    office_ready && return 0
    sleep 0.1
  done
  return 1
}

x_pack held held
for stop in hotkey TERM; do
  x_play held
  pid=$(x_player_pid held)
  if [ -n "$pid" ] && wait_office_ready; then
    if [ "$stop" = hotkey ]; then
      xdotool key shift+F2
    else
      kill -TERM "$pid"
    fi
    # The stop hotkey: 3; the signal: 128 + 15 after the orderly stop.
    expect_eq "$stop: player exit status" "$(x_player_end held 120)" "$([ "$stop" = hotkey ] && echo 3 || echo 143)"
    [ -f "$WORK/held.xlsx" ] || fail "$stop: no workbook made"
  else
    fail "$stop: the player's office did not start"
  fi
  expect_eq "$stop: no office left" "$(offices)" ""
  expect_eq "$stop: no profile left" "$(ls "$WORK/tmp")" ""
  rm -f "$WORK/held.xlsx"
done

finish
