// SPDX-License-Identifier: MIT
#include "card_layout.h"

#include <algorithm>

namespace tagport::layout {

namespace {

// Assembles four bytes least significant first, so 78 56 34 12 gives 0x12345678; the span must
// hold at least four bytes.
std::uint32_t little_endian_u32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void put_little_endian_u32(std::uint32_t value, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint8_t complement(std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); }

// A slot is valid when bytes 2 and 3 are the bitwise complements of bytes 0 and 1, so 34 12 CB ED
// is valid and holds 0x1234.
bool slot_valid(std::span<const std::uint8_t> slot) {
  return slot[2] == complement(slot[0]) && slot[3] == complement(slot[1]);
}

}  // namespace

// Value 1 at address 5 gives 01 00 00 00, FE FF FF FF, 01 00 00 00, 05 FA 05 FA.
Block compose_value_block(std::uint32_t value, std::uint8_t address) {
  Block block{};
  put_little_endian_u32(value, std::span(block).subspan(0, 4));
  put_little_endian_u32(~value, std::span(block).subspan(4, 4));
  put_little_endian_u32(value, std::span(block).subspan(8, 4));
  block[12] = address;
  block[13] = complement(address);
  block[14] = address;
  block[15] = complement(address);
  return block;
}

std::optional<std::uint32_t> value_of(std::span<const std::uint8_t, 16> block) {
  // Only the plain copies are compared, so a block whose bytes 4-7 or byte 13 are damaged still
  // yields its value here.
  if (!std::equal(block.begin(), block.begin() + 4, block.begin() + 8) || block[12] != block[14] ||
      block[13] != block[15]) {
    return std::nullopt;
  }
  return little_endian_u32(block.first(4));
}

bool value_block_complete(std::span<const std::uint8_t, 16> block) {
  const auto value = value_of(block);
  // value_of has already shown byte 13 equals byte 15, so checking byte 13 against the complement
  // of byte 12 covers both complemented address copies.
  return value && little_endian_u32(block.subspan(4, 4)) == ~*value && block[13] == complement(block[12]);
}

std::optional<ShortValue> short_value_of(std::span<const std::uint8_t, 16> block) {
  // Slot 0 is tried first, so when both slots are valid, slot 0 is returned even if slot 1 holds
  // another value.
  for (int slot = 0; slot < 2; ++slot) {
    const auto bytes = block.subspan(static_cast<std::size_t>(4 * slot), 4);
    if (slot_valid(bytes)) return ShortValue{slot, static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8)};
  }
  return std::nullopt;
}

Block compose_short_value(std::uint16_t value) {
  Block block;
  // Slot 1 becomes FF FF FF FF; the complement of 0xFF is 0x00, so slot 1 fails slot_valid.
  block.fill(0xFF);
  const auto low = static_cast<std::uint8_t>(value);
  const auto high = static_cast<std::uint8_t>(value >> 8);
  block[0] = low;
  block[1] = high;
  block[2] = complement(low);
  block[3] = complement(high);
  return block;
}

// Byte 6: ~C2 (bits 4-7), ~C1 (bits 0-3); byte 7: C1, ~C3; byte 8: C3, C2;
// bit n of each nibble belongs to block n.
std::array<std::uint8_t, 3> encode_access(const AccessConditions& conditions) {
  // Each of c1, c2 and c3 gathers one bit per block, block n in bit n. Conditions {0, 0, 0, 1}
  // give c3 = 0b1000 and c1 = c2 = 0, which encode to FF 07 80.
  unsigned c1 = 0;
  unsigned c2 = 0;
  unsigned c3 = 0;
  for (unsigned block = 0; block < 4; ++block) {
    c1 |= ((conditions[block] >> 2) & 1u) << block;
    c2 |= ((conditions[block] >> 1) & 1u) << block;
    c3 |= (conditions[block] & 1u) << block;
  }
  return {static_cast<std::uint8_t>((~c2 & 0xFu) << 4 | (~c1 & 0xFu)),
          static_cast<std::uint8_t>(c1 << 4 | (~c3 & 0xFu)), static_cast<std::uint8_t>(c3 << 4 | c2)};
}

std::optional<AccessConditions> decode_access(std::span<const std::uint8_t, 3> bytes) {
  // Every condition bit is stored twice, once inverted, so each plain nibble XOR its complement
  // nibble must be 0xF; a mismatch in any of the three pairs rejects the bytes.
  const unsigned c1 = bytes[1] >> 4u;
  const unsigned c2 = bytes[2] & 0xFu;
  const unsigned c3 = bytes[2] >> 4u;
  if ((c1 ^ (bytes[0] & 0xFu)) != 0xF || (c2 ^ (bytes[0] >> 4u)) != 0xF || (c3 ^ (bytes[1] & 0xFu)) != 0xF) {
    return std::nullopt;
  }
  AccessConditions conditions{};
  for (unsigned block = 0; block < 4; ++block) {
    conditions[block] =
        static_cast<std::uint8_t>(((c1 >> block) & 1u) << 2 | ((c2 >> block) & 1u) << 1 | ((c3 >> block) & 1u));
  }
  return conditions;
}

Block compose_trailer(std::span<const std::uint8_t, 6> key_a, const AccessConditions& conditions,
                      std::uint8_t user_byte, std::span<const std::uint8_t, 6> key_b) {
  // Bytes 0-5 take key A, 6-8 the access bits, 9 the user byte and 10-15 key B, so every byte of
  // the block is written.
  Block trailer{};
  std::copy(key_a.begin(), key_a.end(), trailer.begin());
  const auto access = encode_access(conditions);
  std::copy(access.begin(), access.end(), trailer.begin() + 6);
  trailer[9] = user_byte;
  std::copy(key_b.begin(), key_b.end(), trailer.begin() + 10);
  return trailer;
}

}  // namespace tagport::layout
