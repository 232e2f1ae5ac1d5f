#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tagctl against the reader simulator on a pseudo-terminal: the member card
# read, traced frame by frame, a read with the wrong key, a reader whose
# replies come short, and a port where no reader is.
# Usage: tagctl_demo_test.sh TAGSIM TAGCTL
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
tagctl_test_begin "$@"
start_reader reader --demo-card

on reader member
check member 0 $'card number: 20240617\npassword: 8812'

# Without --trace nothing is traced.
if [[ -s $run/err ]]; then fail member_untraced "$(<"$run/err")"; else pass; fi

# Every frame each way on standard error, the key and the blocks included.
on reader --trace member
check member_traced 0 $'card number: 20240617\npassword: 8812'
check_line trace_key 0 '^tagport [0-9]+\.[0-9]{3} #1 > rf_load_key \[4C\] 00 01 .* 1F 8E 2D 7C 6B 5A 00 00$'
check_line trace_key_loaded 0 '^tagport [0-9.]+ #1 < rf_load_key \[4C\] status 0 in [0-9]+\.[0-9]{3} ms$'
check_line trace_card 0 '^tagport [0-9.]+ #1 > rf_anticoll \[42\] 00 00 00 00 00$'
check_line trace_block_4 0 '^tagport [0-9.]+ #1 > rf_read \[46\] 04$'
check_line trace_card_number 0 '^tagport [0-9.]+ #1 < rf_read \[46\] status 0 in [0-9.]+ ms: 20 20 32 30 32 34 30 36 31 37 20 00'
check_line trace_field_reset 0 '^tagport [0-9.]+ #1 < rf_reset \[4E\] status 0 in [0-9.]+ ms$'

on reader read 4 --key 000000000000
check wrong_key 3 ""
check_error wrong_key "status 2: the reader refused the command: the card refused the key"

# The third reply (the card's answer to the request) comes with half its bytes.
start_reader short_reader --demo-card --fault short-reply=3
on short_reader member
check short_reply 3 ""
check_error short_reply \
  "finding the card (rf_card) failed on $run/short_reader (port 0): status -101: the reader's reply was shorter than the command's reply"

on no-such-port status
check no_reader 2 ""

out=$("$tagctl" read 4 2>"$run/err"); code=$?
check usage 1 ""

finish
