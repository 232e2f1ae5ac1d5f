#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tagctl's processor-card and vicinity commands against the reader
# simulator on a pseudo-terminal: APDUs with their status words, the tags in
# the field, block writes read back, EAS, and the command-line refusals.
# Usage: tagctl_cards_test.sh TAGSIM TAGCTL
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
tagctl_test_begin "$@"
start_reader vicinity --no-card --processor-cards --vicinity-tags 2
start_reader arm --no-card --processor-cards --variant arm-sam-slots

select_app=00A4040008F054414753494D01
tag0=E004500187654321
tag1=E00450029E715C3A

on vicinity apdu a "$select_app" 00A4000C020001 00B0000004
check_line type_a_select 0 '^status word: 9000 \(done\)$'
check_line type_a_read 0 '^< 54 59 50 45$'
on vicinity apdu a 00A4040008F054414753494D02
check_line type_a_unknown_application 3 '^status word: 6A82 \(file or application not found\)$'
on vicinity apdu b "$select_app" 00D6820001FF
check_line type_b_read_only_file 3 '^status word: 6982 \(security status not satisfied\)$'
on vicinity apdu contact 0084000008
check_line contact_challenge 0 '^< ([0-9A-F]{2} ){7}[0-9A-F]{2}$'
on vicinity apdu sam 0084000005
check_line sam_wrong_length 3 '6700 \(wrong length\)'
on vicinity apdu slot1 0084000004
check_line slot_on_a_reader_without_slots 3 'is --slots rf this reader'
on arm apdu slot2 --slots arm 0084000004
check_line arm_slot 0 '^answer to reset: 3B 68 00 00 54 41 47 53 41 4D 2D 32$'

on vicinity tags
check_line tags_count 0 '^2 tags in the field$'
check_line tags_first "0" "^$tag0  DSFID 11, AFI 00, 28 blocks of 4 bytes, IC reference 01$"
check_line tags_second "0" "^$tag1  DSFID 22, AFI 07, 32 blocks of 4 bytes, IC reference 02$"
on vicinity tags --afi 0x07
check_line tags_by_afi 0 '^1 tag in the field$'

on vicinity tag-write "$tag1" 4 "41424344 45464748"
check_line tag_write 0 '^2 blocks written from block 4 and read back$'
on vicinity tag-read "$tag1" 4 2
check_line tag_read 0 '^block   5: 45 46 47 48  EFGH$'
on vicinity tag-read "$tag0" 0
check_line tag_read_locked 0 '^block   0: 42 4F 4F 4B  BOOK  locked$'
on vicinity tag-write "$tag0" 0 00000000
check_line tag_write_locked 3 'the block is locked and cannot be changed \(ISO 15693 error 12\)'
on vicinity tag-read "$tag0" 27 2
check_line tag_read_past_the_end 3 'the block is not available \(ISO 15693 error 10\)'

on vicinity eas test
check_line eas_test_any 0 '^EAS alarm: the tags in the field have EAS set'
on vicinity eas clear "$tag1"
check_line eas_clear 0 "^EAS cleared on $tag1$"
on vicinity eas test
check_line eas_test_none 0 '^no EAS alarm'
on vicinity eas set "$tag0"
check_line eas_set 0 "^EAS set on $tag0$"
on vicinity eas clear "$tag0" --json
check eas_clear_json 0 "{\"eas\":false,\"uid\":\"$tag0\"}"
on vicinity eas set "$tag0"
on vicinity eas test "$tag0"
check_line eas_test_tag 0 "^EAS alarm: $tag0 has EAS set"

on vicinity tag-read E0045001876543 0
check_line bad_uid 1 'a UID is 16 hexadecimal digits'
on vicinity apdu x 00
check_line unknown_card 1 'unknown card x'
on vicinity apdu a "$(printf '00%.0s' $(seq 247))"
check_line apdu_too_long 1 'at most 246 bytes'
on vicinity eas set
check_line eas_without_uid 1 'needs the tag'

finish
