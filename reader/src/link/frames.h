// SPDX-License-Identifier: MIT
// What the two links (serial and USB HID) have in common: how often they
// try, the buffer a reply frame is collected in, and what they hand back of
// a good reply frame. The exchange picks the link by the library state's
// link kind; neither link knows the other.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "backends/hid_descriptor.h"

namespace tagport {

// Each step of a link (handshake, report write, reply) is tried this often.
inline constexpr int kLinkAttempts = 3;

// The largest frame either link collects: a USB feature report.
using FrameBuffer = std::array<std::uint8_t, kMaxFeatureReportLength>;

// What a link brings back of one good reply frame: the reader's status byte
// and the reply data, inside the buffer the link was given.
struct ReplyFrame {
  std::uint8_t status = 0;
  std::span<const std::uint8_t> data;
};

}  // namespace tagport
