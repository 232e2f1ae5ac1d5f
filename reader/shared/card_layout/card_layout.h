// SPDX-License-Identifier: MIT
// How a memory card keeps values and access rights in its 16-byte blocks:
// the 32-bit value block, the 16-bit short value of block 4 and the access
// bits of a sector trailer. Pure functions, shared by the library and by
// tagctl (which shows trailers in words).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tagport::layout {

using Block = std::array<std::uint8_t, 16>;

// ---- 32-bit value block --------------------------------------------------
// V (least significant byte first), ~V, V, then the block address A, ~A, A, ~A.

Block compose_value_block(std::uint32_t value, std::uint8_t address);

// The value when the block is consistent in the way the library checks it:
// bytes 0-3 equal bytes 8-11, byte 12 equals byte 14 and byte 13 byte 15.
// The complemented copies are not compared.
std::optional<std::uint32_t> value_of(std::span<const std::uint8_t, 16> block);

// Every copy in its place: V, ~V, V and A, ~A, A, ~A. Stricter than value_of,
// for a technician who wants to know whether the card itself would take it.
bool value_block_complete(std::span<const std::uint8_t, 16> block);

// ---- 16-bit short value (block 4) ------------------------------------------
// Slot 0 is bytes 0-3, slot 1 bytes 4-7: W low, W high, ~W low, ~W high.

struct ShortValue {
  int slot;  // 0 or 1
  std::uint16_t value;
};

// The valid slot, slot 0 first; empty when neither is valid.
std::optional<ShortValue> short_value_of(std::span<const std::uint8_t, 16> block);

// Slot 0 holding the value, bytes 4-15 0xFF (which leaves slot 1 invalid).
Block compose_short_value(std::uint16_t value);

// ---- sector trailer access bits ----------------------------------------------
// Each block n of a sector (0..2 data, 3 the trailer) has a condition 0..7:
// bit 2 = C1, bit 1 = C2, bit 0 = C3.

using AccessConditions = std::array<std::uint8_t, 4>;

// Trailer bytes 6..8. Bits above the third of each condition are ignored.
std::array<std::uint8_t, 3> encode_access(const AccessConditions& conditions);

// The conditions, or empty when the complemented bits do not match (a
// trailer the card would treat as locked).
std::optional<AccessConditions> decode_access(std::span<const std::uint8_t, 3> bytes);

// Key A, access bytes for the conditions, the user byte, key B.
Block compose_trailer(std::span<const std::uint8_t, 6> key_a, const AccessConditions& conditions,
                      std::uint8_t user_byte, std::span<const std::uint8_t, 6> key_b);

}  // namespace tagport::layout
