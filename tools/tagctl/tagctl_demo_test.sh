#!/usr/bin/env bash
# tagctl against the reader simulator on a pseudo-terminal: the member card
# read, a read with the wrong key, and a port where no reader is.
# Usage: tagctl_demo_test.sh TAGSIM TAGCTL
set -uo pipefail
tagsim=$1
tagctl=$2
run=$(mktemp -d)
coproc SIM { exec "$tagsim" --demo-card --link "$run/reader"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$run"' EXIT
# The simulator's ready line.
read -r ready <&"${SIM[0]}" || { echo "tagsim did not start"; exit 1; }
[[ $ready == "tagsim: serial reader on "* ]] || { echo "unexpected: $ready"; exit 1; }

passed=0
failed=0
check() {  # name expected-exit expected-stdout actual-exit actual-stdout
  if [[ $2 == "$4" && $3 == "$5" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: exit %s (want %s), output:\n%s\nwanted:\n%s\n' "$1" "$4" "$2" "$5" "$3"
  fi
}

out=$(TAGPORT_COM1="$run/reader" "$tagctl" member); code=$?
check member 0 $'card number: 20240617\npassword: 8812' "$code" "$out"

out=$(TAGPORT_COM1="$run/reader" "$tagctl" read 4 --key 000000000000 2>"$run/err"); code=$?
check wrong_key 3 "" "$code" "$out"
grep -q "the reader refused (status" "$run/err" || { failed=$((failed + 1)); echo "FAIL wrong_key message: $(cat "$run/err")"; }

out=$(TAGPORT_COM1="$run/no-such-port" "$tagctl" status 2>/dev/null); code=$?
check no_reader 2 "" "$code" "$out"

out=$("$tagctl" read 4 2>/dev/null); code=$?
check usage 1 "" "$code" "$out"

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
