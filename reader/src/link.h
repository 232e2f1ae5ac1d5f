// The one exchange with the reader. Every reader command of the library goes
// through these three routines; they pick the frame format of the current
// link kind (serial or USB HID), check replies, retry and map failures onto
// the library's statuses. No OS calls here: the transports do those.
#pragma once

#include <cstdint>
#include <span>

namespace tagport {

// Builds and sends one command frame (payload: 0..255 bytes) on the current
// link kind. Returns 0 or a negative status (-37 for handle 0, -17 when the
// serial handshake stays unanswered, -1 when HID reports cannot be written,
// -48 when the payload is longer than 255 bytes or does not fit the HID report).
std::int16_t send_frame(std::int32_t handle, std::uint8_t command, std::span<const std::uint8_t> payload);

// Waits for one reply and checks it. Returns 0 with the D reply data bytes
// copied to the front of reply_room (last reply length := D), the reader's
// reply status 1..255 (nothing copied), or a negative status. reply_room is
// the room the export has for the reply data: a longer reply is refused with
// TAGPORT_E_REPLY_TOO_LONG and nothing is written.
std::int16_t receive_reply(std::int32_t handle, std::span<std::uint8_t> reply_room);

// send_frame, then, when that returned 0, receive_reply.
std::int16_t exchange(std::int32_t handle, std::uint8_t command, std::span<const std::uint8_t> payload,
                      std::span<std::uint8_t> reply_room);

}  // namespace tagport
