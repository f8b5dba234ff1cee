#!/usr/bin/env bash
# Keys and the clipboard on the real desktop: a pasted text, key combinations with Ctrl, and
# Shift held by key-down and key-up steps, received by a window of the test's own; a text the
# player offers on the clipboard read with xclip, and a text xclip offers read by the player.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
samples x11_samples
x_start || exit 1

# --- Paste with a key right after it, Ctrl + Home, Ctrl + End, then Ctrl + A and typing over
# the selection.
x_pack keys keys
got="$WORK/keys.txt"
x_spawn "$BIN/x11_type_target" "Keys target" "$got"
if x_wait_window "Keys target" >/dev/null; then
  x_play keys
  if x_wait_file "$WORK/pasted" 30; then
    printf '%s]' "$(cat "$WORK/pasted.txt")" >"$WORK/pasted-expected.txt"
    x_wait_same "$got" "$WORK/pasted-expected.txt"
    expect_eq "keys: pasted, then a key that does not overtake it" "$(cat "$got" 2>/dev/null)" "$(cat "$WORK/pasted-expected.txt")"
  else
    fail "keys: the script did not paste"
  fi
  touch "$WORK/pasted-checked"
  if x_wait_file "$WORK/first" 30; then
    printf '[%s].' "$(cat "$WORK/pasted.txt")" >"$WORK/first-expected.txt"
    x_wait_same "$got" "$WORK/first-expected.txt"
    expect_eq "keys: pasted, then typed at both ends" "$(cat "$got" 2>/dev/null)" "$(cat "$WORK/first-expected.txt")"
  else
    fail "keys: the script did not reach its first check"
  fi
  touch "$WORK/first-checked"
  expect_eq "keys: player exit status" "$(x_player_end keys 30)" 0
  printf 'OKs' >"$WORK/second-expected.txt"
  x_wait_same "$got" "$WORK/second-expected.txt"
  expect_eq "keys: all selected and typed over, Shift held" "$(cat "$got" 2>/dev/null)" "OKs"
else
  fail "keys: the target window did not appear"
fi

# --- The clipboard both ways.
x_pack clipboard clipboard
x_play clipboard
if x_wait_file "$WORK/offered" 30; then
  expect_eq "clipboard: what the player offers" \
    "$(timeout 10 xclip -selection clipboard -o 2>&1)" "$(cat "$WORK/clipboard.txt")"
  # A text of another program: xclip stays in the background serving it.
  offered_by_xclip="from xclip: Ærø € 例 $(date +%s%N)"
  printf '%s' "$offered_by_xclip" | timeout 10 xclip -selection clipboard -i 2>/dev/null
  expect_eq "clipboard: xclip took it over" "$(timeout 10 xclip -selection clipboard -o 2>&1)" "$offered_by_xclip"
else
  fail "clipboard: the script did not offer its text"
  offered_by_xclip=unset
fi
touch "$WORK/taken"
expect_eq "clipboard: player exit status" "$(x_player_end clipboard 30)" 0
expect_eq "clipboard: what the player read" "$(x_text "$WORK/clipboard-read.txt" 2>&1)" "$offered_by_xclip"
finish
