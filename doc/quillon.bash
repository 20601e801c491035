# bash completion for quillon: the files it opens.
_quillon() {
  local cur prev words cword
  _init_completion || return
  _filedir '@(dan|cod|pl|DAN|COD|PL)'
}
complete -F _quillon quillon
