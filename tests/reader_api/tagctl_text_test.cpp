// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_text.h"
#include "case_name.h"
#include "tagport.h"

namespace {

struct BlockCase {
  const char* name;
  std::vector<std::uint8_t> block;
  std::string text;
};
TAGPORT_PRINT_ROW_AS_NAME(BlockCase)

class BlockText : public ::testing::TestWithParam<BlockCase> {};

// The rows show that block_text cuts at the first zero byte and strips spaces and control bytes
// from both ends. It keeps inner spaces and copies bytes from 0x80 up unchanged, without decoding
// them. A block with no zero byte is taken whole.
TEST_P(BlockText, CutsAtTheFirstZeroAndTrims) { EXPECT_EQ(tagctl::block_text(GetParam().block), GetParam().text); }

// Pads the given bytes with zeros to a 16-byte block, so there must be at most 16 of them. A
// std::string built with an explicit length keeps an inner zero.
std::vector<std::uint8_t> block_of(const std::string& bytes) {
  std::vector<std::uint8_t> block(16, 0);
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, BlockText,
    ::testing::Values(BlockCase{"plain", block_of("10023"), "10023"},
                      BlockCase{"full_block_without_zero", block_of("0123456789ABCDEF"), "0123456789ABCDEF"},
                      BlockCase{"trimmed_both_ends", block_of(" \t10023\r\n"), "10023"},
                      BlockCase{"control_bytes_trimmed", block_of("\x01\x1F" "abc" "\x20\x05"), "abc"},
                      BlockCase{"inner_space_kept", block_of("ab cd"), "ab cd"},
                      BlockCase{"cut_at_first_zero", block_of(std::string("12\0" "34", 5)), "12"},
                      BlockCase{"all_zero", block_of(""), ""},
                      BlockCase{"only_spaces", block_of("    "), ""},
                      BlockCase{"high_bytes_kept", block_of("\xD5\xC5\xC8\xFD"), "\xD5\xC5\xC8\xFD"},
                      BlockCase{"all_ff", std::vector<std::uint8_t>(16, 0xFF), std::string(16, '\xFF')}),
    tagport_test::case_name<BlockCase>);
// clang-format on

TEST(GbkText, DecodesToUtf8) {
  // Two-byte GBK characters become UTF-8, and the single byte 0x80 becomes the euro sign. The pair
  // 0x81 0x40 lies beyond GB2312, and ASCII passes through unchanged.
  EXPECT_EQ(tagctl::gbk_to_utf8("\xD5\xC5\xC8\xFD"), "\xE5\xBC\xA0\xE4\xB8\x89");  // 张三
  EXPECT_EQ(tagctl::gbk_to_utf8("\x80"), "\xE2\x82\xAC");                          // €
  EXPECT_EQ(tagctl::gbk_to_utf8("\x81\x40"), "\xE4\xB8\x82");                      // outside GB2312
  EXPECT_EQ(tagctl::gbk_to_utf8("A1"), "A1");
}

// A byte that starts no GBK character, or a lead byte at the end, becomes U+FFFD (EF BF BD).
// Decoding then goes on with the next byte.
TEST(GbkText, BytesThatAreNotGbkBecomeReplacementCharacters) {
  EXPECT_EQ(tagctl::gbk_to_utf8("a\xFF"
                                "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(tagctl::gbk_to_utf8("a\xD5"), "a\xEF\xBF\xBD");  // cut off after a lead byte
}

// status_text puts "status N: " before the words from explain_status. Reader status 4, like status
// 2 below, is worded as a refusal by the reader.
TEST(StatusWords, ReaderAndLibraryStatuses) {
  EXPECT_EQ(tagctl::explain_status(4), "the reader refused the command");
  EXPECT_EQ(tagctl::status_text(4), "status 4: the reader refused the command");
  EXPECT_EQ(tagctl::explain_status(TAGPORT_E_NO_ANSWER), "the reader did not answer in time");
  EXPECT_EQ(tagctl::explain_status(-99), "not a status of this library");
}

// status_line writes the number as given, so TAGPORT_E_REPLY_TOO_SHORT shows as -101.
TEST(StatusWords, NumberAndWordsTogether) {
  EXPECT_EQ(tagctl::status_line(TAGPORT_E_REPLY_TOO_SHORT, tagctl::explain_status(TAGPORT_E_REPLY_TOO_SHORT)),
            "status -101: the reader's reply was shorter than the command's reply");
  EXPECT_EQ(tagctl::status_line(2, tagctl::explain_status(2)), "status 2: the reader refused the command");
}

}  // namespace
