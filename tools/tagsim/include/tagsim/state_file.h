/* SPDX-License-Identifier: MIT */
// The simulator's state file: what a real reader keeps without power, as
// text lines so that a technician can read it. A memory is kept as rows
// "NAME OFFSET HEX" (offset in hexadecimal, up to 32 bytes a row), written
// only where the memory differs from its fresh contents; other values are
// "NAME VALUE".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tagsim::state_file {

// Appends the rows of `memory` (starting at `base`) that differ from `fresh`.
void append_rows(std::string& text, std::string_view name, std::span<const std::uint8_t> memory, std::uint8_t fresh,
                 std::size_t base = 0);

struct MemoryRow {
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
};

// The value part of a memory row ("OFFSET HEX"); nullopt when malformed.
std::optional<MemoryRow> memory_row(std::string_view value);

// Copies a row into a memory of the given size; false when it does not fit.
bool load_row(const MemoryRow& row, std::span<std::uint8_t> memory);

}  // namespace tagsim::state_file
