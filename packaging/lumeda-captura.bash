# bash completion for lumeda-captura: the capture modes after --capture, the
# options, pictures after -o and files after --exceptions.
_lumeda_captura() {
  local cur prev words cword
  _init_completion || return

  local modes="desktop all window object area freehand icon16 icon32 icon48 size size-ask region
    monitor-region handle scroll pick"
  local options="--capture -o --output --folder --clipboard --open --delay --monitor --cursor --info
    --no-hide --client --scroll-mode --exceptions --resident --help --version"

  case $prev in
    --capture)
      mapfile -t COMPREPLY < <(compgen -W "$modes" -- "$cur")
      return
      ;;
    -o | --output)
      _filedir '@(jpg|jpeg|png)'
      return
      ;;
    --exceptions)
      _filedir
      return
      ;;
    --scroll-mode)
      mapfile -t COMPREPLY < <(compgen -W "0 1 2 3" -- "$cur")
      return
      ;;
    --delay | --monitor)
      return  # a number
      ;;
  esac
  # The argument a mode takes: a size, a rectangle or a window id.
  if ((cword >= 2)) && [[ ${words[cword - 2]} == --capture ]]; then
    case $prev in
      size | region | monitor-region | handle) return ;;
    esac
  fi
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}
complete -F _lumeda_captura lumeda-captura
