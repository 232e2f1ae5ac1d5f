// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"
#include "tagport.h"

namespace {

// One row of the hex_a table: the input bytes and the exact text expected before the 0 byte; name
// is only the case label.
struct HexToTextCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string text;
};
TAGPORT_PRINT_ROW_AS_NAME(HexToTextCase)

class HexA : public ::testing::TestWithParam<HexToTextCase> {};

TEST_P(HexA, WritesUpperCasePairsAndAZeroByte) {
  const HexToTextCase& row = GetParam();
  // Two more than the text: one for the 0 byte hex_a writes and one '#' that must survive. For
  // "00AB10FF" the buffer holds 10 chars, so out[8] must be '\0' and out[9] still '#'.
  std::vector<char> out(row.text.size() + 2, '#');
  std::vector<std::uint8_t> bytes = row.bytes;
  // The "none" row has an empty vector, whose data() may be null, and hex_a refuses a null source
  // with TAGPORT_E_ARGUMENT, as NullPointersAreRefused checks.
  bytes.reserve(1);  // a real pointer also for no bytes
  // The count is passed as a uint8_t, so one call covers at most 255 bytes; the table rows hold at
  // most 6.
  ASSERT_EQ(hex_a(bytes.data(), out.data(), static_cast<std::uint8_t>(bytes.size())), TAGPORT_OK);
  // Each byte becomes two upper-case digits, high nibble first: 0x09 gives "09" and 0xA0 gives
  // "A0".
  EXPECT_EQ(std::string(out.data(), row.text.size()), row.text);
  EXPECT_EQ(out[row.text.size()], '\0');
  EXPECT_EQ(out[row.text.size() + 1], '#') << "wrote past the 0 byte";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, HexA,
                         ::testing::Values(HexToTextCase{"none", {}, ""}, HexToTextCase{"zero", {0x00}, "00"},
                                           HexToTextCase{"letters_upper", {0x00, 0xAB, 0x10, 0xFF}, "00AB10FF"},
                                           HexToTextCase{"key", {0x1F, 0x8E, 0x2D, 0x7C, 0x6B, 0x5A}, "1F8E2D7C6B5A"},
                                           HexToTextCase{"nibbles", {0x09, 0xA0, 0xC3}, "09A0C3"}),
                         tagport_test::case_name<HexToTextCase>);
// clang-format on

struct TextToHexCase {
  const char* name;
  std::string text;
  // How many characters a_hex may take; the rows set it below, equal to or above the text's
  // length.
  std::uint8_t count;
  // 0 on success, and -1 when a bad character or the text's 0 byte comes before count is used up.
  std::int16_t status;
  // What the destination holds afterwards (it starts as 0xEE bytes).
  std::vector<std::uint8_t> bytes;
};
TAGPORT_PRINT_ROW_AS_NAME(TextToHexCase)

class AHex : public ::testing::TestWithParam<TextToHexCase> {};

TEST_P(AHex, ConvertsPairsAndStopsAtTheFirstBadCharacter) {
  const TextToHexCase& row = GetParam();
  // Filled with 0xEE so untouched bytes stay visible. Each expected row ends in one 0xEE past the
  // last byte a_hex may write; "mixed", for example, expects AB CD 00 and then EE.
  std::vector<std::uint8_t> out(row.bytes.size(), 0xEE);
  // Exactly the text's characters and its 0 byte, so that ASan sees any read
  // past them.
  std::vector<char> text(row.text.begin(), row.text.end());
  text.push_back('\0');
  EXPECT_EQ(a_hex(text.data(), out.data(), row.count), row.status);
  // Comparing the whole vector checks three things: the converted pairs, the 0 byte that is
  // written only on success, and that no byte after them changed.
  EXPECT_EQ(out, row.bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, AHex,
    ::testing::Values(
        TextToHexCase{"upper", "1F8E2D7C6B5A", 12, 0, {0x1F, 0x8E, 0x2D, 0x7C, 0x6B, 0x5A, 0x00, 0xEE}},
        TextToHexCase{"lower", "1f8e2d7c6b5a", 12, 0, {0x1F, 0x8E, 0x2D, 0x7C, 0x6B, 0x5A, 0x00, 0xEE}},
        TextToHexCase{"mixed", "aBcD", 4, 0, {0xAB, 0xCD, 0x00, 0xEE}},
        TextToHexCase{"digits", "0910", 4, 0, {0x09, 0x10, 0x00, 0xEE}},
        TextToHexCase{"zero_count", "", 0, 0, {0x00, 0xEE}},
        TextToHexCase{"count_shorter_than_text", "ABCDEF", 2, 0, {0xAB, 0x00, 0xEE}},
        // An odd count converts count / 2 pairs and ignores the last character.
        TextToHexCase{"odd_count", "ABC", 3, 0, {0xAB, 0x00, 0xEE}},
        TextToHexCase{"odd_count_bad_last_character", "ABx", 3, 0, {0xAB, 0x00, 0xEE}},
        TextToHexCase{"odd_count_one", "A", 1, 0, {0x00, 0xEE}},
        // A bad character: the pairs before it stay written, no 0 byte.
        TextToHexCase{"G_in_second_pair", "12G4", 4, -1, {0x12, 0xEE, 0xEE}},
        TextToHexCase{"bad_low_nibble", "1234567x", 8, -1, {0x12, 0x34, 0x56, 0xEE, 0xEE}},
        TextToHexCase{"bad_first_character", "g0", 2, -1, {0xEE, 0xEE}},
        TextToHexCase{"space", "12 4", 4, -1, {0x12, 0xEE, 0xEE}},
        TextToHexCase{"letter_after_F", "AG", 2, -1, {0xEE, 0xEE}},
        TextToHexCase{"character_before_0", "/0", 2, -1, {0xEE, 0xEE}},
        TextToHexCase{"character_after_9", ":0", 2, -1, {0xEE, 0xEE}},
        TextToHexCase{"character_before_A", "@0", 2, -1, {0xEE, 0xEE}},
        TextToHexCase{"character_before_a", "`0", 2, -1, {0xEE, 0xEE}},
        TextToHexCase{"high_byte", "\xC1" "0", 2, -1, {0xEE, 0xEE}},
        // A text shorter than the count stops at its 0 byte and reads no further.
        TextToHexCase{"text_shorter_than_count", "ABC", 12, -1, {0xAB, 0xEE, 0xEE}},
        TextToHexCase{"empty_text", "", 12, -1, {0xEE, 0xEE}}),
    tagport_test::case_name<TextToHexCase>);
// clang-format on

TEST(HexHelpers, NullPointersAreRefused) {
  std::array<std::uint8_t, 4> bytes{};
  std::array<char, 8> text{};
  // Each pointer is made null on its own while the other stays valid, so each refusal can come
  // only from that argument.
  EXPECT_EQ(hex_a(nullptr, text.data(), 1), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(hex_a(bytes.data(), nullptr, 1), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(a_hex(nullptr, bytes.data(), 2), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(a_hex("12", nullptr, 2), TAGPORT_E_ARGUMENT);
}

TEST(HexHelpers, RoundTripOfEveryByte) {
  // Values 1 to 255 in order, so every byte but 0x00 appears once; 255 is the largest count the
  // uint8_t parameter takes.
  std::array<std::uint8_t, 255> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  // 255 bytes give 510 digits, plus the 0 byte.
  std::array<char, 2 * 255 + 1> text{};
  ASSERT_EQ(hex_a(bytes.data(), text.data(), 255), TAGPORT_OK);
  // A length of exactly 510 shows that the 0 byte sits right after the last digit pair.
  ASSERT_EQ(std::strlen(text.data()), 510u);
  // a_hex takes at most 255 characters: two halves.
  std::array<std::uint8_t, 128> first{};
  std::array<std::uint8_t, 128> second{};
  // 254 characters are 127 pairs, bytes[0..126], and a_hex writes its 0 byte after them, which is
  // why the arrays hold 128.
  ASSERT_EQ(a_hex(text.data(), first.data(), 254), TAGPORT_OK);
  // Offset 254 is the pair of bytes[127], so this call returns bytes[127..253]; together the
  // halves cover every byte but the last.
  ASSERT_EQ(a_hex(text.data() + 254, second.data(), 254), TAGPORT_OK);
  for (std::size_t i = 0; i < 127; ++i) {
    EXPECT_EQ(first[i], bytes[i]);
    EXPECT_EQ(second[i], bytes[127 + i]);
  }
}

}  // namespace
