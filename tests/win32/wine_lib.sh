# Shell helpers of the Wine tests. Source tests/e2e_lib.sh and tests/x11/x_lib.sh first; the
# test's second argument is the Windows build's bin folder ($WIN). Then:
#   wine_start                  after x_start: a private Wine prefix for this test ($WORK/prefix,
#                               a copy of one made once per build with wineboot), its wineserver
#                               ended at exit before the X server goes
#   wine_path PATH              a Linux path as the Windows path Wine gives it (Z: drive)
#   wine_spawn PROGRAM ARGS...  starts $WIN/PROGRAM under Wine in the background
#   wine_pack NAME ROOT [...]   the player $WORK/NAME.exe: pack_onto runvex.exe
#   wine_play NAME              plays it in the background (two minutes at most); its status
#                               lands in $WORK/NAME.status; wine_player_end NAME [SECONDS]
#                               waits for it and prints it
#   wine_register SERVER        registers the tests' automation server $WIN/automation/SERVER.dll
#                               in the prefix (regsvr32); its calls are recorded in the file
#                               RUNVEX_AUTOMATION_RECORD names (automation/automation_server.h)
#   wine_register_local SERVER  the same for the local server $WIN/automation/SERVER.exe
#   wine_record_calls           the servers record into $WORK/record.txt, which $record names
WIN=$(cd "${2:?usage: $0 BIN_DIR WIN32_BIN_DIR}" && pwd)

wine_path() { echo "Z:$1"; }

wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
}

wine_on_exit() {
  wine_stop
  x_on_exit
}

wine_start() {
  local template="$WIN/../wine-prefix-gui"
  # Wine keeps its server's socket in a folder it makes in TMPDIR and leaves behind: the test's
  # own folder, removed at its end, rather than /tmp.
  export TMPDIR=$WORK/tmp
  mkdir -p "$TMPDIR"
  # The template prefix is made once, under a lock, by the first test that needs it.
  (
    flock 9
    if [ ! -f "$template/.runvex-ready" ]; then
      rm -rf "$template"
      WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= wineboot -i >/dev/null 2>&1
      WINEPREFIX=$template wineserver -w
      touch "$template/.runvex-ready"
    fi
  ) 9>"$template.lock"
  cp -a "$template" "$WORK/prefix"
  export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  trap wine_on_exit EXIT
}

wine_spawn() {
  local program=$1
  shift
  x_spawn wine "$WIN/$program" "$@"
}


# wine_pack NAME ROOT [OPTIONS] [NAME=SCRIPT ...]: as pack_onto, onto $WIN/runvex.exe; ROOT and
# the scripts are files in $WORK (source form or binary).
wine_pack() {
  local name=$1 root=$2 a
  shift 2
  local options=() scripts=()
  for a in "$@"; do
    case $a in
      *=*) scripts+=("${a%%=*}=$WORK/${a#*=}") ;;
      *) options+=("$a") ;;
    esac
  done
  "$BIN/runvex-pack" -o "$WORK/$name.exe" --player "$WIN/runvex.exe" "${options[@]}" "$WORK/$root" "${scripts[@]}" ||
    fail "runvex-pack for $name"
}

wine_play() {
  local name=$1
  rm -f "$WORK/$name.status"
  (
    timeout -k 10 120 wine "$WORK/$name.exe" >"$WORK/$name.out" 2>"$WORK/$name.err"
    echo $? >"$WORK/$name.status.tmp" && mv "$WORK/$name.status.tmp" "$WORK/$name.status"
  ) &
  X_LIB_PIDS+=("$!")
}

wine_player_end() {
  local name=$1
  if x_wait_file "$WORK/$name.status" "${2:-60}"; then cat "$WORK/$name.status"; else echo "still running"; fi
}

wine_register() {
  # (regsvr32 loads the server: its record is not the test's.)
  env -u RUNVEX_AUTOMATION_RECORD wine regsvr32 /s "$(wine_path "$WIN/automation/$1.dll")" || fail "regsvr32 $1.dll"
}

wine_register_local() {
  wine "$(wine_path "$WIN/automation/$1.exe")" /RegServer || fail "$1.exe /RegServer"
}

wine_record_calls() {
  record=$WORK/record.txt
  export RUNVEX_AUTOMATION_RECORD
  RUNVEX_AUTOMATION_RECORD=$(wine_path "$record")
}
