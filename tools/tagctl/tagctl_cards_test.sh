#!/usr/bin/env bash
# tagctl's processor-card and vicinity commands against the reader
# simulator on a pseudo-terminal: APDUs with their status words, the tags in
# the field, block writes read back, EAS, and the command-line refusals.
# Usage: tagctl_cards_test.sh TAGSIM TAGCTL
set -uo pipefail
tagsim=$1
tagctl=$2
run=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$run"' EXIT

# start_reader NAME ARGS...: a simulator with a link at $run/NAME, once its
# ready line is out.
start_reader() {
  local name=$1
  shift
  mkfifo "$run/$name.ready"
  "$tagsim" "$@" --link "$run/$name" >"$run/$name.ready" &
  pids+=($!)
  local ready
  read -r ready <"$run/$name.ready" || { echo "tagsim $name did not start"; exit 1; }
  [[ $ready == "tagsim: serial reader on "* ]] || { echo "unexpected: $ready"; exit 1; }
}

start_reader vicinity --no-card --processor-cards --vicinity-tags 2
start_reader arm --no-card --processor-cards --variant arm-sam-slots

passed=0
failed=0
# check NAME EXPECTED-EXIT PATTERN: the last command's exit code, and a
# line of its standard output and error matching the extended regex.
check() {
  if [[ $code == "$2" ]] && grep -Eq -- "$3" "$run/out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: exit %s (want %s), no line matching %s in:\n%s\n' "$1" "$code" "$2" "$3" "$(cat "$run/out")"
  fi
}
on() {  # on READER ARGS...: tagctl against that reader, output to $run/out
  local reader=$1
  shift
  TAGPORT_COM1="$run/$reader" "$tagctl" "$@" >"$run/out" 2>&1
  code=$?
}

select_app=00A4040008F054414753494D01
tag0=E004500187654321
tag1=E00450029E715C3A

on vicinity apdu a "$select_app" 00A4000C020001 00B0000004
check type_a_select 0 '^status word: 9000 \(done\)$'
check type_a_read 0 '^< 54 59 50 45$'
on vicinity apdu a 00A4040008F054414753494D02
check type_a_unknown_application 3 '^status word: 6A82 \(file or application not found\)$'
on vicinity apdu b "$select_app" 00D6820001FF
check type_b_read_only_file 3 '^status word: 6982 \(security status not satisfied\)$'
on vicinity apdu contact 0084000008
check contact_challenge 0 '^< ([0-9A-F]{2} ){7}[0-9A-F]{2}$'
on vicinity apdu sam 0084000005
check sam_wrong_length 3 '6700 \(wrong length\)'
on vicinity apdu slot1 0084000004
check slot_on_a_reader_without_slots 3 'is --slots rf this reader'
on arm apdu slot2 --slots arm 0084000004
check arm_slot 0 '^answer to reset: 3B 68 00 00 54 41 47 53 41 4D 2D 32$'

on vicinity tags
check tags_count 0 '^2 tags in the field$'
check tags_first "0" "^$tag0  DSFID 11, AFI 00, 28 blocks of 4 bytes, IC reference 01$"
check tags_second "0" "^$tag1  DSFID 22, AFI 07, 32 blocks of 4 bytes, IC reference 02$"
on vicinity tags --afi 0x07
check tags_by_afi 0 '^1 tag in the field$'

on vicinity tag-write "$tag1" 4 "41424344 45464748"
check tag_write 0 '^2 blocks written from block 4 and read back$'
on vicinity tag-read "$tag1" 4 2
check tag_read 0 '^block   5: 45 46 47 48  EFGH$'
on vicinity tag-read "$tag0" 0
check tag_read_locked 0 '^block   0: 42 4F 4F 4B  BOOK  locked$'
on vicinity tag-write "$tag0" 0 00000000
check tag_write_locked 3 'the block is locked and cannot be changed \(ISO 15693 error 12\)'
on vicinity tag-read "$tag0" 27 2
check tag_read_past_the_end 3 'the block is not available \(ISO 15693 error 10\)'

on vicinity eas test
check eas_test_any 0 '^EAS alarm: the tags in the field have EAS set'
on vicinity eas clear "$tag1"
check eas_clear 0 "^EAS cleared on $tag1$"
on vicinity eas test
check eas_test_none 0 '^no EAS alarm'
on vicinity eas set "$tag0"
check eas_set 0 "^EAS set on $tag0$"
on vicinity eas test "$tag0"
check eas_test_tag 0 "^EAS alarm: $tag0 has EAS set"

on vicinity tag-read E0045001876543 0
check bad_uid 1 'a UID is 16 hexadecimal digits'
on vicinity apdu x 00
check unknown_card 1 'unknown card x'
on vicinity apdu a "$(printf '00%.0s' $(seq 247))"
check apdu_too_long 1 'at most 246 bytes'
on vicinity eas set
check eas_without_uid 1 'needs the tag'

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
