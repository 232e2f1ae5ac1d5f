// SPDX-License-Identifier: MIT
// What the command families share in building a reader answer and reading
// the numbers in a payload.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// How a byte memory takes its requests: [address (2 bytes), count] to read
// count bytes, the same and the count bytes to write. The reader's own
// memory and the FM24C16 chip differ only in the address's byte order and
// in how many bytes one request may move.
struct MemoryRequests {
  bool address_high_first;
  std::size_t fewest;
  std::size_t most;
};

// The count bytes at the address; refused when the count is out of range
// or the bytes run past the memory's end.
inline Response read_memory(std::span<const std::uint8_t> memory, const MemoryRequests& requests,
                            std::span<const std::uint8_t> payload) {
  if (payload.size() != 3) return answer(status::kBadArgument);
  const auto address_bytes = payload.first(2);
  const std::size_t address = requests.address_high_first ? high_first(address_bytes) : low_first(address_bytes);
  const std::size_t count = payload[2];
  if (count < requests.fewest || count > requests.most || address + count > memory.size()) {
    return answer(status::kBadArgument);
  }
  const auto bytes = memory.subspan(address, count);
  return answer_data({bytes.begin(), bytes.end()});
}

inline Response write_memory(std::span<std::uint8_t> memory, const MemoryRequests& requests,
                             std::span<const std::uint8_t> payload) {
  if (payload.size() < 3) return answer(status::kBadArgument);
  const auto address_bytes = payload.first(2);
  const std::size_t address = requests.address_high_first ? high_first(address_bytes) : low_first(address_bytes);
  const std::size_t count = payload[2];
  if (count < requests.fewest || count > requests.most || payload.size() != 3 + count ||
      address + count > memory.size()) {
    return answer(status::kBadArgument);
  }
  std::copy(payload.begin() + 3, payload.end(), memory.begin() + static_cast<std::ptrdiff_t>(address));
  return answer(status::kOk);
}

}  // namespace tagsim
