#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a tagport.dll exports every name listed in reader/tagport.def,
# undecorated (no leading underscore, no @N suffix), and nothing else: the
# reader's 179 exports, and after them, under the comment "; The library's
# own addition", the library's own (tagport_status_text).
set -euo pipefail
dll=$1
arch=$2
objdump="$arch-w64-mingw32-objdump"
readonly reader_exports=179
exports=$(sed -n '/^EXPORTS/,$p' reader/tagport.def | tail -n +2)
expected=$(awk 'NF && $1 !~ /^;/ {print $1}' <<<"$exports" | sort)
reader=$(awk '/^; The library.s own addition/ {exit} NF && $1 !~ /^;/ {print $1}' <<<"$exports")
own=$(awk '/^; The library.s own addition/ {on=1; next} on && NF && $1 !~ /^;/ {print $1}' <<<"$exports")
if [[ $(wc -l <<<"$reader") != "$reader_exports" ]]; then
  echo "reader/tagport.def lists $(wc -l <<<"$reader") reader exports, not $reader_exports" >&2
  exit 1
fi
# awk reads to the end: stopping early would kill objdump with SIGPIPE, which
# pipefail turns into a failure of the whole check.
headers=$("$objdump" -p "$dll")
actual=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $NF} on && /^$/ {on=0}' <<<"$headers" | sort)
if [[ "$expected" != "$actual" ]]; then
  echo "export table of $dll differs from tagport.def:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
if grep -Eq '(^_|@[0-9]+$)' <<<"$actual"; then
  echo "decorated names in $dll" >&2
  exit 1
fi
echo "$dll: $(wc -l <<<"$actual") exports, undecorated ($reader_exports of the reader;" \
  "the library's own: $(tr '\n' ' ' <<<"$own" | sed 's/ $//'))"
