# bash completion for kestravane(1): the commands, each command's options,
# the --missing modes and file names. The option lists are checked against
# the tool's own --help by the tests (tests/tool/completion.sh).

_kestravane() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" options i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      highpass | oscillator | response)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done
  case $prev in
    --output | -o | --svg | --module)
      compopt -o filenames 2> /dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --missing)
      COMPREPLY=($(compgen -W "error skip" -- "$cur"))
      return
      ;;
    --period | --short-period | --ratio | --column | --by | --threads)
      COMPREPLY=()  # a number, or a column's name
      return
      ;;
  esac
  case $command in
    highpass) options="--period --by --column --missing --output -o --svg --module --sample --threads --reverse --help -h" ;;
    oscillator) options="--short-period --ratio --grid --by --column --missing --output -o --svg --module --sample --threads --reverse --help -h" ;;
    response) options="--period --short-period --ratio --output -o --svg --module --help -h" ;;
    *)
      COMPREPLY=($(compgen -W "highpass oscillator response --help --version" -- "$cur"))
      return
      ;;
  esac
  if [[ $cur == -* || $command == response ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    compopt -o filenames 2> /dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _kestravane kestravane
