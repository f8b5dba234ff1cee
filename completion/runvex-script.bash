# bash completion for runvex-script: the commands first, then -o and files for FILE, SOURCE and
# OUT; schema takes nothing more.
_runvex_script() {
  local cur=${COMP_WORDS[COMP_CWORD]} command="" i
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      decode | encode | schema) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  if [[ $cur == -* ]]; then
    case $command in
      decode | encode) mapfile -t COMPREPLY < <(compgen -W '-o' -- "$cur") ;;
      schema) ;;
      *) mapfile -t COMPREPLY < <(compgen -W '-o --help --version' -- "$cur") ;;
    esac
    return
  fi
  case $command in
    "") mapfile -t COMPREPLY < <(compgen -W 'decode encode schema' -- "$cur") ;;
    decode | encode)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
  esac
}
complete -F _runvex_script runvex-script
