// SPDX-License-Identifier: MIT
// The state file's rows: reading and writing a memory as text lines.
#include "tagsim/state_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tagsim {

namespace state_file {

namespace {

// Each text row carries up to 32 bytes, so a 70-byte memory gives rows at offsets 0, 0x20 and
// 0x40, the last holding only 6 bytes.
constexpr std::size_t kRowBytes = 32;

// Upper- and lower-case hex digits read alike; any other character yields nothing, which makes the
// whole row fail to parse.
std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

// Each line has the form "name offset bytes": the offset is base + at in lower-case hex without
// leading zeros, and the bytes are upper-case pairs. Rows made only of `fresh` are left out, so a
// reader gets the same memory back only if it starts from a memory filled with `fresh`.
void append_rows(std::string& text, std::string_view name, std::span<const std::uint8_t> memory, std::uint8_t fresh,
                 std::size_t base) {
  for (std::size_t at = 0; at < memory.size(); at += kRowBytes) {
    // The last row is shorter when the size is not a multiple of 32.
    const auto row = memory.subspan(at, std::min(kRowBytes, memory.size() - at));
    if (std::all_of(row.begin(), row.end(), [fresh](std::uint8_t b) { return b == fresh; })) continue;
    char offset[24];
    std::snprintf(offset, sizeof offset, "%zx", base + at);
    text.append(name).append(" ").append(offset).append(" ");
    for (const std::uint8_t byte : row) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", byte);
      text.append(digits);
    }
    text.append("\n");
  }
}

// Parses the part after the name. For "20 0aFF", the offset is 0x20 and the bytes are 0x0A and
// 0xFF. A second space, a stray character, an odd digit count or an empty byte list gives nothing.
std::optional<MemoryRow> memory_row(std::string_view value) {
  const auto space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view offset_text = value.substr(0, space);
  const std::string_view bytes_text = value.substr(space + 1);
  MemoryRow row{};
  const auto [end, error] =
      std::from_chars(offset_text.data(), offset_text.data() + offset_text.size(), row.offset, 16);
  // The hex offset must take up all the text before the space, so an empty offset or "2g" is
  // refused.
  if (error != std::errc{} || end != offset_text.data() + offset_text.size()) return std::nullopt;
  if (bytes_text.empty() || bytes_text.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < bytes_text.size(); i += 2) {
    const auto high = hex_digit(bytes_text[i]);
    const auto low = hex_digit(bytes_text[i + 1]);
    if (!high || !low) return std::nullopt;
    row.bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return row;
}

// The subtraction form cannot overflow. A row running past the end is refused whole and nothing is
// copied: with 64 bytes of memory, offset 60 and 8 bytes, 8 > 4 gives false.
bool load_row(const MemoryRow& row, std::span<std::uint8_t> memory) {
  if (row.offset > memory.size() || row.bytes.size() > memory.size() - row.offset) return false;
  std::copy(row.bytes.begin(), row.bytes.end(), memory.begin() + static_cast<std::ptrdiff_t>(row.offset));
  return true;
}

}  // namespace state_file

}  // namespace tagsim
