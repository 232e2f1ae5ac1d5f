// SPDX-License-Identifier: MIT
#include "link/serial_link.h"

#include <algorithm>
#include <array>

#include "checks.h"
#include "link/handles.h"
#include "link/state.h"
#include "link/trace.h"
#include "status.h"

namespace tagport {

namespace {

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

}  // namespace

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

  for (int attempt = 1; attempt <= kLinkAttempts; ++attempt) {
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

std::int16_t serial_receive(std::int32_t handle, FrameBuffer& buffer, ReplyFrame& frame) {
  LibraryState& state = library_state();
  SerialTransport* port = serial_transport(handle);
  if (port == nullptr) return status::kNoAnswer;

  const std::size_t check_bytes = check_size(state.check_mode);
  bool last_read_failed = false;
  for (int attempt = 1; attempt <= kLinkAttempts; ++attempt) {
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

}  // namespace tagport
