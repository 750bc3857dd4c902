# bash completion for quorvantix: commands, options, option values and
# effect names, which the tool itself lists (from the module the command
# line names with --module-dir, if it does).

_quorvantix() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="resource-bitmap list apply preview thumbnail sheet generate params"
  local global="--help --version --module-dir -y -n -q --quiet --no-progress --max-pixels"
  local valued="--module-dir --frames --threads --format --path --time --size --cell --from --out --via"

  case $prev in
    --module-dir)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --path)
      COMPREPLY=($(compgen -W "auto direct planes" -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "1 2 4" -- "$cur"))
      return
      ;;
    --via)
      COMPREPLY=($(compgen -W "serialize serialize2" -- "$cur"))
      return
      ;;
    --frames | --threads | --time | --size | --cell)
      return
      ;;
    --from | --out)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac

  # The command, the --module-dir given and how many arguments came after
  # the command before this word.
  local command="" module_dir="" positional=0 i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ " $valued " == *" $word "* ]]; then
      [[ $word == --module-dir ]] && module_dir=${COMP_WORDS[i + 1]}
      ((i++))
    elif [[ $word == -* ]]; then
      :
    elif [[ -z $command ]]; then
      command=$word
    else
      ((positional++))
    fi
  done

  if [[ $cur == -* ]]; then
    local options=$global
    case $command in
      list) options+=" --names" ;;
      apply) options+=" --in-place --frames --threads --format --path" ;;
      preview) options+=" --time --size" ;;
      thumbnail) options+=" --size" ;;
      sheet) options+=" --cell" ;;
      generate) options+=" --frames --size" ;;
      params) options+=" --from --out --load-only --via" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return
  fi

  case $command in
    apply | preview | thumbnail | params)
      if ((positional == 0)); then
        # Names hold spaces: match the word as typed without its quote or
        # escapes, and hand back each name with its spaces escaped.
        local typed=${cur#[\"\']} names name
        typed=${typed//\\ / }
        local -a args=(list --names)
        [[ -n $module_dir ]] && args=(--module-dir "$module_dir" "${args[@]}")
        names=$("${COMP_WORDS[0]}" "${args[@]}" 2>/dev/null) || return
        COMPREPLY=()
        while IFS= read -r name; do
          [[ $name == "$typed"* ]] && COMPREPLY+=("${name// /\\ }")
        done <<<"$names"
        return
      fi
      ;;
    list)
      return
      ;;
  esac
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _quorvantix quorvantix
