#!/usr/bin/env bash
# The README as a new user follows it: the demonstration command builds every program the later
# sections name, the walk-through of "Writing scripts by hand" runs as written (check, pack, play,
# the message box's trace line, decode), and every file it makes at the top of the repository is
# ignored by git.
source "$(dirname "$0")/e2e_lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
readme="$root/README.md"

# --- Every build/bin and build/lib file the README names is one the demonstration builds.
targets=$(sed -n 's/^ *targets=(\(.*\))$/\1/p' "$root/scripts/demo")
[ -n "$targets" ] || fail "scripts/demo: no targets=(...) line"
grep -q "targets+=(runvex_calc)" "$root/scripts/demo" || fail "scripts/demo: the spreadsheet module is not built"
for name in $(grep -o 'build/bin/[A-Za-z0-9_-]*' "$readme" | sort -u | sed 's|build/bin/||'); do
  case " $targets " in
    *" $name "*) ;;
    *) case $name in
         *_bench | *_tests) ;;  # benchmarks and tests are built by scripts/bench and scripts/test
         *) fail "README names build/bin/$name, which the demonstration does not build" ;;
       esac ;;
  esac
done

# --- The walk-through, in a folder of its own, with this build's programs.
cd "$WORK" || exit 1
python3 - "$readme" <<'PY' >hello.json
import re, sys
text = open(sys.argv[1]).read()
section = text[text.index("## Writing scripts by hand"):]
print(re.search(r"```json\n(.*?)```", section, re.S).group(1), end="")
PY
expect_eq "check" "$("$BIN/runvex-script" check hello.json 2>&1)" "runvex-script: no mistakes found"
"$BIN/runvex-pack" -o hello-player --player "$BIN/runvex-sim" hello.json || fail "pack"
RUNVEX_SIM_TRACE=hello.trace ./hello-player
expect_eq "play: exit status" "$?" 0
expect_eq "play: the message box" "$(grep message_box hello.trace)" \
  "$(grep -o '^    {"t":[0-9]*,"op":"message_box".*' "$readme" | sed 's/^    //')"
"$BIN/runvex-script" decode hello-player -o hello >/dev/null || fail "decode"
# The mistake the README shows, with the line it shows.
mkdir -p mistake
python3 - <<'PY'
s = open("hello.json").read().replace('{"type": "Next", "delay": 0},',
    '{"type": "Next", "delay": 0},\n    {"type": "WaitWin", "title": "Orders*", "timeout": 5, "timeoutUnit": "s"},')
open("mistake/hello.json", "w").write(s)
PY
(cd mistake && "$BIN/runvex-script" check hello.json 2>"$WORK/mistake.err")
expect_eq "mistake: status" "$?" 2
expect_eq "mistake: the README's line" "$(cat "$WORK/mistake.err")" \
  "$(grep -o '^    runvex-script: hello.json:[0-9]*:[0-9]*: .*' "$readme" | sed 's/^    //')"

# --- What the walk-through made (at the top of the repository when followed there) is ignored.
made=$(find . -mindepth 1 -maxdepth 1 ! -name mistake ! -name '*.err' -printf '%P\n' | sort)
expect_eq "the walk-through's files" "$(echo "$made" | tr '\n' ' ')" "hello hello-player hello.json hello.trace "
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for f in $made; do
    [ -d "$f" ] && f="$f/"
    git -C "$root" check-ignore --no-index -q "$f" || fail "git does not ignore $f"
  done
else
  echo "readme_test: not a git work tree, the ignore rules are not checked"
fi
finish
