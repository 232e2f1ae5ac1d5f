// SPDX-License-Identifier: MIT
// tagctl's text for the reader's devices and the tag families.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "peripheral_text.h"
#include "tagport.h"

namespace {

// Each line holds the address in at least four hex digits (six for 0x1FFFFF), two spaces, the
// bytes in hex padded to sixteen columns, and the bytes as characters between bars, with 0x00 and
// 0x7F shown as dots. The next line's address is 16 higher.
TEST(HexDump, SixteenBytesALineWithAddressAndCharacters) {
  std::vector<std::uint8_t> bytes = {'H', 'i', 0x00, 0x7F, 0x20};
  bytes.resize(18, 0x41);
  EXPECT_EQ(tagctl::hex_dump(bytes, 0x180),
            "0180  48 69 00 7F 20 41 41 41 41 41 41 41 41 41 41 41  |Hi.. AAAAAAAAAAA|\n"
            "0190  41 41                                            |AA|\n");
  EXPECT_EQ(tagctl::hex_dump({}, 0), "");
  const std::array<std::uint8_t, 1> one = {0xFF};
  // Fifteen empty columns and the gap before the characters.
  EXPECT_EQ(tagctl::hex_dump(one, 0x1FFFFF), "1FFFFF  FF" + std::string(15 * 3 + 2, ' ') + "|.|\n");
}

// The seven bytes read as year after 2000, month, day, hour, minute, second and weekday. A byte
// such as 0x1A, which is no decimal pair, gives nullopt.
TEST(ReaderTimeWords, PackedDecimalAsDateAndTime) {
  const std::array<std::uint8_t, 7> time = {0x24, 0x01, 0x15, 0x12, 0x30, 0x45, 0x01};
  EXPECT_EQ(tagctl::reader_time_words(time), "2024-01-15 12:30:45, weekday 1");
  const std::array<std::uint8_t, 7> garbled = {0x24, 0x1A, 0x15, 0x12, 0x30, 0x45, 0x01};
  EXPECT_EQ(tagctl::reader_time_words(garbled), std::nullopt);
}

// The year goes in as its last two digits and tm_mon is counted from 1. Sunday, tm_wday 0, becomes
// 7, and other weekdays keep their number.
TEST(ReaderTimeOf, LocalTimeInTheReadersOrder) {
  std::tm sunday{};
  sunday.tm_year = 2025 - 1900;
  sunday.tm_mon = 11;  // December
  sunday.tm_mday = 28;
  sunday.tm_hour = 23;
  sunday.tm_min = 5;
  sunday.tm_sec = 9;
  sunday.tm_wday = 0;
  EXPECT_EQ(tagctl::reader_time_of(sunday), (std::array<std::uint8_t, 7>{0x25, 0x12, 0x28, 0x23, 0x05, 0x09, 0x07}));
  sunday.tm_wday = 1;
  EXPECT_EQ(tagctl::reader_time_of(sunday)[6], 0x01);
}

// AT080 commit and write share one text; the SRIX4K select has its own.
TEST(TagStatusWords, FamilyStatusesHaveTheirOwnWords) {
  EXPECT_EQ(tagctl::tag_status_words(TAGPORT_E_SRIX4K_SELECT), "another SRIX4K chip answered the select");
  EXPECT_EQ(tagctl::tag_status_words(TAGPORT_E_AT080_COMMIT),
            "the card did not confirm it (its answer does not echo the command)");
  EXPECT_EQ(tagctl::tag_status_words(TAGPORT_E_AT080_WRITE),
            "the card did not confirm it (its answer does not echo the command)");
  // The other statuses' own words say it all: tagctl prints them before these.
  EXPECT_EQ(tagctl::tag_status_words(TAGPORT_E_REPLY_TOO_LONG), "");
  EXPECT_EQ(tagctl::tag_status_words(3), "");
}

}  // namespace
