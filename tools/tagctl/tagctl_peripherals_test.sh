#!/usr/bin/env bash
# tagctl's reader peripheral and tag commands against the reader simulator
# on a pseudo-terminal, and the simulator's state file across a restart.
# Usage: tagctl_peripherals_test.sh TAGSIM TAGCTL
set -uo pipefail
tagsim=$1
tagctl=$2
run=$(mktemp -d)
sim_pid=
trap '[[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$run"' EXIT

start_sim() {  # arguments for tagsim
  coproc SIM { exec "$tagsim" --no-card --link "$run/reader" --state "$run/state" "$@"; }
  sim_pid=$SIM_PID
  read -r ready <&"${SIM[0]}" || { echo "tagsim did not start"; exit 1; }
  [[ $ready == "tagsim: serial reader on "* ]] || { echo "unexpected: $ready"; exit 1; }
}

stop_sim() {
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null
  sim_pid=
}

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
expect_error() {  # name text-in-stderr
  grep -qF -- "$2" "$run/err" || { failed=$((failed + 1)); echo "FAIL $1 message: $(cat "$run/err")"; }
}
t() { TAGPORT_COM1="$run/reader" "$tagctl" "$@" 2>"$run/err"; }

start_sim --display 4 --tag srix4k --tag at080 --tag at88rf020 --key 0x0131

out=$(t beep 5); code=$?
check beep 0 "beeped" "$code" "$out"

out=$(t display 1234 --point 3); code=$?
check display 0 "shown" "$code" "$out"
out=$(t display 10000); code=$?
check display_too_large_for_four_digits 3 "" "$code" "$out"
expect_error display_too_large "four-digit display shows 0 to 9999"
out=$(t display-text 1..2); code=$?
check display_text_refused 3 "" "$code" "$out"

out=$(t sync-clock); code=$?
# A fresh reader clock starts at 2000-01-01 00:00:00 and has run a few seconds since.
[[ $code == 0 && $out == *"was: 0001010000"*"(2000-01-01 00:00:"*"now: "*"$(date +%Y-%m-%d)"* ]] &&
  passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL sync-clock: $out"; }

out=$(t user-area-write 10 48656c6c6f); code=$?
check user_area_write 0 "5 bytes written at 10" "$code" "$out"
out=$(t user-area 0 16); code=$?
check user_area 0 "0000  00 00 00 00 00 00 00 00 00 00 48 65 6C 6C 6F 00  |..........Hello.|" "$code" "$out"
out=$(t user-area-write 380 0102030405); code=$?
check user_area_past_its_end 1 "" "$code" "$out"

out=$(t serial-number-write 000102030405060708090A0B0C0D0E0F); code=$?
check serial_number_write 0 "serial number written" "$code" "$out"
out=$(t serial-number); code=$?
check serial_number 0 "0190  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  |................|" "$code" "$out"

out=$(t lcd 2 hello --start 3); code=$?
check lcd 0 "line 2 written" "$code" "$out"
out=$(t lcd 1 "seventeen chars!!"); code=$?
check lcd_too_long 1 "" "$code" "$out"

out=$(t key); code=$?
check key 0 "key 0x0131" "$code" "$out"
out=$(t key); code=$?
check no_key 0 "no key pressed" "$code" "$out"

out=$(t fm24c16-write 0x7fe 0102); code=$?
check fm24c16_write 0 "2 bytes written to the FM24C16" "$code" "$out"
out=$(t fm24c16-read 0x7f8 8); code=$?
check fm24c16_read 0 "07F8  00 00 00 00 00 00 01 02                          |........|" "$code" "$out"
out=$(t at45-write 0x100000 "$(printf 'AB%.0s' {1..100})"); code=$?
check at45_write_in_pieces 0 "100 bytes written to the AT45DB161B" "$code" "$out"
out=$(t at45-read 0x100060 8); code=$?
check at45_read 0 "100060  AB AB AB AB FF FF FF FF                          |........|" "$code" "$out"

out=$(t srix4k-uid); code=$?
check srix4k_uid 0 $'chip id: 5A\nuid: 01 23 45 67 89 1A 02 D0' "$code" "$out"
out=$(t srix4k-write 9 deadbeef); code=$?
check srix4k_write 0 "block 9 written" "$code" "$out"
out=$(t srix4k-read 8 2); code=$?
check srix4k_read 0 $'block 8: 08 00 00 00\nblock 9: DE AD BE EF' "$code" "$out"

out=$(t at080-write 2 00112233445566778899aabbccddeeff); code=$?
check at080_write 0 $'card serial: 80 08 00 01\nblock 2 written' "$code" "$out"
out=$(t at080-read 2); code=$?
check at080_read 0 $'card serial: 80 08 00 01\nblock 2: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF' "$code" "$out"
out=$(t at080-write 3 00112233445566778899aabbccddeeff --card-key 0000000000000000); code=$?
check at080_wrong_key 3 "card serial: 80 08 00 01" "$code" "$out"
expect_error at080_wrong_key "authenticating (at080_authen) failed: the reader refused (status 2)"

out=$(t at88rf020-write 9 0102030405060708 --id 3 --check 54414753494D3031); code=$?
check at88rf020_write 0 "page 9 written" "$code" "$out"
out=$(t at88rf020-read 9 --id 3); code=$?
check at88rf020_read 0 "page 9: 01 02 03 04 05 06 07 08" "$code" "$out"
out=$(t at88rf020-write 0 0102030405060708 --id 3); code=$?
check at88rf020_locked_page 3 "" "$code" "$out"
expect_error at88rf020_locked_page "the tag or the reader refused (status 0x02)"

out=$(t srix4k-read 200); code=$?
check srix4k_block_out_of_range 1 "" "$code" "$out"

# The reader memory, clock and chips survive a restart; a tag fault is worded.
stop_sim
start_sim --tag srix4k --fault tag-wrong-echo
out=$(t user-area 0 16); code=$?
check user_area_after_restart 0 "0000  00 00 00 00 00 00 00 00 00 00 48 65 6C 6C 6F 00  |..........Hello.|" "$code" "$out"
out=$(t clock); code=$?
[[ $code == 0 && $out == "reader clock: "*"($(date +%Y-%m-%d) "* ]] && passed=$((passed + 1)) ||
  { failed=$((failed + 1)); echo "FAIL clock after restart: $out"; }
out=$(t fm24c16-read 0x7fe 2); code=$?
check fm24c16_after_restart 0 "07FE  01 02                                            |..|" "$code" "$out"
out=$(t srix4k-uid); code=$?
check srix4k_wrong_chip 3 "" "$code" "$out"
expect_error srix4k_wrong_chip "another SRIX4K chip answered the select"

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
