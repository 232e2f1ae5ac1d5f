// SPDX-License-Identifier: MIT
// Feature report length from a HID report descriptor, the way Windows
// reports it as FeatureReportByteLength: the largest feature report in bytes
// plus one byte for the report ID (also when the device uses no IDs).
// Linux has no call that gives this, and the reader insists on reports of
// exactly this length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tagport {

// The library's report buffers hold this many bytes; a device with longer
// feature reports is skipped.
inline constexpr std::size_t kMaxFeatureReportLength = 300;

// A device qualifies as the reader only with feature reports (report ID
// included) that our buffers hold.
constexpr bool report_length_servable(std::size_t length) { return length != 0 && length <= kMaxFeatureReportLength; }

// 0 when the descriptor declares no feature report; nullopt when it is
// malformed (an item running past the end, Pop without Push, Push nested too
// deeply, report ID 0, or a report longer than 65535 bytes).
std::optional<std::size_t> feature_report_length(std::span<const std::uint8_t> descriptor);

}  // namespace tagport
