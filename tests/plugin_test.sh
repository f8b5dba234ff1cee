#!/usr/bin/env bash
# The sample plug-in in a PLUGIN folder beside a sim player: its functions called from a script,
# objects passed by identity, its status text, its run hooks with the stopped-by-hotkey flag, the
# message for a function no module offers, and the same player without the folder.
source "$(dirname "$0")/e2e_lib.sh"

# field TRACE OP KEY [FILTER-KEY FILTER-VALUE]: KEY of every OP record, one a line (line breaks
# inside texts written as \n).
field() {
  python3 - "$@" <<'PY'
import json, sys
path, op, key = sys.argv[1:4]
flt = sys.argv[4:6]
for line in open(path, encoding="utf-8"):
    r = json.loads(line)
    if r.get("op") != op or (flt and str(r.get(flt[0])) != flt[1]):
        continue
    v = r.get(key)
    print(json.dumps(v)[1:-1] if isinstance(v, str) else json.dumps(v))
PY
}

# play_in DIR NAME [SCENARIO-JSON]: runs DIR/player with a trace DIR/NAME.trace and the
# plug-in's log DIR/NAME.log; the exit status goes to DIR/NAME.status.
play_in() {
  local dir=$1 name=$2 scenario=${3:-}
  local vars=(RUNVEX_SIM_TRACE="$dir/$name.trace" RUNVEX_PLUGIN_LOG="$dir/$name.log")
  if [ -n "$scenario" ]; then
    printf '%s\n' "$scenario" >"$dir/$name.json"
    vars+=(RUNVEX_SIM_SCENARIO="$dir/$name.json")
  fi
  env "${vars[@]}" timeout 60 "$dir/player" >"$dir/$name.out" 2>"$dir/$name.err"
  echo $? >"$dir/$name.status"
  touch "$dir/$name.trace" "$dir/$name.log"
}

for f in runvex-sim runvex-pack plugin_samples plugins/Sample.plx; do
  [ -e "$BIN/$f" ] || { echo "FAIL: $BIN/$f is missing" >&2; exit 1; }
done
samples plugin_samples

mkdir -p "$WORK/with/PLUGIN" "$WORK/without"
for dir in with without; do
  "$BIN/runvex-pack" -o "$WORK/$dir/player" --player "$BIN/runvex-sim" "$WORK/plugin_root.rvs" ||
    fail "runvex-pack for $dir"
done
cp "$BIN/plugins/Sample.plx" "$WORK/with/PLUGIN/"

missing='The plug-in function \"%s\" does not exist!\nPlease make sure you have installed the plug-in.'
missing_text() { printf '%s' "${missing//%s/$1}"; }

# --- A whole run with the plug-in ---
play_in "$WORK/with" full
expect_eq "full: exit status" "$(cat "$WORK/with/full.status")" 0
expect_eq "full: message boxes" "$(field "$WORK/with/full.trace" message_box text)" \
"$(missing_text Sample.Missing)
5.5
Hello, Runvex!
True
False
1

end of script"
# The missing-function message is the application's own: its caption is the program's name.
expect_eq "full: captions" "$(field "$WORK/with/full.trace" message_box caption | sort | uniq -c | sed 's/^ *//')" \
"7 Korvane
1 player"
expect_eq "full: the plug-in's status text follows its step" \
  "$(field "$WORK/with/full.trace" line text line status | grep -c '^Status from the plug-in$')" 1
expect_eq "full: run hooks" "$(cat "$WORK/with/full.log")" "run-start
run-end stopped=0"

# --- Stopped by the hotkey during the wait ---
play_in "$WORK/with" stopped '{"hotkeys": [{"at": 11000, "hotkey": "stop"}]}'
expect_eq "stopped: exit status" "$(cat "$WORK/with/stopped.status")" 0
expect_eq "stopped: run hooks" "$(cat "$WORK/with/stopped.log")" "run-start
run-end stopped=1"
expect_eq "stopped: the step after the wait is not played" \
  "$(field "$WORK/with/stopped.trace" message_box text | grep -c 'end of script')" 0

# --- No PLUGIN folder: only the built-in functions ---
play_in "$WORK/without" bare
expect_eq "bare: exit status" "$(cat "$WORK/without/bare.status")" 0
expect_eq "bare: one message per missing name, then the boxes of the run" \
  "$(field "$WORK/without/bare.trace" message_box text)" \
"$(missing_text Sample.Add)
$(missing_text Sample.Greet)
$(missing_text Sample.Remember)
$(missing_text Sample.Same)
$(missing_text Sample.Recall)
$(missing_text Sample.Status)
$(missing_text Sample.Missing)






end of script"
expect_eq "bare: no hooks ran" "$(cat "$WORK/without/bare.log")" ""

finish
