#include "link.h"

#include <algorithm>
#include <array>

#include "checks.h"
#include "handles.h"
#include "hid_descriptor.h"
#include "platform.h"
#include "state.h"
#include "status.h"
#include "trace.h"

namespace tagport {

namespace {

constexpr int kAttempts = 3;

// ---- Serial link -----------------------------------------------------------

constexpr int kHandshakeTimeoutMs = 20;
constexpr int kReadTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 700;

// A reply body (unstuffed, check included) must stay below this many bytes.
constexpr std::size_t kCollectLimit = 160;
static_assert(kCollectLimit <= kMaxFeatureReportLength);

// Sequence, command, length, payload, up to two check bytes.
using SerialBody = std::array<std::uint8_t, 3 + 255 + 2>;
// The body with every DLE doubled, then DLE ETX.
using StuffedBody = std::array<std::uint8_t, 2 * (3 + 255 + 2) + 2>;

std::span<const std::uint8_t> stuff(std::span<const std::uint8_t> body, StuffedBody& wire) {
  std::size_t length = 0;
  for (const std::uint8_t byte : body) {
    wire[length++] = byte;
    if (byte == kDle) wire[length++] = kDle;
  }
  wire[length++] = kDle;
  wire[length++] = kEtx;
  return std::span(wire).first(length);
}

IoStatus write_byte(SerialTransport& port, std::uint8_t byte, int timeout_ms) {
  return port.write(std::span(&byte, 1), timeout_ms);
}

std::int16_t serial_send(std::int32_t handle, std::uint8_t command, std::span<const std::uint8_t> payload) {
  LibraryState& state = library_state();
  SerialBody body{};
  body[0] = state.sequence++;
  body[1] = command;
  body[2] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), body.begin() + 3);
  const std::size_t covered = 3 + payload.size();
  const std::size_t length = covered + check_size(state.check_mode);
  put_check(state.check_mode, std::span(body).first(covered), std::span(body).subspan(covered));
  StuffedBody stuffed{};
  const auto wire = stuff(std::span(body).first(length), stuffed);

  SerialTransport* port = serial_transport(handle);
  if (port == nullptr) return status::kNoAnswer;

  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    port->clear_errors();
    port->purge();
    // The reader answers STX with one byte of its own when it is ready for a
    // frame; its value means nothing to us.
    std::uint8_t answer = 0;
    if (write_byte(*port, kStx, kHandshakeTimeoutMs) != IoStatus::Ok ||
        port->read_byte(answer, kHandshakeTimeoutMs) != IoStatus::Ok) {
      if (trace::link()) trace::link_step(handle, {"serial handshake ", attempt, " of 3 unanswered"});
      continue;
    }
    if (trace::link()) trace::link_step(handle, {"serial handshake ", attempt, " answered"}, std::span(&answer, 1));

    // Lost bytes here show up as a failed reply, so the write's result is
    // not examined.
    port->write(wire, kWriteTimeoutMs);
    // The reader's acknowledgement, ignored.
    const bool acknowledged = port->read_byte(answer, kReadTimeoutMs) == IoStatus::Ok;
    if (trace::link()) {
      trace::link_step(handle, {"serial body sent"}, wire);
      if (acknowledged) {
        trace::link_step(handle, {"serial body acknowledged"}, std::span(&answer, 1));
      } else {
        trace::link_step(handle, {"serial body not acknowledged"});
      }
    }
    return status::kOk;
  }
  return status::kNoAnswer;
}

enum class Collected { Complete, ReadFailed, Overlong };

// Collects one DLE-stuffed body after the reader's STX. A DLE followed by
// anything but DLE ends the body; that byte (normally ETX) is not examined.
Collected collect_body(SerialTransport& port, std::span<std::uint8_t, kCollectLimit> body, std::size_t& length) {
  length = 0;
  while (length < kCollectLimit) {
    std::uint8_t byte = 0;
    if (port.read_byte(byte, kReadTimeoutMs) != IoStatus::Ok) return Collected::ReadFailed;
    if (byte == kDle) {
      std::uint8_t next = 0;
      if (port.read_byte(next, kReadTimeoutMs) != IoStatus::Ok) return Collected::ReadFailed;
      if (next != kDle) return Collected::Complete;
    }
    body[length++] = byte;
  }
  return Collected::Overlong;
}

// What a link brings back of one good reply frame: the reader's status byte
// and the reply data, inside the buffer the link was given.
struct ReplyFrame {
  std::uint8_t status = 0;
  std::span<const std::uint8_t> data;
};

// The largest frame either link collects: a USB feature report.
using FrameBuffer = std::array<std::uint8_t, kMaxFeatureReportLength>;

std::int16_t serial_receive(std::int32_t handle, FrameBuffer& buffer, ReplyFrame& frame) {
  LibraryState& state = library_state();
  SerialTransport* port = serial_transport(handle);
  if (port == nullptr) return status::kNoAnswer;

  const std::size_t check_bytes = check_size(state.check_mode);
  bool last_read_failed = false;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::uint8_t first = 0;
    if (port->read_byte(first, kReadTimeoutMs) != IoStatus::Ok) {
      if (trace::link()) trace::link_step(handle, {"serial reply ", attempt, ": no STX in time"});
      return status::kNoAnswer;
    }
    last_read_failed = false;
    if (first != kStx) {  // noise: this attempt is used up
      if (trace::link())
        trace::link_step(handle, {"serial reply ", attempt, " begins with noise"}, std::span(&first, 1));
      continue;
    }

    write_byte(*port, kDle, kWriteTimeoutMs);  // invites the body
    const auto body = std::span(buffer).first<kCollectLimit>();
    std::size_t length = 0;
    const Collected collected = collect_body(*port, body, length);
    const auto received = std::span<const std::uint8_t>(body).first(length);
    if (collected != Collected::Complete) {
      last_read_failed = collected == Collected::ReadFailed;
      if (trace::link()) {
        trace::link_step(handle, {"serial reply ", attempt, last_read_failed ? " broken off" : " overlong"}, received);
      }
      continue;
    }

    // An empty or truncated body can pass the XOR check by accident; it is
    // as broken as a bad check and gets the reader to repeat.
    if (length < 3 + check_bytes || !body_check_ok(state.check_mode, received)) {
      write_byte(*port, kNak, kWriteTimeoutMs);
      if (trace::link()) trace::link_step(handle, {"serial reply ", attempt, " failed its check, NAK sent"}, received);
      continue;
    }
    write_byte(*port, kDle, kWriteTimeoutMs);  // acknowledges the reply
    if (trace::link()) trace::link_step(handle, {"serial reply ", attempt, " taken, DLE sent"}, received);

    // A length byte that promises more than the body holds spoils a reply
    // with data; a refusal passes no data on, and keeps its status.
    const std::size_t data_length = body[2];
    const bool whole = 3 + data_length + check_bytes <= length;
    frame.status = body[1];
    if (!whole && frame.status == 0) return status::kReplyTooLong;
    frame.data = received.subspan(3, whole ? data_length : 0);
    return status::kOk;
  }
  return last_read_failed ? status::kNoAnswer : status::kCheck;
}

// ---- USB HID link ----------------------------------------------------------

using Report = FrameBuffer;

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
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (device->set_feature(std::span(report).first(report_length))) {
      if (trace::link()) trace::link_step(handle, {"usb report 6 sent"}, std::span(report).subspan(1, check_at + 2));
      return status::kOk;
    }
    if (trace::link()) trace::link_step(handle, {"usb report 6 not taken, try ", attempt, " of 3"});
  }
  return status::kHidIo;
}

// Polls the reply report until the reader has its reply ready. On 0, `frame`
// holds the report from byte 1 on (frame_length bytes, the rest zero).
std::int16_t hid_read_report(std::int32_t handle, HidTransport& device, FrameBuffer& frame, std::size_t& frame_length) {
  const LibraryState& state = library_state();
  const std::size_t report_length = state.feature_report_length;
  if (report_length < 2 || report_length > kMaxFeatureReportLength) return status::kHidIo;

  const std::uint32_t start = platform::tick_ms();
  platform::sleep_ms(state.poll_interval_ms);
  for (int reads = 1;; ++reads) {
    Report report{};
    report[0] = kHidReportId;
    if (!device.get_feature(std::span(report).first(report_length))) {
      if (trace::link()) trace::link_step(handle, {"usb report 6 could not be read, read ", reads});
      return status::kHidIo;
    }
    if (report[0] != kHidReportId) {
      if (trace::link()) trace::link_step(handle, {"usb report ", report[0], " came instead of report 6"});
      return status::kReportId;
    }
    if (report[1] != kHidNotReady) {
      frame.fill(0);
      frame_length = report_length - 1;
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

std::int16_t hid_receive(std::int32_t handle, FrameBuffer& buffer, ReplyFrame& reply) {
  HidTransport* device = hid_transport(handle);
  if (device == nullptr) return status::kHidIo;

  std::size_t frame_length = 0;
  std::int16_t last = status::kCheck;
  bool have_frame = false;
  for (int attempt = 0; attempt < kAttempts && !have_frame; ++attempt) {
    last = hid_read_report(handle, *device, buffer, frame_length);
    have_frame = last == status::kOk && buffer[0] == kStx;
  }
  // A report that was ready but held no frame counts as a broken reply.
  if (!have_frame) return last == status::kOk ? status::kCheck : last;

  // STX, sequence, status, D, D data bytes, check.
  const std::size_t data_length = buffer[3];
  if (5 + data_length > frame_length) return status::kReplyTooLong;
  if (trace::link()) trace::link_step(handle, {"usb reply frame"}, std::span(buffer).first(5 + data_length));
  if (hid_check(std::span(buffer).subspan(1, 3 + data_length)) != buffer[4 + data_length]) return status::kCheck;
  reply.status = buffer[2];
  reply.data = std::span(buffer).subspan(4, data_length);
  return status::kOk;
}

// A good frame's data to the caller, when the reader accepted the command
// and the data have the length the command's reply must have.
std::int16_t deliver(const ReplyFrame& frame, std::span<std::uint8_t> reply_room, std::size_t shortest) {
  if (frame.status != 0) return frame.status;
  if (frame.data.size() > reply_room.size()) return status::kReplyTooLong;
  if (frame.data.size() < shortest) return status::kReplyTooShort;
  std::copy(frame.data.begin(), frame.data.end(), reply_room.begin());
  library_state().last_reply_length = static_cast<std::uint8_t>(frame.data.size());
  return status::kOk;
}

}  // namespace

std::int16_t send_frame(std::int32_t handle, CommandId command, std::span<const std::uint8_t> payload) {
  if (handle == 0) return status::kHandleZero;
  if (payload.size() > 255) return status::kArgument;
  if (trace::frames()) trace::command(handle, command.code, command.name, payload);
  const std::int16_t sent = library_state().link_kind == LinkKind::Hid ? hid_send(handle, command.code, payload)
                                                                       : serial_send(handle, command.code, payload);
  // A frame that never went out ends its exchange here.
  if (sent != status::kOk && trace::frames()) trace::reply(handle, command.code, command.name, sent, {}, false);
  return sent;
}

std::int16_t receive_reply(std::int32_t handle, CommandId command, std::span<std::uint8_t> reply_room,
                           std::size_t shortest) {
  if (handle == 0) return status::kHandleZero;
  FrameBuffer buffer;
  ReplyFrame frame;
  std::int16_t result = library_state().link_kind == LinkKind::Hid ? hid_receive(handle, buffer, frame)
                                                                   : serial_receive(handle, buffer, frame);
  const bool reply_came = result == status::kOk;
  if (reply_came) result = deliver(frame, reply_room, shortest);
  if (trace::frames()) trace::reply(handle, command.code, command.name, result, frame.data, reply_came);
  return result;
}

std::int16_t exchange(std::int32_t handle, CommandId command, std::span<const std::uint8_t> payload,
                      std::span<std::uint8_t> reply_room, std::size_t shortest) {
  const std::int16_t sent = send_frame(handle, command, payload);
  if (sent != status::kOk) return sent;
  return receive_reply(handle, command, reply_room, shortest);
}

}  // namespace tagport
