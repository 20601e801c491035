# bash completion for quillon-cli: commands, options and the files each command takes.
_quillon_cli() {
  local cur prev words cword
  _init_completion || return
  local commands="dump convert import info diff check"
  case $prev in
    --format) COMPREPLY=($(compgen -W "dan cod pl infover" -- "$cur")); return ;;
    --pictures) _filedir -d; return ;;
  esac
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --format|--pictures) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done
  if [[ $cur == -* ]]; then
    local options="--format --help --version"
    case $command in
      diff) options+=" --json" ;;
      check) options+=" --json --pictures" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  elif [[ $command == import && $i -eq $((cword - 1)) ]]; then
    _filedir json
  else
    _filedir '@(dan|cod|pl|DAN|COD|PL)'
  fi
}
complete -F _quillon_cli quillon-cli
