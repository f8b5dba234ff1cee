#!/usr/bin/env bash
# The source form as the README and docs/script-source.md show it: the schema that
# runvex-script prints accepts every example and what decoding writes, and refuses wrong steps;
# the README's script packs onto runvex-sim and plays; the docs' field table is the schema's.
source "$(dirname "$0")/e2e_lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
SCRIPT="$BIN/runvex-script"

"$SCRIPT" schema >"$WORK/schema.json"
expect_eq "schema: exit status" "$?" 0

# validate SCHEMA FILE...: one line per file, "ok" or the first error.
validate() {
  python3 - "$@" <<'PY'
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)
for path in sys.argv[2:]:
    errors = list(validator.iter_errors(json.load(open(path, encoding="utf-8"))))
    print("ok" if not errors else "refused")
PY
}

examples=()
while IFS= read -r f; do examples+=("$f"); done < <(find "$root/examples" -name '*.json' ! -name scenario.json | sort)
expect_eq "examples found" "${#examples[@]}" 3
expect_eq "schema accepts the examples" "$(validate "$WORK/schema.json" "${examples[@]}" | sort -u)" ok

# What decoding writes for a player of many step kinds is accepted too.
"$SCRIPT" decode "$root/fuzz/corpus/package_fuzz/player" -o "$WORK/decoded" 2>/dev/null
expect_eq "decode a player: exit status" "$?" 0
decoded=("$WORK"/decoded/*.json)
sources=()
for f in "${decoded[@]}"; do [ "$(basename "$f")" = package.json ] || sources+=("$f"); done
[ "${#sources[@]}" -ge 2 ] || fail "decode a player: fewer than two scripts"
expect_eq "schema accepts decoded scripts" "$(validate "$WORK/schema.json" "${sources[@]}" | sort -u)" ok

# Wrong steps: an unknown type, an unknown field, a value of the wrong kind, a key code too big.
printf '%s\n' '{"steps": [{"type": "Waitt"}]}' >"$WORK/wrong1.json"
printf '%s\n' '{"steps": [{"type": "Wait", "seconds": 5}]}' >"$WORK/wrong2.json"
printf '%s\n' '{"steps": [{"type": "Wait", "ms": "5"}]}' >"$WORK/wrong3.json"
printf '%s\n' '{"steps": [{"type": "Keystroke", "keys": [300]}]}' >"$WORK/wrong4.json"
printf '%s\n' '{"step": []}' >"$WORK/wrong5.json"
expect_eq "schema refuses wrong steps" "$(validate "$WORK/schema.json" "$WORK"/wrong[1-5].json | sort -u)" refused
for f in "$WORK"/wrong[1-5].json; do
  "$SCRIPT" encode "$f" -o "$WORK/wrong.rvs" 2>/dev/null
  status=$?
  expect_eq "encode refuses $(basename "$f")" "$status" 2
done
[ ! -e "$WORK/wrong.rvs" ] || fail "a refused source left a script behind"

# The README's script, packed from source onto runvex-sim and played.
awk '/^## Writing scripts by hand/ { on = 1 } on && /^```json$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$root/README.md" >"$WORK/hello.json"
grep -q '"type": "ForLoop"' "$WORK/hello.json" || fail "README: no script found"
"$BIN/runvex-pack" -o "$WORK/hello-player" --player "$BIN/runvex-sim" "$WORK/hello.json"
expect_eq "README script: packs" "$?" 0
RUNVEX_SIM_TRACE="$WORK/hello.trace" "$WORK/hello-player"
expect_eq "README script: plays" "$?" 0
expect_eq "README script: what it shows" "$(grep '"op":"message_box"' "$WORK/hello.trace")" \
  "$(grep -o '{"t":[0-9]*,"op":"message_box".*}' "$root/README.md")"

# The table of step types and fields in the docs is the schema's.
expect_eq "docs/script-source.md table" \
  "$(sed -n '/^| step type (TYPE)/,$p' "$root/docs/script-source.md")" \
  "$(python3 "$root/scripts/source-fields" "$WORK/schema.json")"
finish
