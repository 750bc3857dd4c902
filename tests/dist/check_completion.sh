#!/usr/bin/env bash
# The bash completion as bash runs it: the commands and options come from
# the tool's --help, the effect names from its list, never from the script.
# Usage: check_completion.sh TOOL COMPLETION
set -uo pipefail
tool=$1
source "$2"
source "$(dirname "$0")/common.sh"

# Completes the words given, the last one being the word under the cursor,
# and prints the candidates sorted, one a line.
complete_words() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _quorvantix
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

expect() {
  local what=$1 want=$2 have=$3
  if [ "$have" != "$want" ]; then
    echo "FAIL: $what"
    diff <(echo "$want") <(echo "$have")
    status=1
  else
    echo "ok: $what"
  fi
}

# The names in an "Options:" or "Subcommands:" block of a help text.
help_block() {
  sed -n "/^$1:\$/,/^\$/p" | grep -oE '^  [^ ]+' | sed 's/^  //' | tr ',' '\n' |
    sed '/^$/d' | sort
}

expect "commands" "$("$tool" --help | help_block Subcommands)" \
  "$(complete_words "")"
expect "the tool's options" "$("$tool" --help | help_block Options | grep -vx -- -h)" \
  "$(complete_words -)"
for command in list apply preview thumbnail sheet generate params; do
  want=$( ("$tool" --help | help_block Options
    "$tool" "$command" --help | help_block Options) | grep -vx -- -h | sort -u)
  expect "options of $command" "$want" "$(complete_words "$command" -)"
done

names=$("$tool" list --names | sed 's/ /\\ /g' | sort)
for command in apply preview thumbnail params; do
  expect "effect names for $command" "$names" "$(complete_words "$command" "")"
done
expect "effect names from a prefix" "$(grep '^Flip' <<<"$names")" \
  "$(complete_words -q apply --threads 2 Flip)"
expect "effect names from an escaped prefix" 'Flip\ Both' \
  "$(complete_words apply 'Flip\ B')"
expect "effect names from a quoted prefix" 'Wall\ Mirror' \
  "$(complete_words apply '"Wall')"
expect "effect names from the module --module-dir names" "" \
  "$(complete_words --module-dir "$scratch" apply "")"
expect "values of --path" "$(printf '%s\n' auto direct planes)" \
  "$(complete_words apply --path "")"

touch "$scratch/clip.y4m" "$scratch/cloud.png"
expect "files after the effect" "$scratch/clip.y4m" \
  "$(complete_words apply Lake "$scratch/cli")"
exit "$status"
