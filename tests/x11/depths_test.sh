#!/usr/bin/env bash
# Screen capture on displays of other depths than the usual 24 bits: 16 (5-6-5), 15 (5-5-5) and 8
# (a colour map): the backend's live capture tests, each on a display of that depth.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/x_lib.sh"
for depth in 16 15 8; do
  if x_start "1920x1080x$depth"; then
    log="$WORK/depth-$depth.log"
    if ! "$BIN/runvex_x11_tests" --gtest_filter='*ScreenLive*:ScreenDesktop.SizeMatchesTheDisplay' >"$log" 2>&1; then
      fail "capture at depth $depth"
      tail -n 30 "$log" >&2
    fi
    # A filter that matched nothing, or tests that all skipped, would pass without checking.
    grep -q '^\[  PASSED  \] [1-9]' "$log" || fail "capture at depth $depth: no test ran"
    grep -q '^\[  SKIPPED' "$log" && fail "capture at depth $depth: tests skipped"
    x_stop
  else
    fail "no display of depth $depth"
  fi
done
finish
