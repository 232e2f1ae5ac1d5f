#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a source file that git tracks does not say, in its first lines,
# that it is published under the MIT licence (LICENSE), and lists those files.
# `bash scripts/check-licence.sh --fix` adds the line, in each file's own
# comment syntax (the public header's in C's own), after a shebang, an XML declaration, a doctype or a manual
# page's title line, which must stay first.
#
# Not marked: documentation (Markdown), pictures, the Debian copyright file
# (it states the licence itself), and data: the fuzz corpora, test inputs
# and sample settings files, whose bytes are what they test.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly tag='SPDX-License-Identifier: MIT'

sources() {
  git ls-files -- '*.c' '*.cpp' '*.h' '*.cmake' '*CMakeLists.txt' '*.sh' '*.py' \
    '*.html' '*.qss' '*.css' '*.js' '*.scd' '*.in' '*.desktop' '*.rules' \
    '.ci/run' '*/postinst' '*/prerm' '*/postrm' '*/triggers' '*/with-hidraw' |
    grep -v -e '^tests/fuzz/corpus/' -e '/copyright\.in$'
}

# The comment that carries the line in a file of this name.
comment_for() {
  case $1 in
    */include/*.h | *.c | *.qss | *.css | *.js) echo "/* $tag */" ;;
    *.cpp | *.h) echo "// $tag" ;;
    *.html | *.xml.in) echo "<!-- $tag -->" ;;
    *.scd) echo "; $tag" ;;
    *) echo "# $tag" ;;
  esac
}

# How many first lines must stay before the comment.
lines_before() {
  local first
  first=$(head -n 1 "$1")
  case $first in
    '#!'* | '<?xml'* | '<!DOCTYPE'* | '<!doctype'*) echo 1 ;;
    *)
      # A manual page's source opens with its title line.
      if [[ $1 == *.scd ]]; then echo 1; else echo 0; fi
      ;;
  esac
}

marked() { head -n 3 "$1" | grep -q "$tag"; }

mapfile -t files < <(sources)
unmarked=()
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  marked "$file" || unmarked+=("$file")
done

if [[ ${1:-} == --fix ]]; then
  for file in "${unmarked[@]}"; do
    keep=$(lines_before "$file")
    comment=$(comment_for "$file")
    {
      head -n "$keep" "$file"
      echo "$comment"
      tail -n "+$((keep + 1))" "$file"
    } >"$file.licence"
    chmod --reference="$file" "$file.licence"
    mv "$file.licence" "$file"
  done
  echo "check-licence: marked ${#unmarked[@]} files"
  exit 0
fi

if ((${#unmarked[@]})); then
  echo "check-licence: these files do not carry '$tag' (bash scripts/check-licence.sh --fix):" >&2
  printf '  %s\n' "${unmarked[@]}" >&2
  exit 1
fi
echo "check-licence: ${#files[@]} files carry the MIT licence line"
