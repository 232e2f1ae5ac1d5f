// SPDX-License-Identifier: MIT
// Text for the reader's own devices and the tag families: a hex dump with
// addresses, the reader clock as a date and time, and the words for the
// statuses that only these families give.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

namespace tagctl {

// Sixteen bytes a line: "0180  41 42 ... 00  |AB..............|", the
// address in hexadecimal (at least four digits) counted from `first_address`.
std::string hex_dump(std::span<const std::uint8_t> bytes, std::size_t first_address);

// The reader clock's 7 bytes of packed decimal, read as year (2000..2099),
// month, day, hour, minute, second and weekday (1 = Monday .. 7 = Sunday):
// "2024-01-15 12:30:45, weekday 1". nullopt when a byte is not two decimal
// digits.
std::optional<std::string> reader_time_words(std::span<const std::uint8_t, 7> time);

// The computer's local time in the same 7 bytes.
std::array<std::uint8_t, 7> reader_time_of(const std::tm& local);

// Words for a status of the tag families, where their own values mean
// something (SRIX4K select, the AT080 echo tests); empty for every other
// status, which its own text says enough about.
std::string tag_status_words(int status);

}  // namespace tagctl
