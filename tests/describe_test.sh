#!/usr/bin/env bash
# runvex-describe on a player (a program with a package appended) and on bare scripts: exact
# lines, exit status and error output.
source "$(dirname "$0")/e2e_lib.sh"

# expect NAME STATUS EXPECTED-STDOUT FILE: exact output and status, nothing on stderr.
expect() {
  local name=$1 status=$2 expected=$3 file=$4 actual rc
  actual=$("$BIN/runvex-describe" "$file" 2>"$WORK/stderr")
  rc=$?
  [ "$rc" -eq "$status" ] || fail "$name: exit status $rc, wanted $status"
  if [ "$actual" != "$expected" ]; then
    fail "$name: output differs"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
  fi
  [ ! -s "$WORK/stderr" ] || fail "$name: unexpected error output: $(cat "$WORK/stderr")"
}

# expect_error NAME FILE: status 1, no output, one line on stderr naming the file.
expect_error() {
  local name=$1 file=$2 actual rc
  actual=$("$BIN/runvex-describe" "$file" 2>"$WORK/stderr")
  rc=$?
  [ "$rc" -eq 1 ] || fail "$name: exit status $rc, wanted 1"
  [ -z "$actual" ] || fail "$name: unexpected output: $actual"
  [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "$name: wanted one error line, got: $(cat "$WORK/stderr")"
  grep -qF "$file" "$WORK/stderr" || fail "$name: error does not name the file"
}

samples describe_samples
cp /bin/true "$WORK/player"
cat "$WORK/package.bin" >>"$WORK/player"
chmod +x "$WORK/player"
"$WORK/player" || fail "the player stub no longer runs"

T=$'\t'
expect player 0 "setting${T}ROOT${T}main.rvs
setting${T}NOSK${T}1
setting${T}NOPK${T}0
setting${T}HKSK${T}113
setting${T}HKSM${T}1
setting${T}HKPK${T}80
setting${T}HKPM${T}3
setting${T}NSTS${T}0
setting${T}SHWP${T}1
setting${T}RTM${T}120000
setting${T}REP${T}2
1${T}43${T}/* hello */${T}${T}0
2${T}8${T}For 1 to 2${T}${T}0
2.1${T}23${T}Play \"lib\\\\common.rvs\"${T}call common${T}0
3${T}31${T}Random Play 2 Scripts${T}${T}0
script${T}lib\\\\common.rvs
1${T}24${T}Delay 500 ms${T}${T}0
script${T}extra.rvs
1${T}43${T}/* C:\\\\x\\ty */${T}${T}1
2${T}23${T}Play \"lib\\\\common.rvs\"${T}${T}0" "$WORK/player"

expect script 0 "1${T}24${T}Delay 1500 ms${T}pause\\nhere${T}0
2${T}8${T}For 1 to 4${T}${T}0
2.1${T}43${T}/* inside */${T}${T}0
2.2${T}24${T}Delay 1 ms${T}${T}0" "$WORK/script.rvs"

expect newer 0 "message${T}Can not load this version of Script File.\\r\\nYou may need to update Korvane to the latest version." "$WORK/newer.rvs"

# Control codes and direction controls reach the terminal as escapes; passwords as the mask.
expect hostile 0 "1${T}43${T}/* \\x1B[2K\\rMsgBox \"Hello\"\\x07 */${T}${T}0
2${T}24${T}Delay 1 ms${T}\\u202Etxt.exe${T}0
3${T}34${T}Database_ConnectSQL(\"srv\", \"db\", \"sa\", ***)${T}${T}0
4${T}34${T}Database_Connect(\"DSN=db;PWD=***\")${T}${T}0" "$WORK/hostile.rvs"
LC_ALL=C grep -q $'[\x01-\x08\x0B-\x1F\x7F]' <("$BIN/runvex-describe" "$WORK/hostile.rvs") &&
  fail "hostile: a control code reaches the terminal"
python3 -c 'import sys; sys.exit("hunter2".encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
  "$WORK/hostile.rvs" || fail "hostile: the script does not hold its password as written"

# Dates show in the zone TZ names (POSIX zone texts need no zone database).
for zone in "UTC0:2023-11-14 22:13:20" "JST-9:2023-11-15 07:13:20" "EST5:2023-11-14 17:13:20"; do
  actual=$(TZ=${zone%%:*} "$BIN/runvex-describe" "$WORK/dates.rvs" 2>&1)
  [ "$actual" = "1${T}33${T}${zone#*:}${T}${T}0" ] || fail "dates in TZ=${zone%%:*}: $actual"
done

printf 'neither a script nor a player\n' >"$WORK/junk"
: >"$WORK/empty"
expect_error missing "$WORK/no-such-file"
expect_error junk "$WORK/junk"
expect_error empty "$WORK/empty"
expect_error folder "$WORK"
# Our own program holds no package, and no marker that would hide an appended one.
expect_error self "$BIN/runvex-describe"
cp "$BIN/runvex-describe" "$WORK/describe-copy"
cat "$WORK/package.bin" >>"$WORK/describe-copy"
"$BIN/runvex-describe" "$WORK/describe-copy" | head -1 | grep -qx "setting${T}ROOT${T}main.rvs" ||
  fail "a package appended to runvex-describe itself is not the one found"

"$BIN/runvex-describe" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no argument: wanted usage status 2"
for wrong in "--frobnicate $WORK/script.rvs" "$WORK/script.rvs $WORK/script.rvs"; do
  # shellcheck disable=SC2086 # the words are the arguments
  "$BIN/runvex-describe" $wrong >"$WORK/wrong.out" 2>"$WORK/wrong.err"
  expect_eq "wrong use ($wrong): status" "$?" 2
  grep -q "see runvex-describe --help" "$WORK/wrong.err" || fail "wrong use ($wrong): $(cat "$WORK/wrong.err")"
done
"$BIN/runvex-describe" --help >"$WORK/help.out" 2>"$WORK/help.err"
expect_eq "--help: status" "$?" 0
grep -q "^usage: runvex-describe FILE" "$WORK/help.out" || fail "--help: no usage"
[ ! -s "$WORK/help.err" ] || fail "--help: error output"

# A source file is described as the script it encodes to, its checks' warnings first.
printf '{"steps": [{"type": "Wait", "ms": 1500}, {"type": "CallFun", "code": "Call Nowhere(1)"}]}\n' >"$WORK/source.json"
expect source 0 "warning${T}$WORK/source.json:1:76: steps[1].code: no built-in function Nowhere: the player would say the plug-in function does not exist, and the call gives nothing
message${T}The plug-in function \"Nowhere\" does not exist!\nPlease make sure you have installed the plug-in.
1${T}24${T}Delay 1500 ms${T}${T}0
2${T}34${T}Call Nowhere(1)${T}${T}0" "$WORK/source.json"
printf '{"steps": [{"type": "Wait", "ms": "soon"}]}\n' >"$WORK/bad-source.json"
expect_error "source with a mistake" "$WORK/bad-source.json"

finish
