#!/usr/bin/env bash
# Checks that a tagport.dll exports every name listed in reader/tagport.def,
# undecorated (no leading underscore, no @N suffix), and nothing else.
set -euo pipefail
dll=$1
arch=$2
objdump="$arch-w64-mingw32-objdump"
expected=$(sed -n '/^EXPORTS/,$p' reader/tagport.def | tail -n +2 | awk 'NF && $1 !~ /^;/ {print $1}' | sort)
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
echo "$dll: $(wc -l <<<"$actual") exports, undecorated"
