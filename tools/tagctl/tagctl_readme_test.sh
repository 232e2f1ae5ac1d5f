#!/usr/bin/env bash
# README.md lists every command that tagctl --help lists, with its synopsis
# as the help text gives it.
# Usage: tagctl_readme_test.sh TAGCTL README
set -uo pipefail
tagctl=$1
readme=$2
help=$("$tagctl" --help) || { echo "tagctl --help failed"; exit 1; }
commands=${help#*Commands:$'\n'}
commands=${commands%%$'\n\n'Options:*}
text=$(<"$readme")
passed=0
failed=0
synopsis=
# A synopsis line starts with two spaces; a line of eight continues it.
while IFS= read -r line || [[ -n $synopsis ]]; do
  if [[ $line == "        "* ]]; then
    synopsis+=" ${line#"${line%%[! ]*}"}"
    continue
  fi
  if [[ -n $synopsis ]]; then
    if [[ $text == *"- \`$synopsis\`: "* ]]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAIL: README.md does not list \`$synopsis\`"
    fi
    synopsis=
  fi
  [[ $line == "  "[![:space:]]* ]] && synopsis=${line#  }
done <<<"$commands"
echo "$passed passed, $failed failed"
[[ $passed -gt 0 && $failed == 0 ]]
