# bash completion for quillon-cli: commands, options and the files each command takes.
# The words between @ are filled in from the program's tables of commands and options when it is built.
_quillon_cli() {
  local cur prev words cword
  _init_completion || return
  local commands="@COMMANDS@"
  case $prev in
@OPTION_VALUES@
  esac
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      @OPTIONS_WITH_VALUES@) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done
  if [[ $cur == -* ]]; then
    local options="@EVERY_COMMAND@"
    case $command in
@COMMAND_OPTIONS@
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  elif [[ $command == git-setup ]]; then
    COMPREPLY=()
  elif [[ $command == import && $i -eq $((cword - 1)) ]]; then
    _filedir json
  elif [[ $command == import-csv && $i -eq $((cword - 1)) ]]; then
    _filedir '@(csv|CSV|txt|TXT|xlsx|XLSX|ods|ODS)'
  else
    _filedir '@(dan|cod|pl|DAN|COD|PL)'
  fi
}
complete -F _quillon_cli quillon-cli
