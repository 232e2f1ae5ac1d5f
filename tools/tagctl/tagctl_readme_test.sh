#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# README.md lists every command that tagctl --help lists, with its whole
# command line as the command's own --help gives it ("Usage: tagctl ...").
# Usage: tagctl_readme_test.sh TAGCTL README
set -uo pipefail
tagctl=$1
readme=$2
help=$("$tagctl" --help) || { echo "tagctl --help failed"; exit 1; }
commands=${help#*Commands:$'\n'}
commands=${commands%%$'\n\n'*}
text=$(<"$readme")
passed=0
failed=0
while IFS= read -r line; do
  [[ $line == "  "[![:space:]]* ]] || continue
  read -r command _ <<<"$line"
  usage=$("$tagctl" "$command" --help | sed -n 's/^Usage: tagctl //p')
  if [[ -n $usage && $text == *"- \`$usage\`: "* ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: README.md does not list \`$usage\`"
  fi
done <<<"$commands"
echo "$passed passed, $failed failed"
[[ $passed -gt 0 && $failed == 0 ]]
