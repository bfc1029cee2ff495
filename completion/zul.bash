# Bash completion for zul, the companion of ZUL70 and ZUL70X: its commands, their options,
# the values --color takes, and files where a command takes them.

_zul() {
  local cur prev words cword split
  _init_completion -s || return

  # The word after zul is the command, or one of the options that stand alone.
  if ((cword == 1)); then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '-h --help -V --version' -- "$cur"))
    else
      COMPREPLY=($(compgen -W 'check colors colours view watch' -- "$cur"))
    fi
    return
  fi

  case $prev in
    --color | --colour)
      # Only in its --color=WHEN form: a separate word after --color is a file.
      if [[ $split == true ]]; then
        COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
        return
      fi
      ;;
  esac

  local word
  case ${words[1]} in
    view)
      # After --, every word is a file.
      for word in "${words[@]:2:cword-2}"; do
        if [[ $word == -- ]]; then
          _filedir
          return
        fi
      done
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--blink --color --colour --html -h --help --' -- "$cur"))
      else
        _filedir
      fi
      ;;
    colours | colors)
      COMPREPLY=($(compgen -W '--blink --color --colour --html -h --help' -- "$cur"))
      ;;
    check)
      case $prev in
        -C)
          _filedir -d
          return
          ;;
        --show)
          return  # a directory number
          ;;
      esac
      COMPREPLY=($(compgen -W '-C --show --strict --color --colour -h --help' -- "$cur"))
      ;;
    watch)
      case $prev in
        -C)
          _filedir -d
          return
          ;;
        --settle)
          return  # seconds
          ;;
      esac
      COMPREPLY=($(compgen -W '-C --settle --zul70x -h --help' -- "$cur"))
      ;;
  esac
} && complete -F _zul zul
