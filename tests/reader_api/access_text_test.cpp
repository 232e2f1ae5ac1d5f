// SPDX-License-Identifier: MIT
// tagctl's words for access conditions, its reading of --access and its
// judgement of which trailers lock a sector.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "access_text.h"
#include "case_name.h"

namespace {

// data_condition_text writes a three-bit data-block condition in binary after "C1C2C3 =" (6 is
// 110, 5 is 101), then says which key may read, write, increment and decrement.
TEST(AccessText, DataConditionsInWords) {
  EXPECT_EQ(tagctl::data_condition_text(0),
            "C1C2C3 = 000: read key A or B, write key A or B, increment key A or B, decrement key A or B");
  EXPECT_EQ(tagctl::data_condition_text(6),
            "C1C2C3 = 110: read key A or B, write key B, increment key B, decrement key A or B");
  EXPECT_EQ(tagctl::data_condition_text(5), "C1C2C3 = 101: read key B, write never, increment never, decrement never");
}

// Condition 3 is checked word for word. Condition 1 is checked only by its opening and its note
// that key B then holds data.
TEST(AccessText, TrailerConditionsInWords) {
  EXPECT_EQ(tagctl::trailer_condition_text(3),
            "C1C2C3 = 011: key A written by key B; access bits read by key A or B, written by key B; key B read by "
            "never, written by key B");
  EXPECT_EQ(tagctl::trailer_condition_text(1).substr(0, 33), "C1C2C3 = 001: key A written by ke");
  EXPECT_NE(tagctl::trailer_condition_text(1).find("(key B is then data, not a key)"), std::string::npos);
}

// conditions is std::nullopt for every row that parse_conditions must refuse.
struct ParseCase {
  const char* name;
  const char* text;
  std::optional<tagctl::Conditions> conditions;
};
TAGPORT_PRINT_ROW_AS_NAME(ParseCase)

class ParseConditions : public ::testing::TestWithParam<ParseCase> {};

// The rows accept exactly four comma-separated numbers, each 0 to 7. They refuse 8, three or five
// parts, an empty part, a trailing comma, a letter, a minus sign and the empty string.
TEST_P(ParseConditions, FourNumbersFromZeroToSeven) {
  EXPECT_EQ(tagctl::parse_conditions(GetParam().text), GetParam().conditions);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tagctl, ParseConditions,
    ::testing::Values(ParseCase{"transport", "0,0,0,1", tagctl::Conditions{0, 0, 0, 1}},
                      ParseCase{"all_seven", "7,7,7,7", tagctl::Conditions{7, 7, 7, 7}},
                      ParseCase{"eight", "0,0,8,1", std::nullopt}, ParseCase{"three", "0,0,1", std::nullopt},
                      ParseCase{"five", "0,0,0,1,2", std::nullopt}, ParseCase{"empty_part", "0,,0,1", std::nullopt},
                      ParseCase{"trailing_comma", "0,0,0,1,", std::nullopt},
                      ParseCase{"letter", "0,0,a,1", std::nullopt}, ParseCase{"negative", "0,-1,0,1", std::nullopt},
                      ParseCase{"empty", "", std::nullopt}),
    tagport_test::case_name<ParseCase>);
// clang-format on

struct LockCase {
  const char* name;
  tagctl::Conditions conditions;
  // The number of entries locking_reasons must return, not their wording.
  std::size_t reasons;
};
TAGPORT_PRINT_ROW_AS_NAME(LockCase)

class LockingReasons : public ::testing::TestWithParam<LockCase> {};

// The count is not one per condition: {7,7,7,7} has four conditions but five reasons, and a
// trailer condition of 6 alone gives two.
TEST_P(LockingReasons, Counted) {
  EXPECT_EQ(tagctl::locking_reasons(GetParam().conditions).size(), GetParam().reasons);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tagctl, LockingReasons,
    ::testing::Values(LockCase{"transport", {0, 0, 0, 1}, 0},      // everything by key A
                      LockCase{"keys_by_key_b", {6, 6, 1, 3}, 0},  // changeable by key B
                      LockCase{"access_by_b_only", {0, 0, 0, 5}, 1},
                      LockCase{"trailer_000_keeps_keys", {0, 0, 0, 0}, 1},  // access bits frozen, keys by A
                      LockCase{"frozen_trailer", {0, 0, 0, 6}, 2},
                      LockCase{"dead_data_block", {7, 0, 0, 1}, 1},
                      LockCase{"everything_dead", {7, 7, 7, 7}, 5}),
    tagport_test::case_name<LockCase>);
// clang-format on

}  // namespace
