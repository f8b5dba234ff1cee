#!/usr/bin/env bash
# The Debian package, made by CPack from the build folder into a scratch folder, unpacked with
# dpkg -x into a throwaway root (the machine's own /usr is never touched): its control fields,
# exactly the files it should hold, and with nothing but those files a script packed and played
# on the installed sim player, the X player found without --player, the same after the
# installation is moved, every tool's --help and --version, every manual page through man -l,
# the sample plug-in built against the installed header, and the completions; the README's
# first script with the installed runvex-pack.
#   package_test.sh BIN BUILD SOURCE VERSION TOOL...
source "$(dirname "$0")/../e2e_lib.sh"
BUILD=$2
SRC=$3
VERSION=$4
shift 4
TOOLS=("$@")

(cd "$BUILD" && cpack --config CPackConfig.cmake -B "$WORK/out") >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$WORK/out"/runvex_*.deb 2>/dev/null)
expect_eq "package file name" "$(basename "$deb")" "runvex_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { finish; exit 1; }

# --- Control fields: the version, Depends from the binaries, what scripts may need only
# recommended or suggested.
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Version" "$(field Version)" "$VERSION"
expect_eq "Package" "$(field Package)" runvex
depends=$(field Depends)
for lib in libc6 libstdc++6 libx11-6 libxtst6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
for optional in libreoffice libuno sqlite odbc xdg-utils; do
  [[ $depends != *"$optional"* ]] || fail "Depends names $optional: $depends"
done
[[ "$(field Recommends), $(field Suggests)" == *libreoffice-calc* ]] || fail "LibreOffice neither recommended nor suggested"
for optional in xdg-utils libsqlite3-0 libodbc2; do
  [[ "$(field Recommends), $(field Suggests)" == *"$optional"* ]] || fail "$optional neither recommended nor suggested"
done

# --- Exactly these files, nothing of the tests, benchmarks or fuzzers.
expected=(
  ./usr/include/runvex/plugin.h
  ./usr/lib/runvex/runvex ./usr/lib/runvex/runvex-sim
  ./usr/share/man/man1/runvex.1.gz ./usr/share/man/man1/runvex-sim.1.gz
  ./usr/share/man/man5/runvex-script.5.gz
  ./usr/share/runvex/docs/runvex-script.schema.json
  ./usr/share/runvex/examples/plugins/sample_plugin.c
)
for tool in "${TOOLS[@]}"; do
  expected+=(./usr/bin/$tool ./usr/share/man/man1/$tool.1.gz ./usr/share/bash-completion/completions/$tool)
done
[ -f "$BUILD/lib/runvex-calc.so" ] && expected+=(./usr/lib/runvex/runvex-calc.so)
dpkg-deb -c "$deb" >"$WORK/listing"
awk '$1 !~ /^d/ { print $6 }' "$WORK/listing" | grep -v '^./usr/share/runvex/examples/\(sim\|x11\)/' | sort >"$WORK/files"
expect_eq "files of the package" "$(cat "$WORK/files")" "$(printf '%s\n' "${expected[@]}" | sort)"
for example in sim/orders.json sim/confirm.json sim/scenario.json sim/confirm-button.bmp x11/order.json; do
  grep -q " ./usr/share/runvex/examples/$example\$" "$WORK/listing" || fail "no example $example"
done

# --- Unpacked into a root of its own, used with a clean environment and only its own files.
ROOT=$WORK/root
dpkg -x "$deb" "$ROOT" || fail "dpkg -x"
mkdir -p "$WORK/home" "$WORK/user"
export -n BIN
in_root() {
  local prefix=$1
  shift
  (cd "$WORK/user" && env -i HOME="$WORK/home" PATH="$prefix/bin:/usr/bin:/bin" TERM=dumb LC_ALL=C.UTF-8 "$@")
}
# Folders the player loads from must not be writable by others.
expect_eq "player folder mode" "$(stat -c %a "$ROOT/usr/lib/runvex")" 755

# use_installation PREFIX WHAT: packs the sample orders onto the installed sim player and plays
# them, and packs onto the X player without --player.
use_installation() {
  local prefix=$1 what=$2 ex=$1/share/runvex/examples/sim
  rm -f "$WORK/user/orders" "$WORK/user/orders.trace" "$WORK/user/x-orders"
  in_root "$prefix" runvex-pack -o orders --player sim --rep 2 --root-name orders.rvs \
    "$ex/orders.json" confirm.rvs="$ex/confirm.json" >"$WORK/pack.out" 2>&1 || fail "$what: runvex-pack --player sim: $(cat "$WORK/pack.out")"
  expect_eq "$what: sim player copied" \
    "$(head -c "$(stat -c %s "$prefix/lib/runvex/runvex-sim")" "$WORK/user/orders" | cmp - "$prefix/lib/runvex/runvex-sim" && echo same)" same
  in_root "$prefix" RUNVEX_SIM_SCENARIO="$ex/scenario.json" RUNVEX_SIM_TRACE=orders.trace \
    timeout 60 ./orders >"$WORK/play.out" 2>&1
  expect_eq "$what: player exit status" "$?" 0
  expect_eq "$what: confirmations" "$(grep -o '"text":"Confirmed [0-9]* orders so far"' "$WORK/user/orders.trace")" \
    '"text":"Confirmed 2 orders so far"
"text":"Confirmed 4 orders so far"'
  expect_eq "$what: trace ends" "$(tail -1 "$WORK/user/orders.trace" | grep -o '"op":"end"')" '"op":"end"'
  in_root "$prefix" runvex-describe orders >"$WORK/describe.out" 2>&1 || fail "$what: runvex-describe"
  grep -q $'^script\tconfirm.rvs$' "$WORK/describe.out" || fail "$what: runvex-describe lists no sub-script"
  in_root "$prefix" runvex-pack -o x-orders "$ex/orders.json" confirm.rvs="$ex/confirm.json" >"$WORK/pack.out" 2>&1 ||
    fail "$what: runvex-pack without --player: $(cat "$WORK/pack.out")"
  expect_eq "$what: X player copied" \
    "$(head -c "$(stat -c %s "$prefix/lib/runvex/runvex")" "$WORK/user/x-orders" | cmp - "$prefix/lib/runvex/runvex" && echo same)" same
}
use_installation "$ROOT/usr" "installed"
mv "$ROOT/usr" "$WORK/moved"
use_installation "$WORK/moved" "moved"
P=$WORK/moved

# --- The README's first script, as its "Install" section packs it.
awk '/^## Writing scripts by hand/ { on = 1 } on && /^```json$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$SRC/README.md" >"$WORK/user/hello.json"
in_root "$P" runvex-pack -o hello-player --player sim hello.json || fail "README: hello.json not packed"
in_root "$P" RUNVEX_SIM_TRACE=hello.trace ./hello-player
expect_eq "README: hello-player plays" "$?" 0
expect_eq "README: what hello-player shows" "$(grep '"op":"message_box"' "$WORK/user/hello.trace")" \
  "$(grep -o '{"t":[0-9]*,"op":"message_box".*}' "$SRC/README.md")"

# --- Every tool's --help and --version; every manual page shows, with the version.
for tool in "${TOOLS[@]}"; do
  in_root "$P" "$tool" --help >"$WORK/help.out" 2>&1
  expect_eq "$tool --help: exit status" "$?" 0
  grep -q "^usage: $tool" "$WORK/help.out" || fail "$tool --help: no usage"
  expect_eq "$tool --version" "$(in_root "$P" "$tool" --version 2>&1)" "$tool $VERSION"
done
for page in "$P"/share/man/man*/*.gz; do
  name=$(basename "$page" .gz)
  in_root "$P" MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man -l "$page" >"$WORK/man.out" 2>"$WORK/man.err"
  expect_eq "man -l $name: exit status" "$?" 0
  grep -q "^NAME" "$WORK/man.out" || fail "man -l $name: no NAME section"
  grep -q "Runvex $VERSION" "$WORK/man.out" || fail "man -l $name: no version $VERSION"
  [ ! -s "$WORK/man.err" ] || fail "man -l $name: $(head -3 "$WORK/man.err")"
done

# --- A plug-in built from the installed sample against the installed header alone, loaded by a
# player packed onto the installed sim player.
mkdir -p "$WORK/user/PLUGIN"
# -I is searched before the system's folders, so the header is the installed one.
cc -std=c11 -shared -fPIC -fvisibility=hidden -I"$P/include" -o "$WORK/user/PLUGIN/Sample.plx" "$P/share/runvex/examples/plugins/sample_plugin.c" ||
  fail "the installed sample plug-in does not build against the installed header"
cat >"$WORK/user/add.json" <<'JSON'
{"steps": [{"type": "CallFun", "delay": 0, "code": "Call MessageBox(VariableToString(Sample.Add(2, 3)))"}]}
JSON
in_root "$P" runvex-pack -o add-player --player sim add.json >"$WORK/pack.out" 2>&1 || fail "plug-in: not packed: $(cat "$WORK/pack.out")"
in_root "$P" RUNVEX_SIM_TRACE=add.trace ./add-player
expect_eq "plug-in: what the player shows" "$(grep '"op":"message_box"' "$WORK/user/add.trace" | grep -o '"text":"[^"]*"')" '"text":"5"'

# --- The installed completions complete options, commands and files.
: >"$WORK/user/only-this.json"
complete_line() {
  (cd "$WORK/user" && env -i PATH=/usr/bin:/bin bash --norc -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    complete -p "$1" >/dev/null || exit 1
    func=$(complete -p "$1" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    "$func" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$@")
}
comp=$P/share/bash-completion/completions
expect_eq "completion: runvex-pack --pl" "$(complete_line "$comp/runvex-pack" runvex-pack --pl)" --player
expect_eq "completion: runvex-pack --player s" "$(complete_line "$comp/runvex-pack" runvex-pack --player s)" sim
expect_eq "completion: runvex-pack -o x on" "$(complete_line "$comp/runvex-pack" runvex-pack -o x on)" only-this.json
expect_eq "completion: runvex-script d" "$(complete_line "$comp/runvex-script" runvex-script d)" decode
expect_eq "completion: runvex-script encode on" "$(complete_line "$comp/runvex-script" runvex-script encode on)" only-this.json
expect_eq "completion: runvex-record --keys s" "$(complete_line "$comp/runvex-record" runvex-record --keys s)" steps
expect_eq "completion: runvex-record -o on" "$(complete_line "$comp/runvex-record" runvex-record -o on)" only-this.json
expect_eq "completion: runvex-capture --step on" "$(complete_line "$comp/runvex-capture" runvex-capture --step on)" only-this.json
expect_eq "completion: runvex-describe on" "$(complete_line "$comp/runvex-describe" runvex-describe on)" only-this.json

finish
