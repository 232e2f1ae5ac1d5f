// SPDX-License-Identifier: MIT
// The reader clock's 7 bytes of packed decimal as text and back: two
// characters per byte, the high four bits first. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tagport {

using ReaderTime = std::array<std::uint8_t, 7>;
using ReaderTimeText = std::array<char, 14>;

// Each four bits become "0" + (their value mod 10), so a byte 0xAB gives
// "01" rather than a letter: the text always holds 14 decimal digits.
ReaderTimeText reader_time_text(const ReaderTime& time);

// 14 decimal digits to 7 bytes (byte i = 16 * digit 2i + digit 2i+1);
// nullopt when a character is not "0".."9". Reads no further than the first
// bad character, so a shorter zero-terminated text is refused safely.
std::optional<ReaderTime> reader_time_of_text(const char* text);

}  // namespace tagport
