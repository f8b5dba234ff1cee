#!/usr/bin/env bash
# Every tool's options as its --help lists them are the options its manual page lists under
# OPTIONS and the options its bash completion offers for "-": adding an option to one and not
# the others fails here, as does a tool without a manual page or a completion.
#   help_man_test.sh BIN SOURCE TOOL...
source "$(dirname "$0")/../e2e_lib.sh"
SRC=$2
shift 2

# help_options TOOL: the options --help lists, one a line: the lines that start with two blanks
# and a dash.
help_options() { "$BIN/$1" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | sort -u; }
# man_options PAGE: the options of the OPTIONS section, items written "*-x* ...".
man_options() {
  awk '/^# /{ options = ($0 == "# OPTIONS") } options && /^\*-/' "$1" |
    sed 's/^\*\(-[^*]*\)\*.*/\1/' | sort -u
}
# completion_options FILE TOOL: what the completion offers for "-" as the first argument.
completion_options() {
  env -i PATH=/usr/bin:/bin bash --norc -c '
    source "$1"
    func=$(complete -p "$2" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    COMP_WORDS=("$2" -); COMP_CWORD=1
    "$func" "$2" - "$2"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$1" "$2" | sort -u
}

[ "$#" -gt 0 ] || fail "no tools given"
for tool in "$@"; do
  help=$(help_options "$tool")
  [ -n "$help" ] || fail "$tool --help lists no options"
  page=$SRC/docs/man/$tool.1.scd
  if [ -f "$page" ]; then
    expect_eq "$tool: manual page options" "$(man_options "$page")" "$help"
  else
    fail "$tool has no manual page docs/man/$tool.1.scd"
  fi
  completion=$SRC/completion/$tool.bash
  if [ -f "$completion" ]; then
    expect_eq "$tool: completion options" "$(completion_options "$completion" "$tool")" "$help"
  else
    fail "$tool has no completion completion/$tool.bash"
  fi
done
finish
