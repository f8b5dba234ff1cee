# bash completion for runvex-pack: options, the values some of them take, and files for OUT,
# STUB, ROOT and the SCRIPT of NAME=SCRIPT (bash splits the word at "=").
_runvex_pack() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    --player)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -W sim -- "$cur"; compgen -f -- "$cur")
      return ;;
    --show-when-paused)
      mapfile -t COMPREPLY < <(compgen -W '0 1' -- "$cur")
      return ;;
    --rep | --rtm | --stop-key | --pause-key | --root-name | --script)
      return ;;
  esac
  if [[ $cur == -* && $prev != -o ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-o --player --rep --rtm --no-stop-key --no-pause-key
      --stop-key --pause-key --hide-progress --show-when-paused --root-name --script --help --version' -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _runvex_pack runvex-pack
