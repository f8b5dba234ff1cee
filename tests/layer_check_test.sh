#!/usr/bin/env bash
# scripts/check-layers on copies of src/: the tree as it is passes; each include planted against
# the layer table fails the check, which names the file and the line; what the table allows
# passes.
source "$(dirname "$0")/e2e_lib.sh"
REPO=$(cd "$(dirname "$0")/.." && pwd)
CHECK="$REPO/scripts/check-layers"

# check_with WHAT FILE LINE EXPECT: a fresh copy of the sources with LINE added at the end of
# FILE (below src/; made when missing), then the check run on it. EXPECT "pass", or the start of
# the line the check must print for the planted include ("src/FILE:N: ...").
check_with() {
  local what=$1 file=$2 line=$3 expect=$4 copy out status n
  copy=$(mktemp -d "$WORK/tree.XXXXXX")
  cp -r "$REPO/src" "$REPO/include" "$copy/"
  mkdir -p "$(dirname "$copy/src/$file")"
  printf '%s\n' "$line" >>"$copy/src/$file"
  n=$(wc -l <"$copy/src/$file" | tr -d ' ')
  out=$(bash "$CHECK" "$copy" 2>&1)
  status=$?
  if [ "$expect" = pass ]; then
    expect_eq "$what: status" "$status" 0
    expect_eq "$what: output" "$out" ""
  else
    expect_eq "$what: status" "$status" 1
    expect_eq "$what: the offence, by file and line" "$out" "src/$file:$n: $expect"
  fi
  rm -rf "$copy"
}

out=$(bash "$CHECK" "$REPO" 2>&1)
expect_eq "the tree: status" "$?" 0
expect_eq "the tree: output" "$out" ""

check_with "upward" format/package.cc '#include "events/event.h"' \
  "includes events/event.h: format may not include events, a layer above it"
check_with "upward from the bottom" base/text.cc '#  include <run/run_state.h>' \
  "includes run/run_state.h: base may not include run, a layer above it"
check_with "the boundary on base" platform/desktop.cc '#include "base/text.h"' pass
check_with "down" player/steps.cc '#include "run/run_state.h"' pass
check_with "a core folder into a backend" functions/library.cc '#include "platform/sim/sim_desktop.h"' \
  "includes platform/sim/sim_desktop.h: functions may not reach into the backend platform/sim"
check_with "a backend into the core" platform/sim/scenario.cc '#include "events/event.h"' \
  "includes events/event.h: the backend platform/sim may not use events"
check_with "a backend sideways" platform/sim/key_table.cc '#include "platform/x11/screen.h"' \
  "includes platform/x11/screen.h: the backend platform/sim may not use platform/x11"
check_with "a backend on the one it shares" platform/sim/scenario.cc '#include "platform/posix/files.h"' pass
check_with "a test on the sim" desktop/mouse_test.cc '#include "platform/sim/sim_desktop.h"' pass
check_with "a test upward" desktop/mouse_test.cc '#include "player/interpreter.h"' \
  "includes player/interpreter.h: desktop may not include player, a layer above it"
check_with "a test into another backend" run/run_state_test.cc '#include "platform/x11/screen.h"' \
  "includes platform/x11/screen.h: run may not reach into the backend platform/x11"
check_with "a main into its backend" app/sim_main.cc '#include "platform/x11/x11_desktop.h"' pass
check_with "app into a backend" app/runvex_app.cc '#include "platform/sim/sim_desktop.h"' \
  "includes platform/sim/sim_desktop.h: app may not reach into the backend platform/sim"
check_with "an operating-system header in the core" expr/values.cc '#include <unistd.h>' \
  "includes the operating-system header <unistd.h>: only src/platform/ may"
check_with "a system library's header in a test" functions/library_test.cc '#include <sqlite3.h>' \
  "includes the operating-system header <sqlite3.h>: only src/platform/ may"
check_with "X11 in the tools" tools/pack.cc '#include <X11/Xlib.h>' \
  "includes the operating-system header <X11/Xlib.h>: only src/platform/ may"
check_with "standard headers" events/walk.cc '#include <ctime>' pass
check_with "an operating-system header in a backend" platform/sim/scenario.cc '#include <sys/stat.h>' pass
check_with "a folder without a layer" extra/thing.cc '#include "base/text.h"' \
  "the folder extra is not in src/layers.txt"

finish
