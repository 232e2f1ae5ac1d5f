// What the command families share in building a reader answer and reading
// the numbers in a payload.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tagsim/family.h"

namespace tagsim {

// The reader refuses with this status (or, with status::kOk, does it and has
// nothing to say).
inline Response answer(std::uint8_t status_value) { return Response{status_value, {}, std::nullopt}; }

// The reader did it and answers with these data.
inline Response answer_data(std::vector<std::uint8_t> data) {
  return Response{status::kOk, std::move(data), std::nullopt};
}

// A number of up to four bytes, least significant first.
inline std::uint32_t low_first(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// A number of up to four bytes, most significant first.
inline std::uint32_t high_first(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t b : bytes) value = value << 8 | b;
  return value;
}

inline std::array<std::uint8_t, 4> low_first_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace tagsim
