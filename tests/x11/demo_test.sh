#!/usr/bin/env bash
# The demonstration of the README, played with the programs of this build: it must report the
# order typed exactly and confirmed, a player that ended well, and a screenshot of the whole
# desktop in which the progress window shows at the bottom-right corner with its border colour.
source "$(dirname "$0")/../e2e_lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
DEMO_BIN=$(cd "$BIN" && pwd) DEMO_OUT="$WORK/demo" bash "$root/scripts/demo" >"$WORK/demo.log" 2>&1
expect_eq "demo: exit status" "$?" 0
grep -qx "typed exactly as the script says: yes" "$WORK/demo.log" || fail "demo: the order was not typed exactly"
grep -qx "the confirmation window opened: yes" "$WORK/demo.log" || fail "demo: no confirmation"
grep -qx "player exit status: 0" "$WORK/demo.log" || fail "demo: the player did not end well"
grep -qx "screenshot: $WORK/demo/desktop.png" "$WORK/demo.log" || fail "demo: no screenshot reported"
if [ -f "$WORK/demo/desktop.png" ]; then
  expect_eq "demo: screenshot size" "$(identify -format '%wx%h' "$WORK/demo/desktop.png")" 1920x1080
  # The progress window's left border, a little above the screen's bottom-right corner: some
  # pixel of the column at the window's left edge carries the border colour.
  border=$(convert "$WORK/demo/desktop.png" -crop 400x1+1520+1050 +repage -depth 8 txt:- | grep -ci '#245DDB')
  [ "$border" -ge 1 ] || fail "demo: no progress window border in the screenshot's bottom-right corner"
fi
[ "$failures" -eq 0 ] || sed 's/^/    /' "$WORK/demo.log" >&2
finish
