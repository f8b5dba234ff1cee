# bash completion for runvex-record: options, the values some of them take, and files for OUT.
_runvex_record() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    -o)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --moves)
      mapfile -t COMPREPLY < <(compgen -W 'all clicks' -- "$cur")
      return ;;
    --keys)
      mapfile -t COMPREPLY < <(compgen -W 'records steps' -- "$cur")
      return ;;
    --delay | --stop-key)
      return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W '-o --delay --stop-key --moves --keys --help --version' -- "$cur")
}
complete -F _runvex_record runvex-record
