// SPDX-License-Identifier: MIT
// How tagctl words status words, ISO 15693 errors, UIDs and a tag's system
// information.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card_text.h"
#include "case_name.h"
#include "tagport.h"

namespace {

// One row of the StatusWord table: the test's name, a two-byte card status word, the exact text
// tagctl must print for it, and whether tagctl counts it as done.
struct StatusWordCase {
  const char* name;
  std::uint16_t status_word;
  std::string text;
  bool done;
};
TAGPORT_PRINT_ROW_AS_NAME(StatusWordCase)

class StatusWord : public ::testing::TestWithParam<StatusWordCase> {};

// Both functions are given the same word. The text always starts with the word as four uppercase
// hex digits, and some words carry a number in their low byte: 0x6110 means 16 more bytes, 0x6C08
// means the card has 8 bytes, and 0x63C2 leaves 2 tries. Besides 9000, the words 61xx and 6282
// count as done; 9001 and unknown words do not.
TEST_P(StatusWord, TextAndOutcome) {
  EXPECT_EQ(tagctl::status_word_text(GetParam().status_word), GetParam().text);
  EXPECT_EQ(tagctl::status_word_done(GetParam().status_word), GetParam().done);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, StatusWord,
    ::testing::Values(StatusWordCase{"done", 0x9000, "9000 (done)", true},
                      StatusWordCase{"not_found", 0x6A82, "6A82 (file or application not found)", false},
                      StatusWordCase{"security", 0x6982, "6982 (security status not satisfied)", false},
                      StatusWordCase{"wrong_length", 0x6700, "6700 (wrong length)", false},
                      StatusWordCase{"more_data", 0x6110, "6110 (done, 16 more bytes to fetch)", true},
                      StatusWordCase{"end_of_file", 0x6282, "6282 (the file ended before all the bytes asked for)", true},
                      StatusWordCase{"wrong_le", 0x6C08, "6C08 (wrong Le: the card has 8 bytes)", false},
                      StatusWordCase{"tries_left", 0x63C2, "63C2 (verification failed, 2 tries left)", false},
                      StatusWordCase{"unknown", 0x6F00, "6F00 (a status word tagctl does not know)", false},
                      StatusWordCase{"nine_thousand_one", 0x9001, "9001 (a status word tagctl does not know)", false}),
    tagport_test::case_name<StatusWordCase>);
// clang-format on

TEST(VicinityStatus, TagErrorsInWordsOthersAsTheLibrarySays) {
  // Tag error codes such as 0x12 and 0x0F are worded with the code as two hex digits. The value
  // 0x20 is worded as a refusal by the reader, and vicinity_cause gives an empty string for it. A
  // negative library status gets the same words as the library's status texts.
  EXPECT_EQ(tagctl::vicinity_status_text(0x12), "the block is locked and cannot be changed (ISO 15693 error 12)");
  EXPECT_EQ(tagctl::vicinity_status_text(0x0F), "the tag reported an error without a reason (ISO 15693 error 0F)");
  EXPECT_EQ(tagctl::vicinity_status_text(0x20), "the reader refused the command");
  EXPECT_EQ(tagctl::vicinity_cause(0x20), "");
  EXPECT_EQ(tagctl::vicinity_status_text(TAGPORT_E_REPLY_TOO_SHORT),
            "the reader's reply was shorter than the command's reply");
}

// uid_text reverses the card's byte order, so the last byte E0 comes first. parse_uid accepts
// lowercase and gives back the card's order. It refuses 14 digits, a non-hex G and a trailing
// space.
TEST(Uid, WrittenMostSignificantByteFirst) {
  const std::array<std::uint8_t, 8> card_order = {0x21, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0};
  EXPECT_EQ(tagctl::uid_text(card_order), "E004500187654321");
  EXPECT_EQ(tagctl::parse_uid("e004500187654321"), card_order);
  EXPECT_FALSE(tagctl::parse_uid("E0045001876543"));
  EXPECT_FALSE(tagctl::parse_uid("E00450018765432G"));
  EXPECT_FALSE(tagctl::parse_uid("E004500187654321 "));
}

struct InformationCase {
  const char* name;
  std::vector<std::uint8_t> area;
  std::string text;
};
TAGPORT_PRINT_ROW_AS_NAME(InformationCase)

class SystemInformation : public ::testing::TestWithParam<InformationCase> {};

// The rows show the rules. Flag bits 0 to 3 announce the DSFID, AFI, memory size and IC reference,
// one byte each, in that order after the UID. The memory byte 27 is printed as 28 blocks. The
// length byte caps what is read, so length 10 with all four flags gives only the DSFID. An empty
// area gets its own text.
TEST_P(SystemInformation, FieldsTheFlagsAnnounce) {
  EXPECT_EQ(tagctl::system_information_text(GetParam().area), GetParam().text);
}

const std::vector<std::uint8_t> kUid = {0x21, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0};

// rf_get_sysinfo's area: length, flags, UID, the fields, zeros to its room.
std::vector<std::uint8_t> area(std::uint8_t length, std::uint8_t flags, const std::vector<std::uint8_t>& fields) {
  // Byte 0 is the length, which counts the flags byte, the 8 UID bytes and the fields (13 = 1 + 8
  // + 4). Byte 1 holds the flags, bytes 2 to 9 the UID, and the fields start at byte 10. Callers
  // must keep the fields within TAGPORT_SYSINFO_ROOM.
  std::vector<std::uint8_t> out(TAGPORT_SYSINFO_ROOM, 0);
  out[0] = length;
  out[1] = flags;
  std::copy(kUid.begin(), kUid.end(), out.begin() + 2);
  std::copy(fields.begin(), fields.end(), out.begin() + 10);
  return out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Areas, SystemInformation,
    ::testing::Values(InformationCase{"all_four", area(13, 0x0F, {0x11, 0x07, 27, 0x01}),
                                      "DSFID 11, AFI 07, 28 blocks of 4 bytes, IC reference 01"},
                      InformationCase{"afi_and_ic_reference", area(11, 0x0A, {0x07, 0x02}), "AFI 07, IC reference 02"},
                      InformationCase{"none", area(9, 0x00, {}), "no optional information"},
                      // The length byte bounds what is read.
                      InformationCase{"length_short_of_the_flags", area(10, 0x0F, {0x11, 0x07, 27, 0x01}), "DSFID 11"},
                      InformationCase{"nothing", {}, "no system information"}),
    tagport_test::case_name<InformationCase>);
// clang-format on

}  // namespace
