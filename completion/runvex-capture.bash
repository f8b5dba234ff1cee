# bash completion for runvex-capture: options, and files for OUT.bmp and OUT.json.
_runvex_capture() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    -o | --step)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --rect | --window | --similarity | --region)
      return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W '-o --rect --window --step --similarity --region --help
    --version' -- "$cur")
}
complete -F _runvex_capture runvex-capture
