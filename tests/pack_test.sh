#!/usr/bin/env bash
# runvex-pack as a command: the player it writes, its usage, and its refusals (exit status 2,
# one line on standard error, no output file left behind).
source "$(dirname "$0")/e2e_lib.sh"
samples e2e_samples

PACK="$BIN/runvex-pack"
STUB="$BIN/runvex-sim"

# A player made with every option runs, and its package holds exactly the settings given.
"$PACK" -o "$WORK/full" --player "$STUB" --rep 2 --rtm 1500 --no-pause-key --stop-key 123:2 \
  --hide-progress --show-when-paused 0 --root-name main.rvs "$WORK/sub-root.rvs" greet.rvs="$WORK/greet.rvs"
expect_eq "full: exit status" "$?" 0
[ -x "$WORK/full" ] || fail "full: the player is not executable"
expect_eq "full: mode" "$(stat -c %a "$WORK/full")" 755
expect_eq "full: starts with the stub" "$(head -c "$(stat -c %s "$STUB")" "$WORK/full" | cmp - "$STUB" && echo same)" same
if [ -x "$BIN/runvex-describe" ]; then
  T=$'\t'
  expect_eq "full: settings" "$("$BIN/runvex-describe" "$WORK/full" | grep '^setting')" "setting${T}ROOT${T}main.rvs
setting${T}NOSK${T}0
setting${T}NOPK${T}1
setting${T}HKSK${T}123
setting${T}HKSM${T}2
setting${T}HKPK${T}80
setting${T}HKPM${T}2
setting${T}NSTS${T}1
setting${T}SHWP${T}0
setting${T}RTM${T}1500
setting${T}REP${T}2"
  expect_eq "full: sub-script" "$("$BIN/runvex-describe" "$WORK/full" | grep '^script')" "script${T}greet.rvs"
fi
play full
expect_eq "full: plays twice" "$(lines full repeat | tail -1)" "Repeat 2 times, current 2"

"$PACK" --help >"$WORK/help.out" 2>"$WORK/help.err"
expect_eq "help: exit status" "$?" 0
grep -q "^usage: runvex-pack -o OUT \[--player STUB|sim\]" "$WORK/help.out" || fail "help: no usage"
expect_eq "version" "$("$PACK" --version)" "runvex-pack $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BIN/../CMakeCache.txt")"

# Without --player the X player beside runvex-pack, with --player sim runvex-sim; a file named
# sim is packed onto as ./sim.
starts_with() { [ "$(head -c "$(stat -c %s "$2")" "$1" | cmp - "$2" && echo same)" = same ]; }
"$PACK" -o "$WORK/x-player" "$WORK/clicks.rvs" || fail "no --player: not packed"
starts_with "$WORK/x-player" "$BIN/runvex" || fail "no --player: not packed onto runvex"
(cd "$WORK" && cp "$STUB" sim && printf 'x' >>sim && "$PACK" -o sim-player --player sim clicks.rvs &&
  "$PACK" -o file-player --player ./sim clicks.rvs) || fail "--player sim: not packed"
starts_with "$WORK/sim-player" "$STUB" || fail "--player sim: not packed onto runvex-sim"
starts_with "$WORK/file-player" "$WORK/sim" || fail "--player ./sim: not packed onto the file"
play sim-player
expect_eq "--player sim: plays" "$(status_of sim-player)" 0
[ ! -s "$WORK/help.err" ] || fail "help: error output"

# refuse WHAT ARGS...: exit status 2, one line on stderr, and the output folder $OUT_DIR stays
# empty: no output file, no temporary file.
OUT_DIR="$WORK/out-dir"
mkdir -p "$OUT_DIR"
O="$OUT_DIR/player"
refuse() {
  local what=$1 rc
  shift
  "$PACK" "$@" >"$WORK/refuse.out" 2>"$WORK/refuse.err"
  rc=$?
  expect_eq "$what: exit status" "$rc" 2
  expect_eq "$what: error lines" "$(wc -l <"$WORK/refuse.err" | tr -d ' ')" 1
  grep -q '^runvex-pack: ' "$WORK/refuse.err" || fail "$what: error not from runvex-pack: $(cat "$WORK/refuse.err")"
  [ ! -s "$WORK/refuse.out" ] || fail "$what: output on stdout"
  expect_eq "$what: files left" "$(ls -A "$OUT_DIR")" ""
}

printf 'no script' >"$WORK/junk.rvs"
marker=$'\xEE\xEE\xDE\x27\x3A\xAB\x0B\xC2\x4E\x05\x7F\x25\x26\xBB\xEE\xEE'
{ cat "$STUB"; printf '%s' "$marker"; } >"$WORK/marked-stub"
R="$WORK/clicks.rvs"
refuse "no -o" --player "$STUB" "$R"
mkdir -p "$WORK/lone/bin"
cp "$PACK" "$WORK/lone/bin/"
PACK=$WORK/lone/bin/runvex-pack refuse "no player beside runvex-pack or in ../lib/runvex" -o "$O" "$R"
PACK=$WORK/lone/bin/runvex-pack refuse "no sim player beside runvex-pack or in ../lib/runvex" -o "$O" --player sim "$R"
refuse "no root" -o "$O" --player "$STUB"
refuse "unknown option" -o "$O" --player "$STUB" --fast "$R"
refuse "missing stub" -o "$O" --player "$WORK/no-stub" "$R"
refuse "stub with marker" -o "$O" --player "$WORK/marked-stub" "$R"
refuse "missing root" -o "$O" --player "$STUB" "$WORK/none.rvs"
refuse "root not a script" -o "$O" --player "$STUB" "$WORK/junk.rvs"
refuse "sub-script not a script" -o "$O" --player "$STUB" "$R" x="$WORK/junk.rvs"
refuse "missing sub-script" -o "$O" --player "$STUB" "$R" x="$WORK/none.rvs"
refuse "empty name" -o "$O" --player "$STUB" "$R" ="$WORK/greet.rvs"
refuse "duplicate name" -o "$O" --player "$STUB" "$R" x="$WORK/greet.rvs" x="$WORK/a.rvs"
refuse "rep too big" -o "$O" --player "$STUB" --rep 2147483648 "$R"
refuse "rtm negative" -o "$O" --player "$STUB" --rtm -5 "$R"
refuse "vk 0" -o "$O" --player "$STUB" --stop-key 0:1 "$R"
refuse "flags 16" -o "$O" --player "$STUB" --pause-key 80:16 "$R"
refuse "show-when-paused 2" -o "$O" --player "$STUB" --show-when-paused 2 "$R"
refuse "stub is another program" -o "$O" --player /bin/ls "$R"

# An output that is one of the inputs: refused, the input left as it was.
cp "$STUB" "$WORK/stub-copy"
for case in "root:-o $R --player $STUB $R" "stub:-o $WORK/stub-copy --player $WORK/stub-copy $R" \
  "sub-script:-o $WORK/greet.rvs --player $STUB $R g=$WORK/greet.rvs"; do
  before=$(md5sum "$R" "$WORK/stub-copy" "$WORK/greet.rvs")
  # shellcheck disable=SC2086 # the case's words are the arguments
  "$PACK" ${case#*:} 2>"$WORK/refuse.err"
  expect_eq "output is the ${case%%:*}: exit status" "$?" 2
  grep -q '^runvex-pack: the output .* is the ' "$WORK/refuse.err" || fail "output is the ${case%%:*}: $(cat "$WORK/refuse.err")"
  expect_eq "output is the ${case%%:*}: inputs kept" "$(md5sum "$R" "$WORK/stub-copy" "$WORK/greet.rvs")" "$before"
done

finish
