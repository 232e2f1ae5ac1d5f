#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tagctl against the USB reader alone (run inside with-hidraw; no serial port
# answers): the member card, the reader's status text, and a failure that
# names the USB reader.
# Usage: tagctl_member_test.sh TAGCTL
set -uo pipefail
tagctl=$1
export TAGPORT_COM1=/nonexistent/no-serial-reader
passed=0
failed=0

check() {  # NAME WANT-CODE WANT-OUTPUT ARGS...
  local name=$1 want_code=$2 want_out=$3
  shift 3
  local out code
  out=$("$tagctl" "$@" 2>&1)
  code=$?
  if [[ $code == "$want_code" && $out == "$want_out" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: exit %s (want %s), output:\n%s\nwanted:\n%s\n' "$name" "$code" "$want_code" "$out" "$want_out"
  fi
}

check member 0 $'card number: 20240617\npassword: 8812' member
check status 0 'TAGSIM V1.0' status
# A failure names the reader it happened on: the USB reader, not the serial port.
out=$("$tagctl" read 4 --key 000000000000 2>&1)
if [[ $? == 3 && $out == *"failed on the USB reader (/dev/hidraw"*"): status 2: "* ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  printf 'FAIL usb_reader_named: %s\n' "$out"
fi

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
