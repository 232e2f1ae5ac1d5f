// SPDX-License-Identifier: MIT
#include "backends/hid_descriptor.h"

#include <algorithm>
#include <array>
#include <map>

namespace tagport {

namespace {

// Short item prefix: bits 0-1 size (3 means 4 bytes), bits 2-3 type, 4-7 tag.
constexpr std::uint8_t kLongItem = 0xFE;
constexpr std::uint8_t kTypeMain = 0;
constexpr std::uint8_t kTypeGlobal = 1;
constexpr std::uint8_t kMainFeature = 0xB;
constexpr std::uint8_t kGlobalReportSize = 0x7;
constexpr std::uint8_t kGlobalReportId = 0x8;
constexpr std::uint8_t kGlobalReportCount = 0x9;
constexpr std::uint8_t kGlobalPush = 0xA;
constexpr std::uint8_t kGlobalPop = 0xB;

constexpr std::size_t kMaxPushDepth = 16;
constexpr std::uint64_t kMaxReportBits = 0xFFFFull * 8;

// Holds the global items a feature report's length depends on. A report_id of 0 means no Report ID
// item has been seen yet.
struct Globals {
  std::uint32_t report_size = 0;
  std::uint32_t report_count = 0;
  std::uint32_t report_id = 0;
};

}  // namespace

std::optional<std::size_t> feature_report_length(std::span<const std::uint8_t> descriptor) {
  Globals globals;
  // Push saves the current globals here and Pop restores them; nesting deeper than 16 levels makes
  // the descriptor malformed.
  std::array<Globals, kMaxPushDepth> stack{};
  std::size_t depth = 0;
  // Each report ID gets its own bit count, because each ID is a separate report.
  std::map<std::uint32_t, std::uint64_t> feature_bits;  // per report ID

  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    if (prefix == kLongItem) {
      // bDataSize, bLongItemTag, then the data. No long item tags are
      // defined, so they are only stepped over.
      if (descriptor.size() - at < 3) return std::nullopt;
      const std::size_t data_size = descriptor[at + 1];
      if (descriptor.size() - (at + 3) < data_size) return std::nullopt;
      at += 3 + data_size;
      continue;
    }
    const std::size_t size_code = prefix & 0x3u;
    // Size code 3 means four bytes, so data sizes are 0, 1, 2 or 4.
    const std::size_t data_size = size_code == 3 ? 4 : size_code;
    if (descriptor.size() - (at + 1) < data_size) return std::nullopt;
    std::uint32_t value = 0;
    // Item data is little-endian; 0x95 0x40 is a global Report Count of 64.
    for (std::size_t i = 0; i < data_size; ++i) value |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
    at += 1 + data_size;

    const std::uint8_t type = (prefix >> 2) & 0x3u;
    const std::uint8_t tag = prefix >> 4;
    if (type == kTypeGlobal) {
      switch (tag) {
        case kGlobalReportSize: globals.report_size = value; break;
        case kGlobalReportCount: globals.report_count = value; break;
        case kGlobalReportId:
          if (value == 0 || value > 0xFF) return std::nullopt;
          globals.report_id = value;
          break;
        case kGlobalPush:
          if (depth == kMaxPushDepth) return std::nullopt;
          stack[depth++] = globals;
          break;
        case kGlobalPop:
          if (depth == 0) return std::nullopt;
          globals = stack[--depth];
          break;
        default: break;
      }
    } else if (type == kTypeMain && tag == kMainFeature) {
      // The first Feature item for an ID creates its entry at 0.
      std::uint64_t& bits = feature_bits[globals.report_id];
      // The product of two 32-bit values fits in 64 bits. Checking after every addition keeps the
      // running sum small enough that the next addition cannot overflow.
      bits += static_cast<std::uint64_t>(globals.report_size) * globals.report_count;
      if (bits > kMaxReportBits) return std::nullopt;
    }
  }

  std::uint64_t longest = 0;
  // Bits are rounded up to whole bytes: a Report Size of 8 with a Report Count of 63 gives 504
  // bits, which is 63 bytes, so the function returns 64.
  for (const auto& [id, bits] : feature_bits) longest = std::max(longest, (bits + 7) / 8);
  if (feature_bits.empty()) return 0;
  // The report ID byte is counted even when the descriptor declares no IDs.
  return static_cast<std::size_t>(longest + 1);
}

}  // namespace tagport
