#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion installed with tagctl completes what tagctl's help
# lists: commands, a command's options, option values and file names.
# Usage: tagctl_completion_test.sh TAGCTL COMPLETION
set -uo pipefail
tagctl=$1
source "$2"
passed=0
failed=0
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/card.bin"

# expect WANT WORDS...: completing the last of WORDS offers WANT (words
# separated by spaces, in order).
expect() {
  local want=$1
  shift
  COMP_WORDS=("$tagctl" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tagctl
  if [[ "${COMPREPLY[*]}" == "$want" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: completing '$*' gave '${COMPREPLY[*]}', not '$want'"
  fi
}

expect "dump" du
expect "scan" --port 1 sc
expect "watch" wat
expect "--format" dump "$folder/card.bin" --fo
expect "--interval" watch --int
expect "hex" dump x --format h
expect "rf arm" apdu a --slots ""
expect "$folder/card.bin" restore "$folder/ca"
expect "$folder/card.bin" read 4 --keys "$folder/c"
expect "--key --key-b --keys --key-mode" read 4 --key
expect "" read --key ""
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
