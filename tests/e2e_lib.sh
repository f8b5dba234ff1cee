# Shared set-up and checks of the end-to-end tests, sourced by a test with the bin folder as its
# first argument: $BIN, a scratch folder $WORK removed at exit, the checks and the summary, and
# the helpers of the tests that pack scripts onto runvex-sim and read its trace.
set -u
BIN=${1:?usage: $0 BIN_DIR}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | sed 's/^/    /' >&2
  fi
}

# finish: the summary line and the exit status.
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
  echo "$(basename "$0" .sh): all passed"
  exit 0
}

# samples PROGRAM: the test-only program that writes the test's input files into $WORK.
samples() {
  "$BIN/$1" "$WORK" || { echo "FAIL: $1 cannot write the samples" >&2; exit 1; }
}

# pack_onto PLAYER NAME ROOT [runvex-pack options and NAME=SCRIPT ...]: the player $WORK/NAME
# made from the player program $BIN/PLAYER; scripts are named by their sample names (ROOT
# "clicks" is $WORK/clicks.rvs).
pack_onto() {
  local player=$1 name=$2 root=$3 a
  shift 3
  local options=() scripts=()
  for a in "$@"; do
    case $a in
      -*) options+=("$a") ;;
      *=*) scripts+=("${a%%=*}=$WORK/${a#*=}.rvs") ;;
      *) options+=("$a") ;;
    esac
  done
  "$BIN/runvex-pack" -o "$WORK/$name" --player "$BIN/$player" "${options[@]}" "$WORK/$root.rvs" "${scripts[@]}" ||
    fail "runvex-pack for $name"
}

# pack NAME ROOT [...]: pack_onto runvex-sim, the player on the simulated desktop.
pack() { pack_onto runvex-sim "$@"; }

# play NAME [SCENARIO-JSON]: runs the player NAME under the scenario (files it names are taken
# from $WORK), for at most $PLAY_TIMEOUT seconds (60). The trace as text lands in
# $WORK/NAME.txt, the exit status in $WORK/NAME.status.
play() {
  local name=$1 scenario=${2:-}
  local vars=(RUNVEX_SIM_TRACE="$WORK/$name.trace")
  if [ -n "$scenario" ]; then
    printf '%s\n' "$scenario" >"$WORK/$name.json"
    vars+=(RUNVEX_SIM_SCENARIO="$WORK/$name.json")
  fi
  env "${vars[@]}" timeout "${PLAY_TIMEOUT:-60}" "$WORK/$name" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.status"
  : >"$WORK/$name.txt"
  if [ -f "$WORK/$name.trace" ]; then
    "$BIN/trace_text" "$WORK/$name.trace" >"$WORK/$name.txt" || fail "$name: the trace does not read"
  fi
}

status_of() { cat "$WORK/$1.status"; }

# records NAME OP [KEY=VALUE ...]: the trace lines of that op whose fields include every pair.
records() {
  local name=$1 op=$2
  shift 2
  WANT=$(printf '%s\n' "$@") OP=$op awk -F'\t' '
    BEGIN { n = split(ENVIRON["WANT"], want, "\n"); op = ENVIRON["OP"] }
    $2 == op {
      for (i = 1; i <= n; i++) {
        if (want[i] == "") continue
        hit = 0
        for (f = 3; f <= NF; f++) if ($f == want[i]) { hit = 1; break }
        if (!hit) next
      }
      print
    }' "$WORK/$name.txt"
}

# count NAME OP [KEY=VALUE ...]
count() { records "$@" | wc -l | tr -d ' '; }

# values NAME OP KEY [KEY=VALUE ...]: the value of KEY in each matching record, one a line.
values() {
  local name=$1 op=$2 key=$3
  shift 3
  records "$name" "$op" "$@" | KEY=$key awk -F'\t' '
    { for (f = 3; f <= NF; f++) if (index($f, ENVIRON["KEY"] "=") == 1) { print substr($f, length(ENVIRON["KEY"]) + 2); break } }'
}

# times NAME OP [KEY=VALUE ...]: the virtual time of each matching record.
times() { records "$@" | cut -f1; }

# lines NAME WHICH: the texts a progress line showed, in order (repeat, step, status, title).
lines() { values "$1" line text "line=$2"; }

# messages NAME: the texts of the message boxes, in order.
messages() { values "$1" message_box text; }

# in_range WHAT VALUE LOW HIGH: LOW <= VALUE < HIGH.
in_range() {
  if [ -z "$2" ] || [ "$2" -lt "$3" ] || [ "$2" -ge "$4" ]; then fail "$1: $2 not in [$3, $4)"; fi
}

# The pixel an absolute mouse move means on a screen of the given size (the normalised 0 to
# 65535 coordinate turned back, rounding up).
pixel_of() { echo $((($1 * $2 + 65535) / 65536)); }

# cursor_moves NAME [WIDTH HEIGHT]: every pointer position the player set, "x,y" one a line:
# set-cursor calls and absolute moves, in the order they happened.
cursor_moves() {
  local name=$1 w=${2:-1920} h=${3:-1080}
  W=$w H=$h awk -F'\t' '
    function val(k,   f) { for (f = 3; f <= NF; f++) if (index($f, k "=") == 1) return substr($f, length(k) + 2); return "" }
    $2 == "cursor" { print val("x") "," val("y") }
    $2 == "mouse" && val("flags") % 2 == 1 && int(val("flags") / 32768) % 2 == 1 {
      printf "%d,%d\n", int((val("x") * ENVIRON["W"] + 65535) / 65536), int((val("y") * ENVIRON["H"] + 65535) / 65536)
    }' "$WORK/$name.txt"
}
