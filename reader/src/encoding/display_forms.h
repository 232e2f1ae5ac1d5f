// SPDX-License-Identifier: MIT
// The reader's LED display, as numbers become digit codes. Pure functions:
// the exports ask the reader which display it has and send what these build.
//
// Two displays exist. A reader whose status data begin with "KELV" has four
// digits driven by three bytes: [point mask, thousands and hundreds as packed
// decimal, tens and units as packed decimal] (the short form). Every other
// reader has eight digits, one code per position, leftmost first (the long
// form): 0..9 a digit, +0x80 lights that position's point, 0x11 a minus sign;
// a position without a digit gets 0x0F from rf_disp and 0x10 from
// rf_disp_val.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tagport {

enum class DisplayForm { Short, Long };

using ShortDisplayPayload = std::array<std::uint8_t, 3>;
using DisplayCodes = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kMaxPointPosition = 4;
inline constexpr std::uint16_t kShortDisplayLargest = 9999;
inline constexpr std::uint8_t kBlankCode = 0x0F;        // rf_disp's empty position
inline constexpr std::uint8_t kBlankNumberCode = 0x10;  // rf_disp_val's empty position
inline constexpr std::uint8_t kMinusCode = 0x11;
inline constexpr std::uint8_t kPointBit = 0x80;

DisplayForm display_form_of(std::span<const std::uint8_t> status_data);

// 0..99 as two decimal digits in one byte (42 -> 0x42).
std::uint8_t packed_decimal(std::uint8_t value);

// The point position k (0 none, 1..4 the k-th digit from the right) and the
// value for the four-digit display; nullopt for k above 4 or a value above
// 9999. Leading digits are sent as zeros.
std::optional<ShortDisplayPayload> short_display_payload(std::uint8_t point, std::uint16_t value);

// The same for the eight-digit display; nullopt for k above 4. Leading zeros
// are blanked; a value of 10000 or more puts value / 1000 (above 9) into the
// fifth code.
std::optional<DisplayCodes> long_display_codes(std::uint8_t point, std::uint16_t value);

struct ShortDisplayValue {
  std::uint8_t point;
  std::uint16_t value;
};

// What the four-digit display shows for eight long-form codes: the first four
// codes only, their low four bits weighted 1000, 100, 10, 1 (a nibble above 9
// adds nothing); the rightmost of them with bit 7 set gives the point.
ShortDisplayValue short_display_of_codes(std::span<const std::uint8_t, 4> first_codes);

// Whether the four-digit display shows what the eight codes say: their
// digits all lie in the first four codes, each of those is a digit (its
// point allowed), and the last four are blank. A minus sign, a blank shown
// as 0 or a digit beyond the fourth code would show another number.
bool short_display_shows(const DisplayCodes& codes);

// The codes for the text of a number ("-1.5" -> 10 10 10 10 10 11 81 05):
// digits, "-" and at most one "." that directly follows a digit, at most
// eight positions ("." takes none), right-aligned behind 0x10 codes. nullopt
// for any other text. Reads the text no further than its first bad character.
std::optional<DisplayCodes> number_text_codes(std::string_view text);

}  // namespace tagport
