#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# with-hidraw itself: the device is there for the command and nowhere else,
# the command's status comes back, nothing stays mounted or running, and a
# wrapper killed outright takes its servers with it.
# Usage: with_hidraw_test.sh WITH-HIDRAW
set -uo pipefail
with_hidraw=$1
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
passed=0
failed=0
check() {  # NAME CONDITION-STATUS DETAILS
  if [[ $2 == 0 ]]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    printf 'FAIL %s: %s\n' "$1" "$3"
  fi
}

mounts_before=$(cut -d' ' -f5 /proc/self/mountinfo | sort)
classes_before=$(ls -A /sys/class/hidraw)
dev_before=$(ls -A /dev)

# Inside: two devices listed and in /dev beside the machine's own entries,
# and a new pseudo-terminal can be had (the serial reader simulator needs one).
"$with_hidraw" --demo-card --device --vendor 0x10c5 -- bash -c '
  ls -A /sys/class/hidraw | grep -x "hidraw[0-9]*" | tr "\n" " "
  [[ -r /dev/hidraw0 && -r /dev/hidraw1 && ! -e /dev/hidraw2 ]] && echo nodes
  [[ -c /dev/null && -d /dev/shm ]] && { : 3<>/dev/ptmx; } && echo machine' >"$run/inside" 2>"$run/err"
status=$?
if ((status == 77)); then
  cat "$run/err"
  exit 77
fi
inside=$(<"$run/inside")
check inside "$( [[ $status == 0 && $inside == $'hidraw0 hidraw1 nodes\nmachine' ]]; echo $?)" \
  "exit $status, saw: $inside $(<"$run/err")"

"$with_hidraw" --demo-card -- bash -c 'exit 7'
status=$?
check status_passed_back "$( [[ $status == 7 ]]; echo $?)" "exit $status"

"$with_hidraw" --no-such-option -- true 2>"$run/err"
status=$?
check bad_server_option "$( [[ $status != 0 && $status != 77 ]] && grep -q 'did not start' "$run/err"; echo $?)" \
  "exit $status: $(<"$run/err")"

# A wrapper killed with SIGKILL cannot clean up: its PID namespace ends and
# takes the server and the command with it.
descendants() {  # PID: every process below it
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}
mkfifo "$run/ready"
"$with_hidraw" --demo-card -- bash -c "echo ready >'$run/ready'; exec sleep 300" &
wrapper=$!
read -r -t 20 ready <"$run/ready"
mapfile -t below < <(descendants "$wrapper")
kill -KILL "$wrapper"
wait "$wrapper" 2>/dev/null
alive=()
for ((tries = 0; tries < 50; tries++)); do
  alive=()
  for pid in "${below[@]}"; do
    # A process that is gone, or only a zombie waiting to be reaped, is over.
    state=$(awk '{print $3}' /proc/"$pid"/stat 2>/dev/null) || continue
    [[ $state == Z ]] || alive+=("$pid")
  done
  ((${#alive[@]} == 0)) && break
  sleep 0.1
done
check killed_wrapper_takes_everything "$( [[ ${ready:-} == ready && ${#below[@]} -ge 3 && ${#alive[@]} == 0 ]]; echo $?)" \
  "ready=${ready:-}, below=${below[*]}, still running: ${alive[*]}"

mounts_after=$(cut -d' ' -f5 /proc/self/mountinfo | sort)
check no_mount_left "$( [[ $mounts_after == "$mounts_before" ]]; echo $?)" \
  "$(diff <(echo "$mounts_before") <(echo "$mounts_after"))"
check nothing_visible_outside "$( [[ $(ls -A /sys/class/hidraw) == "$classes_before" && $(ls -A /dev) == "$dev_before" ]]; echo $?)" \
  "$(ls -A /sys/class/hidraw; diff <(echo "$dev_before") <(ls -A /dev))"

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
