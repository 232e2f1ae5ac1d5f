#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tagctl's reader peripheral and tag commands against the reader simulator
# on a pseudo-terminal, and the simulator's state file across a restart.
# Usage: tagctl_peripherals_test.sh TAGSIM TAGCTL
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
tagctl_test_begin "$@"

start_sim() {  # arguments for tagsim
  start_reader reader --no-card --state "$run/state" "$@"
}

start_sim --display 4 --tag srix4k --tag at080 --tag at88rf020 --key 0x0131

on reader beep 5
check beep 0 "beeped"

on reader display 1234 --point 3
check display 0 "shown"
on reader display 10000
check display_too_large_for_four_digits 3 ""
check_error display_too_large "four-digit display shows 0 to 9999"
on reader display-text 1..2
check display_text_refused 3 ""

on reader sync-clock
# A fresh reader clock starts at 2000-01-01 00:00:00 and has run a few seconds since.
[[ $code == 0 && $out == *"was: 0001010000"*"(2000-01-01 00:00:"*"now: "*"$(date +%Y-%m-%d)"* ]] &&
  pass || fail sync-clock "$out"

on reader user-area-write 10 48656c6c6f
check user_area_write 0 "5 bytes written at 10"
on reader user-area 0 16
check user_area 0 "0000  00 00 00 00 00 00 00 00 00 00 48 65 6C 6C 6F 00  |..........Hello.|"
on reader user-area-write 380 0102030405
check user_area_past_its_end 1 ""

on reader serial-number-write 000102030405060708090A0B0C0D0E0F
check serial_number_write 0 "serial number written"
on reader serial-number
check serial_number 0 "0190  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  |................|"

on reader lcd 2 hello --start 3
check lcd 0 "line 2 written"
on reader lcd 1 "seventeen chars!!"
check lcd_too_long 1 ""

on reader key
check key 0 "key 0x0131"
on reader key
check no_key 0 "no key pressed"

on reader fm24c16-write 0x7fe 0102
check fm24c16_write 0 "2 bytes written to the FM24C16"
on reader fm24c16-read 0x7f8 8
check fm24c16_read 0 "07F8  00 00 00 00 00 00 01 02                          |........|"
on reader at45-write 0x100000 "$(printf 'AB%.0s' {1..100})"
check at45_write_in_pieces 0 "100 bytes written to the AT45DB161B"
on reader at45-read 0x100060 8
check at45_read 0 "100060  AB AB AB AB FF FF FF FF                          |........|"

on reader srix4k-uid
check srix4k_uid 0 $'chip id: 5A\nuid: 01 23 45 67 89 1A 02 D0'
on reader srix4k-write 9 deadbeef
check srix4k_write 0 "block 9 written"
on reader srix4k-read 8 2
check srix4k_read 0 $'block 8: 08 00 00 00\nblock 9: DE AD BE EF'

on reader at080-write 2 00112233445566778899aabbccddeeff
check at080_write 0 $'card serial: 80 08 00 01\nblock 2 written'
on reader at080-read 2
check at080_read 0 $'card serial: 80 08 00 01\nblock 2: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF'
on reader at080-write 3 00112233445566778899aabbccddeeff --card-key 0000000000000000
check at080_wrong_key 3 "card serial: 80 08 00 01"
check_error at080_wrong_key "authenticating (at080_authen) failed on $run/reader (port 0): status 2: "

on reader at88rf020-write 9 0102030405060708 --id 3 --check 54414753494D3031
check at88rf020_write 0 "page 9 written"
on reader at88rf020-read 9 --id 3
check at88rf020_read 0 "page 9: 01 02 03 04 05 06 07 08"
on reader at88rf020-write 0 0102030405060708 --id 3
check at88rf020_locked_page 3 ""
check_error at88rf020_locked_page "(at88rf020_write) failed on $run/reader (port 0): status 2: "

on reader srix4k-read 200
check srix4k_block_out_of_range 1 ""

# The reader memory, clock and chips survive a restart; a tag fault is worded.
stop_reader reader
start_sim --tag srix4k --fault tag-wrong-echo
on reader user-area 0 16
check user_area_after_restart 0 "0000  00 00 00 00 00 00 00 00 00 00 48 65 6C 6C 6F 00  |..........Hello.|"
on reader clock
[[ $code == 0 && $out == "reader clock: "*"($(date +%Y-%m-%d) "* ]] && pass || fail clock_after_restart "$out"
on reader fm24c16-read 0x7fe 2
check fm24c16_after_restart 0 "07FE  01 02                                            |..|"
on reader srix4k-uid
check srix4k_wrong_chip 3 ""
check_error srix4k_wrong_chip "another SRIX4K chip answered the select"

finish
