// SPDX-License-Identifier: MIT
#include "encoding/display_forms.h"

#include <algorithm>

namespace tagport {

namespace {

// Status data that begin with these four bytes mark the four-digit display.
constexpr std::array<std::uint8_t, 4> kKelv = {'K', 'E', 'L', 'V'};
constexpr std::size_t kShortDigits = 4;
constexpr std::size_t kLongDigits = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Point k maps to bit k-1 of the mask: point 1 gives 0x01 and point 4 gives 0x08.
std::uint8_t point_mask(std::uint8_t point) { return static_cast<std::uint8_t>(point == 0 ? 0 : 1u << (point - 1)); }

}  // namespace

DisplayForm display_form_of(std::span<const std::uint8_t> status_data) {
  // Status data shorter than four bytes count as the long form.
  const bool kelv = status_data.size() >= kKelv.size() && std::equal(kKelv.begin(), kKelv.end(), status_data.begin());
  return kelv ? DisplayForm::Short : DisplayForm::Long;
}

std::uint8_t packed_decimal(std::uint8_t value) {
  // Hundreds are dropped: 142 gives 14 % 10 = 4 in the high nibble and 2 in the low, so 0x42.
  return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10);
}

std::optional<ShortDisplayPayload> short_display_payload(std::uint8_t point, std::uint16_t value) {
  if (point > kMaxPointPosition || value > kShortDisplayLargest) return std::nullopt;
  // For example, point 2 and value 1234 give {0x02, 0x12, 0x34}.
  return ShortDisplayPayload{point_mask(point), packed_decimal(static_cast<std::uint8_t>(value / 100)),
                             packed_decimal(static_cast<std::uint8_t>(value % 100))};
}

std::optional<DisplayCodes> long_display_codes(std::uint8_t point, std::uint16_t value) {
  if (point > kMaxPointPosition) return std::nullopt;
  DisplayCodes codes;
  // Codes 0..3 stay blank; only positions 4..7 are written below.
  codes.fill(kBlankCode);
  // Each leading digit is blanked while it and every digit before it are 0.
  const auto thousands = static_cast<std::uint8_t>(value / 1000);
  // Thousands can reach 65 here, since the value is 16 bits.
  codes[4] = thousands == 0 ? kBlankCode : thousands;
  const auto hundreds = static_cast<std::uint8_t>(value % 1000 / 100);
  codes[5] = codes[4] == kBlankCode && hundreds == 0 ? kBlankCode : hundreds;
  const auto tens = static_cast<std::uint8_t>(value % 100 / 10);
  codes[6] = codes[5] == kBlankCode && tens == 0 ? kBlankCode : tens;
  // Units are never blanked, so a value of 0 shows "0".
  codes[7] = static_cast<std::uint8_t>(value % 10);
  // Point k lands on position 8-k, blank or not. Point 1 with value 1234 gives 0F 0F 0F 0F 01 02
  // 03 84.
  if (point != 0) codes[kLongDigits - point] = static_cast<std::uint8_t>(codes[kLongDigits - point] + kPointBit);
  return codes;
}

ShortDisplayValue short_display_of_codes(std::span<const std::uint8_t, 4> first_codes) {
  constexpr std::array<std::uint16_t, kShortDigits> kWeights = {1000, 100, 10, 1};
  ShortDisplayValue shown{0, 0};
  for (std::size_t i = 0; i < kShortDigits; ++i) {
    // Later codes override earlier ones: the rightmost point wins.
    if ((first_codes[i] & kPointBit) != 0) shown.point = static_cast<std::uint8_t>(kShortDigits - i);
    const std::uint8_t digit = first_codes[i] & 0x0F;
    if (digit <= 9) shown.value = static_cast<std::uint16_t>(shown.value + digit * kWeights[i]);
  }
  return shown;
}

bool short_display_shows(const DisplayCodes& codes) {
  // Clearing bit 7 first means a blank code with a point, 0x8F, does not count as a digit.
  const auto digit = [](std::uint8_t code) { return (code & ~kPointBit) <= 9; };
  const auto blank = [](std::uint8_t code) { return code == kBlankCode || code == kBlankNumberCode; };
  return std::all_of(codes.begin(), codes.begin() + kShortDigits, digit) &&
         std::all_of(codes.begin() + kShortDigits, codes.end(), blank);
}

std::optional<DisplayCodes> number_text_codes(std::string_view text) {
  // One "." at most, so a text of more than nine characters has too many
  // positions whatever it holds.
  if (text.size() > kLongDigits + 1) return std::nullopt;
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      // This refuses a leading ".", a "." after "-" or after another ".", and a second ".".
      if (i == 0 || !is_digit(text[i - 1]) || ++points > 1) return std::nullopt;
    } else if (!is_digit(c) && c != '-') {
      return std::nullopt;
    }
  }
  // For "12.3": four characters with one point give three positions.
  const std::size_t positions = text.size() - points;
  if (positions > kLongDigits) return std::nullopt;

  DisplayCodes codes;
  codes.fill(kBlankNumberCode);
  // Right-aligns the text: three positions start at code 5, so "12.3" gives 10 10 10 10 10 01 82
  // 03.
  std::size_t at = kLongDigits - positions;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A "-" is accepted at any position in the text, not only at the front.
    if (c == '-') {
      codes[at++] = kMinusCode;
    } else if (c != '.') {
      const bool point_follows = i + 1 < text.size() && text[i + 1] == '.';
      codes[at++] = static_cast<std::uint8_t>((c - '0') + (point_follows ? kPointBit : 0));
    }
  }
  return codes;
}

}  // namespace tagport
