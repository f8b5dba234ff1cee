#!/usr/bin/env bash
# Typing into a GTK program, which reads the keymap through XKB and answers _NET_WM_PING: a
# player types printable ASCII, Latin-1 letters, the euro sign, a CJK character and then more
# distinct non-ASCII characters than the keyboard has free keycodes into zenity's entry, and
# confirms it with Return; what zenity prints must be the text exactly.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
command -v zenity >/dev/null || { echo "zenity is missing (scripts/install-deps)" >&2; exit 1; }
samples x11_samples
x_start || exit 1
x_pack toolkit toolkit

got="$WORK/toolkit-got.txt"
rm -f "$got" "$WORK/typed"
# zenity prints the entry's text when Return confirms it, and ends.
x_spawn sh -c 'exec zenity --entry --title "GTK target" --text "Type here" >"$1" 2>/dev/null' sh "$got"
target=$X_PID
if ! x_wait_window "GTK target" 60 >/dev/null; then
  fail "the GTK window did not appear"
else
  x_play toolkit
  expect_eq "player exit status" "$(x_player_end toolkit 110)" 0
  [ -e "$WORK/typed" ] || fail "the script did not reach its end"
  # zenity prints once its entry has taken every key before the Return.
  x_wait_same "$got" "$WORK/toolkit-expected.txt" 60
  if ! cmp -s "$got" "$WORK/toolkit-expected.txt"; then
    fail "the received text differs"
    diff <(cat "$WORK/toolkit-expected.txt") <(cat "$got" 2>/dev/null) | head -10 | sed 's/^/    /' >&2
  fi
fi
x_end "$target"
finish
