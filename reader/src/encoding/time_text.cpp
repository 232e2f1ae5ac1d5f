// SPDX-License-Identifier: MIT
#include "encoding/time_text.h"

namespace tagport {

ReaderTimeText reader_time_text(const ReaderTime& time) {
  ReaderTimeText text{};
  for (std::size_t i = 0; i < time.size(); ++i) {
    // Each byte splits into two digits, high half first: 0x59 gives "59".
    text[2 * i] = static_cast<char>('0' + (time[i] >> 4) % 10);
    text[2 * i + 1] = static_cast<char>('0' + (time[i] & 0x0F) % 10);
  }
  return text;
}

std::optional<ReaderTime> reader_time_of_text(const char* text) {
  ReaderTime time{};
  for (std::size_t i = 0; i < 2 * time.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    // The first digit of a pair is shifted up by the second: "25" gives 2 * 16 + 5 = 0x25.
    time[i / 2] = static_cast<std::uint8_t>(time[i / 2] * 16 + (c - '0'));
  }
  return time;
}

}  // namespace tagport
