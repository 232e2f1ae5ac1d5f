// SPDX-License-Identifier: MIT
#include "commands/exchange.h"

#include <algorithm>

#include "link/frames.h"
#include "link/hid_link.h"
#include "link/serial_link.h"
#include "link/state.h"
#include "link/trace.h"
#include "status.h"

namespace tagport {

namespace {

// A good frame's data to the caller, when the reader accepted the command
// and the data have the length the command's reply must have.
std::int16_t deliver(const ReplyFrame& frame, std::span<std::uint8_t> reply_room, std::size_t shortest) {
  // A nonzero reader status is passed back as it stands, with nothing copied. Length is checked
  // against the room before the shortest, so when the shortest exceeds the room, a reply with data
  // is refused as too long.
  if (frame.status != 0) return frame.status;
  if (frame.data.size() > reply_room.size()) return status::kReplyTooLong;
  if (frame.data.size() < shortest) return status::kReplyTooShort;
  std::copy(frame.data.begin(), frame.data.end(), reply_room.begin());
  // Recorded only after a successful copy, so a refused or failed reply leaves the earlier length
  // in place.
  library_state().last_reply_length = static_cast<std::uint8_t>(frame.data.size());
  return status::kOk;
}

}  // namespace

std::int16_t send_frame(std::int32_t handle, CommandId command, std::span<const std::uint8_t> payload) {
  // Handle 0 is refused before any trace line or link call.
  if (handle == 0) return status::kHandleZero;
  // An oversize payload is refused before tracing or sending, so no trace line shows it.
  if (payload.size() > 255) return status::kArgument;
  if (trace::frames()) trace::command(handle, command.code, command.name, payload);
  // The link kind is read from the library state on each call, so a change takes effect at the
  // next frame.
  const std::int16_t sent = library_state().link_kind == LinkKind::Hid ? hid_send(handle, command.code, payload)
                                                                       : serial_send(handle, command.code, payload);
  // A frame that never went out ends its exchange here.
  if (sent != status::kOk && trace::frames()) trace::reply(handle, command.code, command.name, sent, {}, false);
  return sent;
}

std::int16_t receive_reply(std::int32_t handle, CommandId command, std::span<std::uint8_t> reply_room,
                           std::size_t shortest) {
  if (handle == 0) return status::kHandleZero;
  // The frame buffer and parsed frame are local to each receive, so nothing carries over between
  // replies.
  FrameBuffer buffer;
  ReplyFrame frame;
  std::int16_t result = library_state().link_kind == LinkKind::Hid ? hid_receive(handle, buffer, frame)
                                                                   : serial_receive(handle, buffer, frame);
  // Separates a link failure (no frame came) from a reply the reader sent but that was refused,
  // which the trace reports differently.
  const bool reply_came = result == status::kOk;
  if (reply_came) result = deliver(frame, reply_room, shortest);
  if (trace::frames()) trace::reply(handle, command.code, command.name, result, frame.data, reply_came);
  return result;
}

std::int16_t exchange(std::int32_t handle, CommandId command, std::span<const std::uint8_t> payload,
                      std::span<std::uint8_t> reply_room, std::size_t shortest) {
  // When sending fails, no receive is attempted; the send's own trace line closes the exchange.
  const std::int16_t sent = send_frame(handle, command, payload);
  if (sent != status::kOk) return sent;
  return receive_reply(handle, command, reply_room, shortest);
}

}  // namespace tagport
