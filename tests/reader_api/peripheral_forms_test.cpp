// SPDX-License-Identifier: MIT
// The display forms, the number text of rf_disp_val and the clock's text,
// as pure functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "encoding/display_forms.h"
#include "encoding/time_text.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// An empty optional becomes an empty vector, which is how the tables write a refused case.
Codes codes_of(const std::optional<tagport::DisplayCodes>& codes) {
  if (!codes) return {};
  return {codes->begin(), codes->end()};
}

// A point position and a value, with both expected display forms. Point 0 puts no point; the long
// form is eight codes and the short form three bytes.
struct DispCase {
  const char* name;
  std::uint8_t point;
  std::uint16_t value;
  Codes long_form;   // empty: refused
  Codes short_form;  // empty: refused
};
TAGPORT_PRINT_ROW_AS_NAME(DispCase)

class DisplayForms : public ::testing::TestWithParam<DispCase> {};

// In the long form the digits sit right-aligned behind 0x0F blanks, and point p sets bit 0x80 on
// code p-1 from the right: point 2 of 1234 marks the 3, giving 83. The short form is one byte 1 <<
// (p-1), 0 for no point and 0x08 for point 4, followed by the value in packed decimal, so 1234
// becomes 12 34. Values from 10000 up have no short form, and their long form puts value / 1000 in
// the fourth code from the right: 65535 gives 0x41.
TEST_P(DisplayForms, BothFormsOfAPointAndAValue) {
  const DispCase& row = GetParam();
  EXPECT_EQ(codes_of(tagport::long_display_codes(row.point, row.value)), row.long_form);
  const auto short_form = tagport::short_display_payload(row.point, row.value);
  EXPECT_EQ(short_form ? Codes(short_form->begin(), short_form->end()) : Codes{}, row.short_form);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayForms,
    ::testing::Values(
        DispCase{"seven_alone", 0, 7, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x07}, {0x00, 0x00, 0x07}},
        DispCase{"point_2_of_1234", 2, 1234, {0x0F, 0x0F, 0x0F, 0x0F, 0x01, 0x02, 0x83, 0x04}, {0x02, 0x12, 0x34}},
        DispCase{"point_3_of_123", 3, 123, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x81, 0x02, 0x03}, {0x04, 0x01, 0x23}},
        DispCase{"zero", 0, 0, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x00}, {0x00, 0x00, 0x00}},
        DispCase{"inner_zeros_stay", 0, 1005, {0x0F, 0x0F, 0x0F, 0x0F, 0x01, 0x00, 0x00, 0x05}, {0x00, 0x10, 0x05}},
        // A point on a blank position lights it all the same.
        DispCase{"point_4_on_a_blank", 4, 5, {0x0F, 0x0F, 0x0F, 0x0F, 0x8F, 0x0F, 0x0F, 0x05}, {0x08, 0x00, 0x05}},
        DispCase{"largest_short", 1, 9999, {0x0F, 0x0F, 0x0F, 0x0F, 0x09, 0x09, 0x09, 0x89}, {0x01, 0x99, 0x99}},
        DispCase{"ten_thousand", 0, 10000, {0x0F, 0x0F, 0x0F, 0x0F, 0x0A, 0x00, 0x00, 0x00}, {}},
        DispCase{"largest_value", 0, 65535, {0x0F, 0x0F, 0x0F, 0x0F, 0x41, 0x05, 0x03, 0x05}, {}},
        DispCase{"point_5", 5, 1, {}, {}}),
    tagport_test::case_name<DispCase>);
// clang-format on

struct TextCase {
  const char* name;
  std::string text;
  Codes codes;  // empty: refused
};
TAGPORT_PRINT_ROW_AS_NAME(TextCase)

class NumberText : public ::testing::TestWithParam<TextCase> {};

// Text is laid right-aligned into eight codes padded with 0x10, with a minus as 0x11 and a point
// as bit 0x80 on the digit before it, so "-1.5" ends 11 81 05. The point does not count against
// the eight digits. Two points, a point with no digit before it, nine digits or any other
// character are refused.
TEST_P(NumberText, BuildsRightAlignedCodes) {
  EXPECT_EQ(codes_of(tagport::number_text_codes(GetParam().text)), GetParam().codes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, NumberText,
    ::testing::Values(TextCase{"minus_one_point_five", "-1.5", {0x10, 0x10, 0x10, 0x10, 0x10, 0x11, 0x81, 0x05}},
                      TextCase{"eight_digits", "12345678", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
                      TextCase{"eight_digits_and_a_point", "1234.5678",
                               {0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0x08}},
                      TextCase{"point_at_the_end", "12.", {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x82}},
                      TextCase{"empty", "", {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}},
                      TextCase{"two_points", "1..2", {}},
                      TextCase{"two_separate_points", "1.2.3", {}},
                      TextCase{"leading_point", ".5", {}},
                      TextCase{"point_after_minus", "-.5", {}},
                      TextCase{"nine_digits", "123456789", {}},
                      TextCase{"letter", "12a", {}},
                      TextCase{"space", "1 2", {}},
                      TextCase{"zero_byte", std::string("1\0" "2", 3), {}}),
    tagport_test::case_name<TextCase>);
// clang-format on

TEST(ShortDisplayOfCodes, FirstFourCodesGiveValueAndRightmostPoint) {
  // "12.5" in codes: the first four are blank, so the four-digit display shows 0.
  const std::array<std::uint8_t, 8> twelve_five = {0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x82, 0x05};
  // Only the first four codes are read, and here all four are blanks, giving point 0 and value 0.
  const auto blank = tagport::short_display_of_codes(std::span(twelve_five).first<4>());
  EXPECT_EQ(blank.point, 0);
  EXPECT_EQ(blank.value, 0);
  const auto shown = tagport::short_display_payload(blank.point, blank.value);
  EXPECT_EQ(Codes(shown->begin(), shown->end()), (Codes{0x00, 0x00, 0x00}));

  // The array holds eight codes but only the first four are set, and only they are passed. Digits
  // 1, 2 and 3 make 1230. The rightmost code with bit 0x80 is 0x83, second from the right of the
  // four, which is point 2 in the same counting as the long form.
  const std::array<std::uint8_t, 8> points = {0x81, 0x02, 0x83, 0x0B};
  const auto rightmost = tagport::short_display_of_codes(std::span(points).first<4>());
  EXPECT_EQ(rightmost.point, 2);     // code 2 wins over code 0
  EXPECT_EQ(rightmost.value, 1230);  // 0x0B adds nothing
}

struct ShowsCase {
  const char* name;
  tagport::DisplayCodes codes;
  bool shows;
};
TAGPORT_PRINT_ROW_AS_NAME(ShowsCase)

class ShortDisplayShows : public ::testing::TestWithParam<ShowsCase> {};

// The short display shows the codes only when the first four are digits, with or without a point,
// and the last four hold no digit or point. A leading blank or minus, digits past the fourth, or a
// point on the fifth code all fail.
TEST_P(ShortDisplayShows, OnlyDigitsInTheFirstFourCodes) {
  EXPECT_EQ(tagport::short_display_shows(GetParam().codes), GetParam().shows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, ShortDisplayShows,
    ::testing::Values(ShowsCase{"four_digits_then_blanks", {1, 2, 0x83, 4, 0x0F, 0x0F, 0x10, 0x10}, true},
                      // A right-aligned number: its digits lie beyond the first four codes.
                      ShowsCase{"right_aligned_text", {0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x82, 0x05}, false},
                      ShowsCase{"eight_digits", {1, 2, 3, 4, 5, 6, 7, 8}, false},
                      ShowsCase{"minus_sign", {0x11, 1, 2, 3, 0x10, 0x10, 0x10, 0x10}, false},
                      ShowsCase{"blank_shown_as_zero", {0x10, 1, 2, 3, 0x10, 0x10, 0x10, 0x10}, false},
                      ShowsCase{"point_after_the_fourth", {1, 2, 3, 4, 0x80, 0x10, 0x10, 0x10}, false}),
    tagport_test::case_name<ShowsCase>);
// clang-format on

TEST(DisplayForm, KelvAtTheStartMeansFourDigits) {
  // Only text that begins with KELV gives the short form; the same letters later, or a text
  // shorter than four bytes, give the long form. The lambda passes the string's bytes without its
  // zero byte.
  const std::string kelv = "KELV V2";
  const std::string other = "XKELV";
  const std::string cut = "KEL";
  auto form = [](const std::string& text) {
    return tagport::display_form_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(form(kelv), tagport::DisplayForm::Short);
  EXPECT_EQ(form(other), tagport::DisplayForm::Long);
  EXPECT_EQ(form(cut), tagport::DisplayForm::Long);
}

// Each byte gives two characters, high four bits first. A four-bit value n above 9 gives the digit
// n - 10, so 0xFF gives "55".
TEST(ReaderTimeText, TwoDigitsPerByteHighFirst) {
  const tagport::ReaderTime time = {0x24, 0x01, 0x15, 0x12, 0x30, 0x45, 0x00};
  const auto text = tagport::reader_time_text(time);
  EXPECT_EQ(std::string(text.begin(), text.end()), "24011512304500");
  // Four bits above 9 still give a digit: 0xAB -> "01".
  const auto odd = tagport::reader_time_text({0xAB, 0xFF, 0, 0, 0, 0, 0});
  EXPECT_EQ(std::string(odd.begin(), odd.begin() + 4), "0155");
}

// Parsing is the reverse, fourteen digits to seven bytes, and a non-digit in the first or last
// place gives nullopt.
TEST(ReaderTimeText, DigitsBackToBytes) {
  EXPECT_EQ(tagport::reader_time_of_text("24011512304500"),
            (tagport::ReaderTime{0x24, 0x01, 0x15, 0x12, 0x30, 0x45, 0x00}));
  EXPECT_EQ(tagport::reader_time_of_text("2401151230450A"), std::nullopt);
  EXPECT_EQ(tagport::reader_time_of_text("A4011512304500"), std::nullopt);
  // A shorter text ends at its 0 byte, which is no digit.
  EXPECT_EQ(tagport::reader_time_of_text("2401"), std::nullopt);
}

}  // namespace
