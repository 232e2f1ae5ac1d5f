#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tagctl's value, trailer and DES commands against the reader simulator on a
# pseudo-terminal. The card loses power right after the first value transfer
# (--tear 1), so the first decrement leaves the pair apart.
# Usage: tagctl_value_test.sh TAGSIM TAGCTL
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
tagctl_test_begin "$@"
start_reader reader --demo-card --tear 1

# expect NAME WANT-CODE WANT-STDOUT WANT-IN-ERRORS ARGS...: tagctl ARGS, checked.
expect() {
  on reader "${@:5}"
  check "$1" "$2" "$3" "$4"
}
key=(--key ffffffffffff)

expect init 0 "value: 1000" "" value-init 2 1000 "${key[@]}"
expect torn_decrement 3 "" "(rf_HL_decrement) failed on $run/reader (port 0): status 1: " value-dec 2 100 "${key[@]}"
# What each copy holds after the tear, and how to finish rather than repeat.
check_error torn_decrement_report "block 9 (primary) holds 900, block 10 (mirror) holds 1000 (before: 1000, meant: 900)"
check_error torn_decrement_advice "Do not repeat the command; finish it with
  tagctl value-init 2 900 --key ffffffffffff"
expect read_apart 3 $'primary: 900\nmirror:  1000' "does not agree" value-read 2 "${key[@]}"
expect decrement_apart 3 "" "holds 900 and 1000: the copies differ" value-dec 2 1 "${key[@]}"
expect init_again 0 "value: 900" "" value-init 2 900 "${key[@]}"
expect increment 0 "value: 1000" "" value-inc 2 100 "${key[@]}"
expect decrement 0 "value: 999" "" value-dec 2 1 "${key[@]}"
expect read_pair 0 $'primary: 999\nmirror:  999' "" value-read 2 "${key[@]}"
expect overflow 3 "" "would reach or pass 4294967295" value-inc 2 4294966296 "${key[@]}"
expect too_small 3 "" "smaller than the amount" value-dec 2 1000 "${key[@]}"
expect no_value 3 $'primary: (not a value block)\nmirror:  (not a value block)' "holds no value" value-read 5 "${key[@]}"
expect init_all_ones 1 "" "VALUE: must be a number from 0 to 4294967294, not 4294967295" value-init 2 4294967295 "${key[@]}"

# A trailer that freezes the sector needs --yes; nothing is written without it.
new=(--new-key-a a0a1a2a3a4a5 --new-key-b b0b1b2b3b4b5)
expect lock_refused 1 "" "the access bits can never be changed again" trailer-write 3 "${key[@]}" "${new[@]}" --access 0,0,0,6
expect trailer_unchanged 0 "$(printf '%s\n' 'sector 3 trailer (block 15)' '  key A:       (never readable)' \
  '  access bits: FF0780, user byte 69' \
  '  block 12: C1C2C3 = 000: read key A or B, write key A or B, increment key A or B, decrement key A or B' \
  '  block 13: C1C2C3 = 000: read key A or B, write key A or B, increment key A or B, decrement key A or B' \
  '  block 14: C1C2C3 = 000: read key A or B, write key A or B, increment key A or B, decrement key A or B' \
  '  block 15 (trailer): C1C2C3 = 001: key A written by key A; access bits read by key A, written by key A; key B read by key A, written by key A (key B is then data, not a key)' \
  '  key B:       FFFFFFFFFFFF')" "" trailer-show 3 "${key[@]}"
expect trailer_write 0 "sector 3 trailer written: access bits 3B44BC" "" \
  trailer-write 3 "${key[@]}" "${new[@]}" --access 1,1,6,3
expect trailer_by_key_b 0 "$(printf '%s\n' 'sector 3 trailer (block 15)' '  key A:       (never readable)' \
  '  access bits: 3B44BC, user byte 69' \
  '  block 12: C1C2C3 = 001: read key A or B, write never, increment never, decrement key A or B' \
  '  block 13: C1C2C3 = 001: read key A or B, write never, increment never, decrement key A or B' \
  '  block 14: C1C2C3 = 110: read key A or B, write key B, increment key B, decrement key A or B' \
  '  block 15 (trailer): C1C2C3 = 011: key A written by key B; access bits read by key A or B, written by key B; key B read by never, written by key B' \
  '  key B:       (not readable)')" "" trailer-show 3 --key b0b1b2b3b4b5 --key-mode 4
expect old_key_refused 3 "" "status 2: the reader refused the command: the card refused the key" trailer-show 3 "${key[@]}"
expect bad_access 1 "" "--access takes four conditions" trailer-write 3 "${key[@]}" "${new[@]}" --access 0,0,8,1

expect des_encrypt 0 "85E813540F0AB405" "" des-encrypt 133457799BBCDFF1 0123456789ABCDEF
expect des_decrypt 0 "0123456789ABCDEF" "" des-decrypt 133457799BBCDFF1 85E813540F0AB405
expect des_zero_filled 0 "$("$tagctl" des-encrypt 133457799BBCDFF1 0102030000000000)" "" des-encrypt 133457799BBCDFF1 010203
expect des_bad_key 1 "" "KEY16: must be 8 bytes (16 hexadecimal digits), not 1334" des-encrypt 1334 00
# The help text whole, not piped into grep -q: grep leaving early would make
# tagctl's last writes fail and pipefail count that as a failure.
help=$("$tagctl" --help)
if [[ $help == *"  value-dec "* ]]; then pass; else fail help "$help"; fi

finish
