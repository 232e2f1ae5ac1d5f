// SPDX-License-Identifier: MIT
// DES (FIPS 46) on one 8-byte block. Bits are numbered from the most
// significant bit of each byte, as the standard numbers them.
//
// Speed: the round function uses eight tables that combine each S-box with
// the P permutation (the E expansion falls out of two rotations), the
// initial and final permutations are five exchanges of bit groups between
// the halves, and the key schedule is computed once per key, not per block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagport::des {

enum class Direction { Encrypt, Decrypt };

// The sixteen round keys in the order the rounds use them (reversed for
// decryption), each as two words whose bytes hold the 6-bit key pieces in
// the places the round function needs them.
struct KeySchedule {
  std::array<std::uint32_t, 32> words{};
};

// The eight parity bits of the key are ignored.
KeySchedule key_schedule(std::span<const std::uint8_t, 8> key, Direction direction);

// `in` and `out` may be the same 8 bytes.
void crypt_block(const KeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out);

// `count` blocks one after another (ECB); `in` and `out` may be the same.
void crypt_blocks(const KeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out, std::size_t count);

}  // namespace tagport::des
