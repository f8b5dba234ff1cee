#!/usr/bin/env bash
# The Win32 unit tests that need windows, run on Xvfb (without a display Wine makes none, and
# the unit-test run of the Windows build skips them): the system menu's About item and the
# About box it opens.
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../x11/x_lib.sh"
source "$(dirname "$0")/wine_lib.sh"
x_start 1024x768x24 || exit 1
wine_start
timeout -k 10 300 wine "$WIN/runvex_win32_tests.exe" --gtest_filter='Win32Pump.*' >"$WORK/out.txt" 2>&1
status=$?
cat "$WORK/out.txt"
expect_eq "unit-test status" "$status" 0
grep -q '^\[  PASSED  \] 1 test' "$WORK/out.txt" || fail "the About case did not pass"
grep -q 'SKIPPED' "$WORK/out.txt" && fail "the About case was skipped"
finish
