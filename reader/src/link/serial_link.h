// SPDX-License-Identifier: MIT
// The serial link: STX handshake, the command body DLE-stuffed and closed
// by DLE ETX with its XOR, CRC-16 or CRC-8 check, and the reply taken in
// with DLE (accepted) or NAK (sent again). Every step runs with the
// library's serial deadlines and retries; the port itself is the backend's.
#pragma once

#include <cstdint>
#include <span>

#include "link/frames.h"

namespace tagport {

// Frames and sends one command. 0, or TAGPORT_E_NO_ANSWER when the handle
// is no serial port or the handshake stays unanswered three times.
std::int16_t serial_send(std::int32_t handle, std::uint8_t command, std::span<const std::uint8_t> payload);

// Takes in one reply frame: 0 with `frame` pointing into `buffer`, or
// TAGPORT_E_NO_ANSWER, TAGPORT_E_CHECK or TAGPORT_E_REPLY_TOO_LONG.
std::int16_t serial_receive(std::int32_t handle, FrameBuffer& buffer, ReplyFrame& frame);

}  // namespace tagport
