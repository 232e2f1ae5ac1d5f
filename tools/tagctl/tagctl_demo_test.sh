#!/usr/bin/env bash
# tagctl against the reader simulator on a pseudo-terminal: the member card
# read, a read with the wrong key, and a port where no reader is.
# Usage: tagctl_demo_test.sh TAGSIM TAGCTL
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
tagctl_test_begin "$@"
start_reader reader --demo-card

on reader member
check member 0 $'card number: 20240617\npassword: 8812'

on reader read 4 --key 000000000000
check wrong_key 3 ""
check_error wrong_key "status 2: the reader refused the command: the card refused the key"

on no-such-port status
check no_reader 2 ""

out=$("$tagctl" read 4 2>"$run/err"); code=$?
check usage 1 ""

finish
