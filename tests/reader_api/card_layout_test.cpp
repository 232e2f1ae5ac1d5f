// SPDX-License-Identifier: MIT
// The card's value block, short value and trailer access bits, as tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "card_layout.h"

namespace {

using tagport::layout::Block;

// Copies the listed bytes to the front of a zeroed 16-byte block. Positions not listed stay 0,
// which the short-value rows rely on.
Block block_of(std::initializer_list<std::uint8_t> bytes) {
  Block block{};
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

// The layout is the value in little-endian order, its complement, the value again, then address,
// ~address, address, ~address. For example, 0xFFFFFFFE gives FE FF FF FF, then 01 00 00 00, and
// address 5 gives 05 FA 05 FA.
TEST(ValueBlock, ComposesValueComplementValueAndAddress) {
  EXPECT_EQ(tagport::layout::compose_value_block(0xFFFFFFFE, 0x05),
            block_of({0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x05, 0xFA, 0x05, 0xFA}));
  EXPECT_EQ(tagport::layout::compose_value_block(0x12345678, 0xFF),
            block_of({0x78, 0x56, 0x34, 0x12, 0x87, 0xA9, 0xCB, 0xED, 0x78, 0x56, 0x34, 0x12, 0xFF, 0x00, 0xFF, 0x00}));
}

struct ValueCase {
  std::string name;
  Block block;
  // std::nullopt where value_of refuses the block.
  std::optional<std::uint32_t> value;  // what the library's check reads
  bool complete;                       // every copy in place
};

void PrintTo(const ValueCase& row, std::ostream* out) { *out << row.name; }

// Value 1000 (0x3E8, so bytes 0-3 are E8 03 00 00) at address 9. Each row below alters this block
// by one or two bytes.
const Block kGood = tagport::layout::compose_value_block(1000, 9);

// The block is taken by value, so kGood itself is never altered.
Block changed(Block block, std::size_t at, std::uint8_t value) {
  block[at] = value;
  return block;
}

// clang-format off
const ValueCase kValueCases[] = {
    {"Composed", kGood, 1000, true},
    // Bytes 4-7 are not compared: the value reads all the same.
    {"ComplementWrong", changed(kGood, 5, 0x00), 1000, false},
    {"ThirdCopyDiffers", changed(kGood, 8, 0xE9), std::nullopt, false},
    {"FirstCopyDiffers", changed(kGood, 3, 0x01), std::nullopt, false},
    {"AddressBytesDisagree", changed(kGood, 14, 8), std::nullopt, false},
    {"AddressComplementsDisagree", changed(kGood, 15, 0), std::nullopt, false},
    // Bytes 13 and 15 agree with each other but are not ~A: still readable.
    {"AddressComplementWrongTwice", changed(changed(kGood, 13, 0), 15, 0), 1000, false},
    {"AllZero", Block{}, 0, false},
};
// clang-format on

class ValueBlockCheck : public ::testing::TestWithParam<ValueCase> {};

// The rows show that value_of compares the first and third copies and the address bytes in pairs
// (12 with 14, 13 with 15). It ignores bytes 4-7 and whether byte 13 is the complement of byte 12.
// value_block_complete needs every copy right, so the all-zero block reads 0 yet is incomplete.
TEST_P(ValueBlockCheck, ReadsWhatTheLibraryAccepts) {
  const ValueCase& row = GetParam();
  EXPECT_EQ(tagport::layout::value_of(row.block), row.value);
  EXPECT_EQ(tagport::layout::value_block_complete(row.block), row.complete);
}

INSTANTIATE_TEST_SUITE_P(Layout, ValueBlockCheck, ::testing::ValuesIn(kValueCases),
                         [](const auto& row_info) { return row_info.param.name; });

struct ShortCase {
  std::string name;
  Block block;
  // std::nullopt when neither slot holds a valid value; value is then not compared.
  std::optional<int> slot;
  std::uint16_t value;
};

void PrintTo(const ShortCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const ShortCase kShortCases[] = {
    {"Composed", tagport::layout::compose_short_value(0x1234), 0, 0x1234},
    {"OnlySlotOne", block_of({0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xCB, 0xED}), 1, 0x1234},
    {"BothValidSlotZeroWins", block_of({0x01, 0x00, 0xFE, 0xFF, 0x02, 0x00, 0xFD, 0xFF}), 0, 1},
    {"SlotZeroHighComplementWrong", block_of({0x01, 0x00, 0xFE, 0xFE, 0x02, 0x00, 0xFD, 0xFF}), 1, 2},
    {"NeitherValid", block_of({0x01, 0x00, 0xFE, 0xFE, 0x02, 0x00, 0xFD, 0x00}), std::nullopt, 0},
    {"ZeroValue", block_of({0x00, 0x00, 0xFF, 0xFF}), 0, 0},
    {"AllZero", Block{}, std::nullopt, 0},
};
// clang-format on

class ShortValue : public ::testing::TestWithParam<ShortCase> {};

// Each slot is a 16-bit little-endian value and its complement: slot 0 in bytes 0-3, slot 1 in
// bytes 4-7, with slot 0 chosen when both are valid. In OnlySlotOne, FF FF FF FF fails because
// 0xFFFF is not ~0xFFFF, while 34 12 CB ED holds 0x1234 and 0xEDCB.
TEST_P(ShortValue, PicksTheValidSlot) {
  const ShortCase& row = GetParam();
  const auto found = tagport::layout::short_value_of(row.block);
  // ASSERT stops the row before the found value is dereferenced when no slot was found.
  ASSERT_EQ(found.has_value(), row.slot.has_value());
  if (!found) return;
  EXPECT_EQ(found->slot, *row.slot);
  EXPECT_EQ(found->value, row.value);
}

INSTANTIATE_TEST_SUITE_P(Layout, ShortValue, ::testing::ValuesIn(kShortCases),
                         [](const auto& row_info) { return row_info.param.name; });

// 0x00FF is stored as FF 00 with complement 0xFF00 as 00 FF, and slot 1 and the rest of the block
// are 0xFF.
TEST(ShortValueLayout, SlotZeroThenTwelveBytesFF) {
  EXPECT_EQ(tagport::layout::compose_short_value(0x00FF),
            block_of({0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Four conditions in the order compose_trailer takes them, encoded as the three access bytes of
// the trailer.
struct AccessCase {
  tagport::layout::AccessConditions conditions;
  std::array<std::uint8_t, 3> bytes;
};

class AccessBits : public ::testing::TestWithParam<AccessCase> {};

// Each row checks both directions, so encode_access and decode_access must be exact inverses on
// these values.
TEST_P(AccessBits, EncodeAndDecode) {
  const AccessCase& row = GetParam();
  EXPECT_EQ(tagport::layout::encode_access(row.conditions), row.bytes);
  EXPECT_EQ(tagport::layout::decode_access(row.bytes), row.conditions);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Layout, AccessBits,
                         ::testing::Values(AccessCase{{0, 0, 0, 1}, {0xFF, 0x07, 0x80}},  // transport setting
                                           AccessCase{{0, 0, 0, 0}, {0xFF, 0x0F, 0x00}},
                                           AccessCase{{7, 7, 7, 7}, {0x00, 0xF0, 0xFF}},
                                           AccessCase{{6, 6, 1, 3}, {0x4C, 0x33, 0xCB}},
                                           AccessCase{{4, 2, 1, 0}, {0xDE, 0x1B, 0x42}}));
// clang-format on

TEST(AccessBits, EveryCombinationRoundTrips) {
  // 4096 is 8 to the fourth power, every mix of four three-bit conditions. Bits 0-2 of combination
  // go to the first condition, bits 3-5 to the second, and so on.
  for (unsigned combination = 0; combination < 4096; ++combination) {
    const tagport::layout::AccessConditions conditions = {
        static_cast<std::uint8_t>(combination & 7), static_cast<std::uint8_t>((combination >> 3) & 7),
        static_cast<std::uint8_t>((combination >> 6) & 7), static_cast<std::uint8_t>((combination >> 9) & 7)};
    EXPECT_EQ(tagport::layout::decode_access(tagport::layout::encode_access(conditions)), conditions) << combination;
  }
}

TEST(AccessBits, HigherConditionBitsAreIgnored) {
  // Only each condition's low three bits count: 8 encodes as 0 and 9 as 1.
  EXPECT_EQ(tagport::layout::encode_access({8, 8, 8, 9}), tagport::layout::encode_access({0, 0, 0, 1}));
}

TEST(AccessBits, MismatchedComplementsDoNotDecode) {
  // A single flipped bit in any one byte, or all-zero bytes, breaks the pairing of bits with their
  // inverses, so decode_access gives std::nullopt.
  const std::array<std::array<std::uint8_t, 3>, 4> broken = {
      {{0xFF, 0x07, 0x81}, {0xFE, 0x07, 0x80}, {0xFF, 0x17, 0x80}, {0x00, 0x00, 0x00}}};
  for (const auto& bytes : broken) EXPECT_FALSE(tagport::layout::decode_access(bytes).has_value());
}

// Key A takes bytes 0-5, the access bytes 6-8, the user byte 9 and key B bytes 10-15.
TEST(Trailer, KeysAccessBytesAndUserByte) {
  const std::array<std::uint8_t, 6> key_a = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  const std::array<std::uint8_t, 6> key_b = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
  EXPECT_EQ(tagport::layout::compose_trailer(key_a, {0, 0, 0, 1}, 0x69, key_b),
            block_of({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0x07, 0x80, 0x69, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}));
}

}  // namespace
