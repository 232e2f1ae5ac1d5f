// SPDX-License-Identifier: MIT
// What the kernel's hidraw driver answers for a USB reader, with tagsim's
// reader model behind the feature reports: the ioctls the reader library
// uses (raw info, report descriptor, set and get feature report), each
// answered as hidraw answers them. No FUSE here: the server hands each
// ioctl's buffer in and the result back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tagsim/tagsim.h"

namespace hidrawsim {

struct DeviceOptions {
  std::uint16_t vendor = 0x10C4;
  std::uint16_t product = 0x82CD;
  // Feature report length with the report ID byte, as the descriptor
  // declares it (the reader model takes reports of this length only).
  std::size_t report_length = 65;
  // False: the descriptor declares an input report of that length and no
  // feature report.
  bool feature_report = true;
  // Reply reads answered 0x60 (not ready) before each reply.
  int busy_polls = 1;
  // Feature reports answered before the device goes away (an unplugged
  // reader); none when negative.
  int vanish_after = -1;
  // Feature reports answered before the device stops answering: from then
  // on each one fails with ETIMEDOUT after stall_ms, as a USB control
  // transfer that times out does; none when negative.
  int stall_after = -1;
  int stall_ms = 5000;
  // The size field of the descriptor answer when set, whatever the
  // descriptor's length: a device (or a driver) whose answer lies.
  std::optional<std::uint32_t> descriptor_size_field;
  // One line per command on standard error.
  bool log = false;
};

// A vendor-defined report descriptor: one feature report with ID 6 and
// report_length - 1 bytes (or an input report instead).
std::vector<std::uint8_t> report_descriptor(std::size_t report_length, bool feature_report);

class SimulatedHidraw {
 public:
  explicit SimulatedHidraw(const DeviceOptions& options);

  tagsim::HidReader& reader() { return reader_; }

  // One ioctl: `argument` is its buffer, as long as the command number says.
  // Returns the ioctl's result (>= 0) or -errno; nullopt once the device has
  // gone away, when nothing is answered any more.
  std::optional<int> ioctl(unsigned int command, std::span<std::uint8_t> argument);

 private:
  std::optional<int> feature_report(bool set, std::span<std::uint8_t> report);

  const DeviceOptions options_;
  const std::vector<std::uint8_t> descriptor_;
  tagsim::HidReader reader_;
  std::unique_ptr<tagport::HidTransport> transport_;
  int reports_answered_ = 0;
  bool gone_ = false;
};

}  // namespace hidrawsim
