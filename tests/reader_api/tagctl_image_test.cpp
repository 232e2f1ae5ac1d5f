// SPDX-License-Identifier: MIT
// tagctl's card dumps, key files, access bytes and the bookkeeping of watch:
// what a technician's files hold and what the commands decide from them.
#include <gtest/gtest.h>

#include <string>

#include "access_text.h"
#include "card_image.h"
#include "field_text.h"

namespace {

using tagctl::CardImage;
using tagctl::ImageFormat;
using tagctl::Key;

// A '#' starts a comment anywhere on a line. Leading spaces, a CR before the line end, blank lines
// and a last line without a newline are all accepted, and hex may be in either case. The repeated
// ffffffffffff is dropped, so three keys remain in the order first seen, and key_text writes them
// in uppercase.
TEST(KeyFile, KeysCommentsBlankLinesAndDuplicates) {
  std::string error;
  const auto keys = tagctl::parse_key_file(
      "# transport\nFFFFFFFFFFFF\n\n  1f8e2d7c6b5a   # member cards\r\nffffffffffff\n000000000000", error);
  ASSERT_TRUE(keys) << error;
  ASSERT_EQ(keys->size(), 3u);
  EXPECT_EQ(tagctl::key_text((*keys)[1]), "1F8E2D7C6B5A");
  EXPECT_EQ(tagctl::key_text((*keys)[2]), "000000000000");
}

// Each text holds one line that is not exactly twelve hex digits: 11 digits, 13 digits, a letter,
// or spaced pairs. The whole file is refused, and the error names the line.
TEST(KeyFile, ALineThatIsNoKeyIsNamed) {
  for (const char* text :
       {"FFFFFFFFFFFF\nFFFFFFFFFFF\n", "FFFFFFFFFFFF\nFFFFFFFFFFFFF\n", "x\n", "FF FF FF FF FF FF\n"}) {
    std::string error;
    EXPECT_FALSE(tagctl::parse_key_file(text, error)) << text;
    EXPECT_NE(error.find("line "), std::string::npos) << error;
  }
}

// Block b holds b in its first byte and zeros elsewhere, so block 0 is all zero and no two blocks
// are alike. Only sector 1 has a key A and is marked complete.
CardImage demo_image() {
  CardImage image;
  image.blocks.resize(tagctl::kBlocks1k);
  image.sectors.resize(16);
  for (std::size_t b = 0; b < image.blocks.size(); ++b) image.blocks[b][0] = static_cast<std::uint8_t>(b);
  image.sectors[1].key_a = Key{0x1F, 0x8E, 0x2D, 0x7C, 0x6B, 0x5A};
  image.sectors[1].complete = true;
  return image;
}

// Each format is written with a UID and card name, then read back to the same blocks and 16
// sectors. With empty strings, the binary form is 1024 bytes and the hex form begins with one
// 32-digit line for block 0.
TEST(CardImageFile, EachFormatReadsBackAsTheSameBlocks) {
  const CardImage image = demo_image();
  for (const ImageFormat format : {ImageFormat::Binary, ImageFormat::Hex, ImageFormat::Json}) {
    const std::string file = tagctl::image_file(image, format, "3A5C719E", "MIFARE Classic 1K");
    std::string error;
    const auto back = tagctl::parse_image_file(file, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->blocks, image.blocks);
    EXPECT_EQ(back->sectors.size(), 16u);
  }
  EXPECT_EQ(tagctl::image_file(image, ImageFormat::Binary, "", "").size(), 1024u);
  EXPECT_EQ(tagctl::image_file(image, ImageFormat::Hex, "", "").substr(0, 33), "00000000000000000000000000000000\n");
}

// Each of these is refused: a binary file one byte short of 1024, the hex dump without its first
// line, JSON with a single block, JSON with no blocks key, and a lone short hex line. Each refusal
// leaves error text.
TEST(CardImageFile, WhatIsNotAWholeCardIsRefused) {
  const std::string one_block_short = tagctl::image_file(demo_image(), ImageFormat::Hex, "", "").substr(33);
  for (const std::string& file : {std::string(1023, '\0'), one_block_short, std::string("{\"blocks\": [\"00\"]}"),
                                  std::string("{\"no\": 1}"), std::string("0011\n")}) {
    std::string error;
    EXPECT_FALSE(tagctl::parse_image_file(file, error)) << file.substr(0, 40);
    EXPECT_FALSE(error.empty());
  }
}

// The transport bytes FF 07 80 decode to conditions 0,0,0,1. A flipped bit in the last byte, all
// zeros, or 0F in the middle byte each break the inverse pairing and decode to nothing.
TEST(AccessBytes, WellFormedOnlyWhenEveryBitHasItsInverse) {
  const std::array<std::uint8_t, 3> transport = {0xFF, 0x07, 0x80};
  ASSERT_TRUE(tagctl::decode_access(transport));
  EXPECT_EQ(*tagctl::decode_access(transport), (tagctl::Conditions{0, 0, 0, 1}));
  for (const std::array<std::uint8_t, 3> bytes :
       {std::array<std::uint8_t, 3>{0xFF, 0x07, 0x81}, std::array<std::uint8_t, 3>{0x00, 0x00, 0x00},
        std::array<std::uint8_t, 3>{0xFF, 0x0F, 0x80}}) {
    EXPECT_FALSE(tagctl::decode_access(bytes));
  }
  // 0,0,0,3: key B only writes the trailer and cannot be read.
  const tagctl::Conditions keyed = {0, 0, 0, 3};
  EXPECT_FALSE(tagctl::may_write_block(keyed, 3, false));
  EXPECT_TRUE(tagctl::may_write_block(keyed, 3, true));
  EXPECT_FALSE(tagctl::key_b_readable(keyed));
  EXPECT_TRUE(tagctl::key_b_readable({0, 0, 0, 1}));
}

// The SAKs 08, 18, 00 and 20 name the types shown, and an unknown SAK appears as two hex digits.
// atqa_text writes the two ATQA bytes last first, so 04 00 prints as 0004.
TEST(CardType, FromTheAnswersOfATypeACard) {
  EXPECT_EQ(tagctl::type_a_card_type({0x04, 0x00}, 0x08), "MIFARE Classic 1K");
  EXPECT_EQ(tagctl::type_a_card_type({0x02, 0x00}, 0x18), "MIFARE Classic 4K");
  EXPECT_EQ(tagctl::type_a_card_type({0x44, 0x00}, 0x00), "MIFARE Ultralight or NTAG");
  EXPECT_EQ(tagctl::type_a_card_type({0x44, 0x03}, 0x20), "ISO 14443-4 processor card");
  EXPECT_EQ(tagctl::type_a_card_type({0x04, 0x00}, 0x01), "card type unknown (SAK 01)");
  EXPECT_EQ(tagctl::atqa_text({0x04, 0x00}), "0004");
}

tagctl::FieldCard card(const std::string& id) { return {"type A", id, "", {}}; }

// FieldWatch keeps what it saw between update calls. B missing once and then back gives no event.
// B missing in the fourth and fifth calls makes it leave on the fifth, and when seen again it
// arrives anew.
TEST(FieldWatch, ACardLeavesOnlyWhenTwoLooksInARowMissIt) {
  tagctl::FieldWatch watch;
  auto changes = watch.update({card("A"), card("B")});
  EXPECT_EQ(changes.arrived.size(), 2u);
  changes = watch.update({card("A")});  // B missed once: still there
  EXPECT_TRUE(changes.arrived.empty() && changes.left.empty());
  changes = watch.update({card("A"), card("B")});  // and back: no new arrival
  EXPECT_TRUE(changes.arrived.empty() && changes.left.empty());
  watch.update({card("A")});
  changes = watch.update({card("A")});
  ASSERT_EQ(changes.left.size(), 1u);
  EXPECT_EQ(changes.left[0].id, "B");
  changes = watch.update({card("A"), card("B")});
  ASSERT_EQ(changes.arrived.size(), 1u);
  EXPECT_EQ(changes.arrived[0].id, "B");
}

}  // namespace
