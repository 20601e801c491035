# bash completion for quillon: the files it opens.
_quillon() {
  local cur prev words cword
  _init_completion || return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
    return
  fi
  _filedir '@(dan|cod|pl|DAN|COD|PL)'
}
complete -F _quillon quillon
