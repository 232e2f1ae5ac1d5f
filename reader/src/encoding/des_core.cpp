// SPDX-License-Identifier: MIT
#include "encoding/des_core.h"

#include <bit>

namespace tagport::des {

namespace {

// The tables of FIPS 46, bit positions counted from 1 at the most significant bit.
// clang-format off
constexpr std::array<std::uint8_t, 32> kP = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                             2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::array<std::uint8_t, 56> kPc1 = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                               10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                               63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                               14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<std::uint8_t, 48> kPc2 = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                               23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                               41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                               44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::array<std::uint8_t, 16> kShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Row r, column c of S-box i at kSBoxes[i][16 * r + c].
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9, 7,  2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5, 10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2, 3,  12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0, 12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5, 6,  11, 0,  14, 9,  2,  7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8, 2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9, 0,  3,  5,  6,  11},
};
// clang-format on

// S-box i followed by P, indexed by the six input bits of the box as they
// stand (b5 b4 b3 b2 b1 b0: row b5 b0, column b4..b1).
constexpr std::array<std::array<std::uint32_t, 64>, 8> sp_tables() {
  std::array<std::array<std::uint32_t, 64>, 8> tables{};
  for (unsigned box = 0; box < 8; ++box) {
    for (unsigned input = 0; input < 64; ++input) {
      const unsigned row = ((input >> 4) & 2u) | (input & 1u);
      const unsigned column = (input >> 1) & 0xFu;
      const std::uint32_t before_p = std::uint32_t{kSBoxes[box][16 * row + column]} << (28 - 4 * box);
      std::uint32_t after_p = 0;
      for (unsigned position = 0; position < 32; ++position) {
        const unsigned source = kP[position] - 1u;
        if (((before_p >> (31 - source)) & 1u) != 0) after_p |= std::uint32_t{1} << (31 - position);
      }
      tables[box][input] = after_p;
    }
  }
  return tables;
}

constexpr std::array<std::array<std::uint32_t, 64>, 8> kSp = sp_tables();

// Exchanges the bits of `a` selected by mask << shift with the bits of `b`
// selected by mask. Five such exchanges make up the initial permutation;
// the same five in reverse order undo it (the final permutation).
void swap_bits(std::uint32_t& a, std::uint32_t& b, unsigned shift, std::uint32_t mask) {
  const std::uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

void initial_permutation(std::uint32_t& left, std::uint32_t& right) {
  swap_bits(left, right, 4, 0x0F0F0F0F);
  swap_bits(left, right, 16, 0x0000FFFF);
  swap_bits(right, left, 2, 0x33333333);
  swap_bits(right, left, 8, 0x00FF00FF);
  swap_bits(left, right, 1, 0x55555555);
}

void final_permutation(std::uint32_t& left, std::uint32_t& right) {
  swap_bits(left, right, 1, 0x55555555);
  swap_bits(right, left, 8, 0x00FF00FF);
  swap_bits(right, left, 2, 0x33333333);
  swap_bits(left, right, 16, 0x0000FFFF);
  swap_bits(left, right, 4, 0x0F0F0F0F);
}

// The expansion E gives S-box i the bits 4i-1 .. 4i+4 of R (counted from 0
// at the most significant bit, wrapping round). R rotated left by 5 holds
// the inputs of boxes 1, 7, 5 and 3 in the low six bits of its bytes 0..3
// (least significant first); rotated left by 1, those of boxes 8, 6, 4, 2.
std::uint32_t round_function(std::uint32_t right, std::uint32_t key_odd, std::uint32_t key_even) {
  const std::uint32_t odd = std::rotl(right, 5) ^ key_odd;
  const std::uint32_t even = std::rotl(right, 1) ^ key_even;
  return kSp[0][odd & 0x3F] ^ kSp[6][(odd >> 8) & 0x3F] ^ kSp[4][(odd >> 16) & 0x3F] ^ kSp[2][(odd >> 24) & 0x3F] ^
         kSp[7][even & 0x3F] ^ kSp[5][(even >> 8) & 0x3F] ^ kSp[3][(even >> 16) & 0x3F] ^ kSp[1][(even >> 24) & 0x3F];
}

std::uint32_t rotate_28(std::uint32_t half, unsigned count) {
  return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFFu;
}

std::uint32_t load_big_endian(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void store_big_endian(std::uint32_t word, std::uint8_t* bytes) {
  bytes[0] = static_cast<std::uint8_t>(word >> 24);
  bytes[1] = static_cast<std::uint8_t>(word >> 16);
  bytes[2] = static_cast<std::uint8_t>(word >> 8);
  bytes[3] = static_cast<std::uint8_t>(word);
}

}  // namespace

KeySchedule key_schedule(std::span<const std::uint8_t, 8> key, Direction direction) {
  std::uint64_t key_bits = 0;
  for (const std::uint8_t byte : key) key_bits = key_bits << 8 | byte;
  std::uint64_t selected = 0;  // 56 bits, PC-1 order
  for (const std::uint8_t source : kPc1) selected = selected << 1 | ((key_bits >> (64 - source)) & 1u);
  auto c = static_cast<std::uint32_t>(selected >> 28);
  auto d = static_cast<std::uint32_t>(selected & 0x0FFFFFFFu);

  KeySchedule schedule;
  for (unsigned round = 0; round < 16; ++round) {
    c = rotate_28(c, kShifts[round]);
    d = rotate_28(d, kShifts[round]);
    const std::uint64_t halves = std::uint64_t{c} << 28 | d;
    std::uint64_t round_key = 0;  // 48 bits, PC-2 order
    for (const std::uint8_t source : kPc2) round_key = round_key << 1 | ((halves >> (56 - source)) & 1u);
    std::array<std::uint32_t, 8> pieces{};  // box 1 first
    for (unsigned box = 0; box < 8; ++box) {
      pieces[box] = static_cast<std::uint32_t>((round_key >> (42 - 6 * box)) & 0x3F);
    }
    const unsigned slot = direction == Direction::Encrypt ? round : 15 - round;
    schedule.words[2 * slot] = pieces[0] | pieces[6] << 8 | pieces[4] << 16 | pieces[2] << 24;
    schedule.words[2 * slot + 1] = pieces[7] | pieces[5] << 8 | pieces[3] << 16 | pieces[1] << 24;
  }
  return schedule;
}

void crypt_block(const KeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t left = load_big_endian(in);
  std::uint32_t right = load_big_endian(in + 4);
  initial_permutation(left, right);
  const std::uint32_t* key = schedule.words.data();
  for (unsigned pair = 0; pair < 8; ++pair, key += 4) {
    left ^= round_function(right, key[0], key[1]);
    right ^= round_function(left, key[2], key[3]);
  }
  // The halves swap once more before the final permutation.
  final_permutation(right, left);
  store_big_endian(right, out);
  store_big_endian(left, out + 4);
}

// Two blocks side by side: each round of one block waits on its table
// loads, and the other block's round fills that time.
void crypt_blocks(const KeySchedule& schedule, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (; count >= 2; count -= 2, in += 16, out += 16) {
    std::uint32_t left_a = load_big_endian(in);
    std::uint32_t right_a = load_big_endian(in + 4);
    std::uint32_t left_b = load_big_endian(in + 8);
    std::uint32_t right_b = load_big_endian(in + 12);
    initial_permutation(left_a, right_a);
    initial_permutation(left_b, right_b);
    const std::uint32_t* key = schedule.words.data();
    for (unsigned pair = 0; pair < 8; ++pair, key += 4) {
      left_a ^= round_function(right_a, key[0], key[1]);
      left_b ^= round_function(right_b, key[0], key[1]);
      right_a ^= round_function(left_a, key[2], key[3]);
      right_b ^= round_function(left_b, key[2], key[3]);
    }
    final_permutation(right_a, left_a);
    final_permutation(right_b, left_b);
    store_big_endian(right_a, out);
    store_big_endian(left_a, out + 4);
    store_big_endian(right_b, out + 8);
    store_big_endian(left_b, out + 12);
  }
  if (count == 1) crypt_block(schedule, in, out);
}

}  // namespace tagport::des
