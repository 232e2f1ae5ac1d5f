# bash completion for tagctl: its commands and each command's options as
# tagctl's own --help lists them, the values of --format and --slots, and
# file names where a command takes a file.
_tagctl() {
  local program=${COMP_WORDS[0]}
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  local command= word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --port | --baud) ((i++)) ;;
      -*) ;;
      *) command=$word && break ;;
    esac
  done

  case $previous in
    --keys) mapfile -t COMPREPLY < <(compgen -f -- "$current") && return ;;
    --format) mapfile -t COMPREPLY < <(compgen -W "binary hex json" -- "$current") && return ;;
    --slots) mapfile -t COMPREPLY < <(compgen -W "rf arm" -- "$current") && return ;;
    --port | --baud | --key | --key-b | --key-mode | --interval | --new-key-a | --new-key-b | --access | \
      --access-bytes | --user-byte | --point | --start | --card-key | --key-number | --area | --id | --check | --afi)
      return ;;
  esac

  if [[ -z $command ]]; then
    if [[ $current == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--port --baud --trace --help --version" -- "$current")
    else
      local commands
      commands=$("$program" --help 2>/dev/null | sed -n '/^Commands:/,/^$/{s/^  \([a-z0-9-]*\) .*/\1/p}')
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$current")
    fi
    return
  fi
  if [[ $current == -* ]]; then
    local options
    options=$("$program" "$command" --help 2>/dev/null | grep -oE '^  (-h,)?--[a-z0-9-]+' | sed 's/^  \(-h,\)\?//')
    mapfile -t COMPREPLY < <(compgen -W "$options --port --baud --trace" -- "$current")
    return
  fi
  case $command in
    dump | restore | keys) mapfile -t COMPREPLY < <(compgen -f -- "$current") ;;
    eas) mapfile -t COMPREPLY < <(compgen -W "set clear test" -- "$current") ;;
    apdu) mapfile -t COMPREPLY < <(compgen -W "a b contact sam slot0 slot1 slot2 slot3" -- "$current") ;;
  esac
}
complete -F _tagctl tagctl
