// SPDX-License-Identifier: MIT
#include "link/hid_link.h"

#include <algorithm>
#include <array>
#include <optional>

#include "backends/platform.h"
#include "checks.h"
#include "link/handles.h"
#include "link/state.h"
#include "link/trace.h"
#include "status.h"

namespace tagport {

namespace {

using Report = FrameBuffer;

// Polls the reply report until the reader has its reply ready. On 0, `frame`
// holds the report from byte 1 on: frame_length bytes as the device sent
// them (a device may send fewer than its reports hold), the rest zero.
std::int16_t hid_read_report(std::int32_t handle, HidTransport& device, FrameBuffer& frame, std::size_t& frame_length) {
  const LibraryState& state = library_state();
  const std::size_t report_length = state.feature_report_length;
  if (report_length < 2 || report_length > kMaxFeatureReportLength) return status::kHidIo;

  const std::uint32_t start = platform::tick_ms();
  platform::sleep_ms(state.poll_interval_ms);
  for (int reads = 1;; ++reads) {
    Report report{};
    report[0] = kHidReportId;
    const std::optional<std::size_t> received = device.get_feature(std::span(report).first(report_length));
    if (!received) {
      if (trace::link()) trace::link_step(handle, {"usb report 6 could not be read, read ", reads});
      return status::kHidIo;
    }
    if (*received < 2) {
      if (trace::link())
        trace::link_step(handle, {"usb report of ", static_cast<int>(*received), " bytes at read ", reads});
      return status::kReplyTooShort;
    }
    if (report[0] != kHidReportId) {
      if (trace::link()) trace::link_step(handle, {"usb report ", report[0], " came instead of report 6"});
      return status::kReportId;
    }
    if (report[1] != kHidNotReady) {
      frame.fill(0);
      frame_length = std::min(*received, report_length) - 1;
      std::copy_n(report.begin() + 1, frame_length, frame.begin());
      if (trace::link()) trace::link_step(handle, {"usb report 6 ready at read ", reads});
      return status::kOk;
    }
    platform::sleep_ms(state.poll_interval_ms);
    // Unsigned difference: the tick counter may wrap.
    if (static_cast<std::uint32_t>(platform::tick_ms() - start) >= state.reply_timeout_ms) {
      if (trace::link()) trace::link_step(handle, {"usb report 6 not ready after ", reads, " reads"});
      return status::kNoAnswer;
    }
  }
}

}  // namespace

std::int16_t hid_send(std::int32_t handle, std::uint8_t command, std::span<const std::uint8_t> payload) {
  LibraryState& state = library_state();
  const std::size_t report_length = state.feature_report_length;
  // Report ID, STX, sequence, command, length, payload, check, DLE, ETX.
  if (payload.size() + 8 > report_length || report_length > kMaxFeatureReportLength) return status::kArgument;

  Report report{};
  report[0] = kHidReportId;
  report[1] = kStx;
  report[2] = state.sequence++;
  report[3] = command;
  report[4] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), report.begin() + 5);
  const std::size_t check_at = 5 + payload.size();
  report[check_at] = hid_check(std::span(report).subspan(2, 3 + payload.size()));
  report[check_at + 1] = kDle;
  report[check_at + 2] = kEtx;

  HidTransport* device = hid_transport(handle);
  if (device == nullptr) return status::kHidIo;
  for (int attempt = 1; attempt <= kLinkAttempts; ++attempt) {
    if (device->set_feature(std::span(report).first(report_length))) {
      if (trace::link()) trace::link_step(handle, {"usb report 6 sent"}, std::span(report).subspan(1, check_at + 2));
      return status::kOk;
    }
    if (trace::link()) trace::link_step(handle, {"usb report 6 not taken, try ", attempt, " of 3"});
  }
  return status::kHidIo;
}

std::int16_t hid_receive(std::int32_t handle, FrameBuffer& buffer, ReplyFrame& reply) {
  HidTransport* device = hid_transport(handle);
  if (device == nullptr) return status::kHidIo;

  std::size_t frame_length = 0;
  std::int16_t last = status::kCheck;
  bool have_frame = false;
  for (int attempt = 0; attempt < kLinkAttempts && !have_frame; ++attempt) {
    last = hid_read_report(handle, *device, buffer, frame_length);
    have_frame = last == status::kOk && buffer[0] == kStx;
  }
  // A report that was ready but held no frame counts as a broken reply.
  if (!have_frame) return last == status::kOk ? status::kCheck : last;

  // STX, sequence, status, D, D data bytes, check.
  const std::size_t data_length = buffer[3];
  // The frame from STX on, as a whole report holds it and as the device sent it.
  const std::size_t frame_room = std::size_t{library_state().feature_report_length} - 1;
  if (5 + data_length > frame_room) return status::kReplyTooLong;
  // The zeros after a short report are not the reader's bytes, even when the
  // check would take them.
  if (5 + data_length > frame_length) return status::kReplyTooShort;
  if (trace::link()) trace::link_step(handle, {"usb reply frame"}, std::span(buffer).first(5 + data_length));
  if (hid_check(std::span(buffer).subspan(1, 3 + data_length)) != buffer[4 + data_length]) return status::kCheck;
  reply.status = buffer[2];
  reply.data = std::span(buffer).subspan(4, data_length);
  return status::kOk;
}

}  // namespace tagport
