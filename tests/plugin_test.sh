#!/usr/bin/env bash
# The sample plug-in in a PLUGIN folder beside a sim player: its functions called from a script,
# objects passed by identity, its status text, its run hooks with the stopped-by-hotkey flag, the
# message for a function no module offers, and the same player without the folder; and the
# set-ups in which another user could have planted the plug-in, where it is not loaded.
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
# Plug-ins load only from folders that others cannot write, whatever the umask.
chmod 755 "$WORK/with" "$WORK/with/PLUGIN"
install -m 755 "$BIN/plugins/Sample.plx" "$WORK/with/PLUGIN/"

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
expect_eq "stopped: exit status" "$(cat "$WORK/with/stopped.status")" 3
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
# Each application message is also one line on stderr; the script's own boxes are not.
missing_line() { echo "player: The plug-in function \"$1\" does not exist! Please make sure you have installed the plug-in."; }
expect_eq "bare: the application messages on stderr" "$(cat "$WORK/without/bare.err")" \
"$(for f in Add Greet Remember Same Recall Status Missing; do missing_line "Sample.$f"; done)"
expect_eq "full: the missing function on stderr" "$(cat "$WORK/with/full.err")" "$(missing_line Sample.Missing)"

# --- Set-ups in which someone else could have planted the plug-in: it is not loaded ---
# hostile NAME: a program folder $WORK/NAME like "with", for the case to spoil.
hostile() {
  local dir=$WORK/$1
  mkdir -p "$dir/PLUGIN"
  chmod 755 "$dir" "$dir/PLUGIN"
  cp "$WORK/with/player" "$dir/player"
  install -m 755 "$BIN/plugins/Sample.plx" "$dir/PLUGIN/"
}
# refused NAME REASON: the player plays without the plug-in (its functions are missing, its
# hooks never run) and names the file once on stderr with the reason.
refused() {
  local name=$1 reason=$2 dir=$WORK/$1
  play_in "$dir" run
  # The player names its folders as the system resolves its own path.
  dir=$(cd "$dir" && pwd -P)
  reason=${reason//$WORK/$(cd "$WORK" && pwd -P)}
  expect_eq "$name: exit status" "$(cat "$dir/run.status")" 0
  expect_eq "$name: stderr" "$(grep -v 'does not exist' "$dir/run.err")" "runvex: plug-in $dir/PLUGIN/Sample.plx not loaded: $reason"
  expect_eq "$name: the plug-in's functions are missing" "$(field "$dir/run.trace" message_box text | head -1)" \
    "$(missing_text Sample.Add)"
  expect_eq "$name: no hooks ran" "$(cat "$dir/run.log")" ""
}
nobody=$(id -u nobody 2>/dev/null || echo 65534)
as_root=$([ "$(id -u)" -eq 0 ] && echo yes || echo no)

hostile open-plugin
chmod 777 "$WORK/open-plugin/PLUGIN"
[ "$as_root" = yes ] && chown nobody "$WORK/open-plugin/PLUGIN/Sample.plx"
refused open-plugin "folder $WORK/open-plugin/PLUGIN is writable by others"

if [ "$as_root" = yes ]; then
  hostile foreign-file
  chown nobody "$WORK/foreign-file/PLUGIN/Sample.plx"
  refused foreign-file "owned by another user (uid $nobody)"
else
  echo "note: the plug-in owned by another user is not tried: giving a file away needs root" >&2
fi

hostile linked-file
mkdir "$WORK/linked-file/real"
mv "$WORK/linked-file/PLUGIN/Sample.plx" "$WORK/linked-file/real/"
ln -s "$WORK/linked-file/real/Sample.plx" "$WORK/linked-file/PLUGIN/Sample.plx"
refused linked-file "a symbolic link"

hostile linked-plugin
mkdir "$WORK/shared"
chmod 1777 "$WORK/shared"
mv "$WORK/linked-plugin/PLUGIN/Sample.plx" "$WORK/shared/"
[ "$as_root" = yes ] && chown nobody "$WORK/shared/Sample.plx"
rmdir "$WORK/linked-plugin/PLUGIN"
ln -s "$WORK/shared" "$WORK/linked-plugin/PLUGIN"
refused linked-plugin "folder $WORK/linked-plugin/PLUGIN is a symbolic link"

hostile open-program
chmod 777 "$WORK/open-program"
refused open-program "folder $WORK/open-program is writable by others"

hostile group-file
chmod 775 "$WORK/group-file/PLUGIN/Sample.plx"
refused group-file "writable by its group"

finish
