# bash completion for quillon-cli: commands, options and the files each command takes.
_quillon_cli() {
  local cur prev words cword
  _init_completion || return
  local commands="dump convert import export import-csv info diff check"
  case $prev in
    --format) COMPREPLY=($(compgen -W "dan cod pl infover" -- "$cur")); return ;;
    --pictures) _filedir -d; return ;;
    --family) return ;;
    --kind)
      COMPREPLY=($(compgen -W "SPECIFIC_DAN_STAB SPECIFIC_DAN_DIOD SPECIFIC_DAN_TRANZ SPECIFIC_DAN_VAR
        SPECIFIC_DAN_KORPUS SPECIFIC_DAN_DERGPRED SPECIFIC_DAN_OPTP SPECIFIC_DAN_FOTOALEM SPECIFIC_DAN_MS
        SPECIFIC_DAN_PIN SPECIFIC_DAN_PEREKL SPECIFIC_DAN_MK SPECIFIC_DAN_SMD_CODES SPECIFIC_DAN_ARDUINO
        SPECIFIC_DAN_CN" -- "$cur"))
      return ;;
  esac
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --format|--pictures|--family|--kind) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done
  if [[ $cur == -* ]]; then
    local options="--format --help --version"
    case $command in
      diff) options+=" --json" ;;
      check) options+=" --json --pictures" ;;
      export) options+=" --csv --family --excel" ;;
      convert|import) options+=" --force" ;;
      import-csv) options+=" --kind --force" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  elif [[ $command == import && $i -eq $((cword - 1)) ]]; then
    _filedir json
  elif [[ $command == import-csv && $i -eq $((cword - 1)) ]]; then
    _filedir '@(csv|CSV|txt|TXT)'
  else
    _filedir '@(dan|cod|pl|DAN|COD|PL)'
  fi
}
complete -F _quillon_cli quillon-cli
