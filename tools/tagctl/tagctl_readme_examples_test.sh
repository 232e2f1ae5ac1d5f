#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every example of README.md's command list ("  - `tagctl ...`") runs, in
# the README's order, against the simulator the README names, and succeeds.
# The key file of the examples is the one the README shows.
# Usage: tagctl_readme_examples_test.sh TAGSIM TAGCTL README
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
readme=$3
tagctl_test_begin "$1" "$2"
start_reader reader --demo-card --tag srix4k --tag at080 --tag at88rf020 --processor-cards --vicinity-tags 2
cd "$run" || exit 1
# The key file as the README shows it (the fenced block after "--keys FILE").
sed -n '/^  ```$/,/^  ```$/p' "$readme" | sed '1d;$d;s/^  //' >keys.txt
while IFS= read -r example; do
  eval "words=($example)"
  on reader "${words[@]:1}"
  if [[ $code == 0 ]]; then pass; else fail "$example" "exit $code: $(<"$run/err")"; fi
done < <(sed -n 's/^  - `\(tagctl .*\)`$/\1/p' "$readme")
finish
