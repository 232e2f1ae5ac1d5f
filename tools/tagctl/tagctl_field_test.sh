#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tagctl's whole-card and field commands against reader simulators on
# pseudo-terminals: a dump of the demo card restored to a blank card dumps
# the same; a key file finds the keys of a card keyed sector by sector;
# every refusal leaves the card byte for byte as it was; --json carries the
# values the text shows; scan and watch see the cards in the field.
# Usage: tagctl_field_test.sh TAGSIM TAGCTL
source "$(dirname "${BASH_SOURCE[0]}")/tagctl_test_lib.sh"
tagctl_test_begin "$@"
start_reader demo --demo-card --tag srix4k --tag at080 --processor-cards --vicinity-tags 2
start_reader blank
start_reader keyed

member_key=1f8e2d7c6b5a
transport=ffffffffffff
printf '# the demo card\n%s\n\n%s   # member sector\n' "$transport" "$member_key" >"$run/demo.keys"

# json_value FILE EXPRESSION: a value of the JSON object in FILE, by a
# Python expression over `d`; fails the run when the file is not JSON.
json_value() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}
# hex_lines FILE: a binary dump as a text dump (a block a line, upper case).
hex_lines() {
  python3 -c 'import sys; b = open(sys.argv[1], "rb").read(); print("\n".join(b[i:i + 16].hex().upper() for i in range(0, len(b), 16)))' "$1"
}

# ---- dump and restore --------------------------------------------------------
on demo dump "$run/demo.bin" --keys "$run/demo.keys"
check_line dump_demo 0 '^card 3A5C719E \(MIFARE Classic 1K\): 16 of 16 sectors opened, every block read'
[[ $(stat -c %s "$run/demo.bin") == 1024 ]] && pass || fail dump_size "$(stat -c %s "$run/demo.bin")"
# The trailer of sector 1 holds the member key that opened it, the access
# bytes and key B as the card keeps them.
trailer=$(hex_lines "$run/demo.bin" | sed -n 8p)
[[ $trailer == 1F8E2D7C6B5AFF078069000000000000 ]] && pass || fail dump_trailer "$trailer"

on blank restore "$run/demo.bin" --key "$transport" --write-trailers
check_line restore_demo 0 '^3 blocks written and read back$'
on blank dump "$run/copy.bin" --keys "$run/demo.keys"
check_line dump_copy 0 'every block read'
# Block 0 is the card's own serial number, never written: everything after it is the same.
if cmp -s <(tail -c +17 "$run/demo.bin") <(tail -c +17 "$run/copy.bin"); then pass; else
  fail round_trip "$(cmp -l <(tail -c +17 "$run/demo.bin") <(tail -c +17 "$run/copy.bin") | head)"
fi
on blank restore "$run/demo.bin" --key "$transport" --write-trailers
check_line restore_again_writes_nothing 0 '^0 blocks written and read back$'

# The text and JSON dumps read back as the same card.
on demo dump "$run/demo.hex" --keys "$run/demo.keys" --format hex
on demo dump "$run/demo.json" --keys "$run/demo.keys" --format json
[[ $(hex_lines "$run/demo.bin") == "$(<"$run/demo.hex")" ]] && pass || fail hex_dump "$(head -3 "$run/demo.hex")"
[[ $(json_value "$run/demo.json" '"".join(d["blocks"])') == "$(tr -d '\n' <"$run/demo.hex")" ]] && pass ||
  fail json_dump "$(head -c 300 "$run/demo.json")"
on blank restore "$run/demo.json" --key "$transport" --dry-run
check_line restore_from_json 0 '^dry run: 0 blocks would be written$'

# ---- a card keyed sector by sector, and the key search -------------------------
# Sector s: key A A0A1A2A3A4 s, key B B0B1B2B3B4 s, key B not readable (7F0788).
# Block 0 first; sector 0 has two data blocks before its trailer, the others three.
{
  echo 01020304040804006263646566676869
  printf '%032d\n%032d\n' 0 0
  printf 'A0A1A2A3A4007F078869B0B1B2B3B400\n'
  for s in $(seq 1 15); do
    printf '%032d\n%032d\n%032d\n' 0 0 0
    printf 'A0A1A2A3A4%02X7F078869B0B1B2B3B4%02X\n' "$s" "$s"
  done
} >"$run/keyed.hex"
on keyed restore "$run/keyed.hex" --key "$transport" --write-trailers
check_line key_the_card 0 '^16 blocks written and read back$'
# The keys among others, in no particular order.
{
  echo "# keys found on site"
  for s in $(seq 15 -1 0); do printf 'b0b1b2b3b4%02x\n' "$s"; done
  echo "$transport"
  echo "$member_key"
  for s in $(seq 0 15); do printf 'A0A1A2A3A4%02X  # sector %d\n' "$s" "$s"; done
} >"$run/site.keys"
on keyed keys "$run/site.keys"
check_line keys_count 0 '^16 of 16 sectors opened$'
for s in 0 7 15; do
  check_line "keys_sector_$s" 0 "$(printf '^sector %2d: key A A0A1A2A3A4%02X  key B B0B1B2B3B4%02X$' "$s" "$s" "$s")"
done
on keyed keys "$run/site.keys" --json
[[ $(json_value <(echo "$out") '[s["key_b"] for s in d["sectors"]][9]') == B0B1B2B3B409 ]] && pass || fail keys_json "$out"
on keyed dump "$run/keyed.bin" --keys "$run/site.keys"
check_line dump_keyed 0 'every block read'
if [[ $(hex_lines "$run/keyed.bin" | sed 1d) == "$(sed 1d "$run/keyed.hex")" ]]; then pass; else
  fail dump_keyed_bytes "$(diff <(hex_lines "$run/keyed.bin") "$run/keyed.hex")"
fi

# ---- refusals: nothing sent, the card as it was ---------------------------------
on demo dump "$run/before.hex" --keys "$run/demo.keys" --format hex
printf '%s\n' "$(sed '8s/.*/1F8E2D7C6B5AFF078169000000000000/' "$run/before.hex")" >"$run/malformed.hex"
printf '%s\n' "$(sed '8s/.*/1F8E2D7C6B5A778F0869000000000000/' "$run/before.hex")" >"$run/locking.hex"
printf '%s\n' "$(sed '5s/.*/00000000000000000000000000000001/' "$run/before.hex")" >"$run/changed.hex"
key=(--key "$member_key")
while IFS='|' read -r name want words args; do
  [[ -n $name ]] || continue
  read -ra argv <<<"$args"
  on demo "${argv[@]}"
  if [[ $code == "$want" && $(<"$run/err") == *"$words"* ]]; then pass; else
    fail "refuse_$name" "exit $code (want $want), errors: $(<"$run/err") (want: $words)"
  fi
  on demo dump "$run/after.hex" --keys "$run/demo.keys" --format hex
  if cmp -s "$run/before.hex" "$run/after.hex"; then pass; else fail "refuse_${name}_unchanged" "$(diff "$run/before.hex" "$run/after.hex")"; fi
done <<EOF
block_0|1|block 0 holds the card's serial number|write 0 00112233445566778899aabbccddeeff ${key[*]}
trailer|1|write it with trailer-write|write 7 1F8E2D7C6B5AFF078069000000000000 ${key[*]}
data_block|1|Add --yes to write over it|write 4 00112233445566778899aabbccddeeff ${key[*]}
value_over_password|1|block 5 holds 38383132|value-init 1 100 ${key[*]}
locking_trailer|1|would lock sector 1 for good|trailer-write 1 ${key[*]} --new-key-a $member_key --new-key-b 000000000000 --access 0,0,0,7
malformed_access_bytes|1|are not well formed|trailer-write 1 ${key[*]} --new-key-a $member_key --new-key-b 000000000000 --access-bytes FF0781
restore_malformed|1|not well formed|restore $run/malformed.hex --keys $run/demo.keys --write-trailers --yes
restore_locking|1|would lock the sector for good|restore $run/locking.hex --keys $run/demo.keys --write-trailers
restore_over_data|1|data that the restore would write over|restore $run/changed.hex --keys $run/demo.keys
restore_dry_run|0||restore $run/changed.hex --keys $run/demo.keys --yes --dry-run
EOF

# ---- --json carries what the text says ------------------------------------------
on demo read 4 "${key[@]}"
text=$out
on demo read 4 "${key[@]}" --json
[[ $(json_value <(echo "$out") 'd["data"]') == "$text" ]] && pass || fail read_json "$out / $text"
on demo trailer-show 1 "${key[@]}" --json
[[ $(json_value <(echo "$out") 'd["access_bytes"] + d["user_byte"]') == FF078069 ]] && pass || fail trailer_json "$out"
on demo scan
text=$out
check_line scan_member_card 0 '^type A     3A5C719E  ATQA 0004, SAK 08, MIFARE Classic 1K$'
check_line scan_vicinity 0 '^ISO 15693  E00450029E715C3A  DSFID 22, AFI 07, 32 blocks of 4 bytes, IC reference 02$'
check_line scan_srix4k 0 '^SRIX4K     01234567891A02D0  chip id 5A$'
check_line scan_type_b 0 '^type B     5B6C7D8E  ATQB '
check_line scan_at080 0 '^AT080      80080001$'
on demo scan --json
json_ids=$(json_value <(echo "$out") '" ".join(c["family"] + "/" + (c["uid"] or c["ats"]) for c in d["cards"])')
text_ids=$(awk '{ if ($1 == "type" || $1 == "ISO") print $1 " " $2 "/" ($3 == "ATS" ? $4 : $3); else print $1 "/" $2 }' <<<"$text" | paste -sd' ')
[[ $json_ids == "$text_ids" ]] && pass || fail scan_json "$json_ids / $text_ids"
on demo access-bits FF078069 --json
[[ $(json_value <(echo "$out") 'd["conditions"]') == "[0, 0, 0, 1]" ]] && pass || fail access_bits_json "$out"

# ---- watch -------------------------------------------------------------------------
out=$(TAGPORT_COM1="$run/demo" timeout 10 "$tagctl" watch --once --interval 50 2>"$run/err")
code=$?
check_line watch_once 0 '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]{12}  arrived  type A     3A5C719E  ATQA 0004'

finish
