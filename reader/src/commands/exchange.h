// SPDX-License-Identifier: MIT
// The one exchange with the reader. Every reader command of the library goes
// through these three routines. They hand the frame to the link of the
// current link kind (link/serial_link.h or link/hid_link.h, which frame,
// check and retry), hold the reply's length to what the command allows,
// map failures onto the library's statuses and write the frame trace. No
// OS calls here: the backends make those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tagport {

// A command as the link sends it: its code, and the name the trace gives it.
struct CommandId {
  std::uint8_t code;
  std::string_view name;
};

// Builds and sends one command frame (payload: 0..255 bytes) on the current
// link kind. Returns 0 or a negative status (-37 for handle 0, -17 when the
// serial handshake stays unanswered, -1 when HID reports cannot be written,
// -48 when the payload is longer than 255 bytes or does not fit the HID report).
std::int16_t send_frame(std::int32_t handle, CommandId command, std::span<const std::uint8_t> payload);

// Waits for one reply and checks it. Returns 0 with the D reply data bytes
// copied to the front of reply_room (last reply length := D), the reader's
// reply status 1..255 (nothing copied), or a negative status. A good reply
// brings at least `shortest` and at most reply_room.size() data bytes: a
// longer one is refused with TAGPORT_E_REPLY_TOO_LONG, a shorter one with
// TAGPORT_E_REPLY_TOO_SHORT, and then nothing is written and the last reply
// length stays as it was. (A `shortest` beyond the room refuses every reply
// that carries data: the command asked for more than a reply can hold.)
std::int16_t receive_reply(std::int32_t handle, CommandId command, std::span<std::uint8_t> reply_room,
                           std::size_t shortest = 0);

// send_frame, then, when that returned 0, receive_reply.
std::int16_t exchange(std::int32_t handle, CommandId command, std::span<const std::uint8_t> payload,
                      std::span<std::uint8_t> reply_room, std::size_t shortest = 0);

}  // namespace tagport
