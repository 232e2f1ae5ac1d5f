// SPDX-License-Identifier: MIT
// The USB HID link: a command frame in feature report 6 (STX, sequence,
// command, length, payload, check, DLE ETX, padded to the device's report
// length), and the reply polled from the same report until the reader no
// longer answers 0x60 (not ready). The device itself is the backend's.
#pragma once

#include <cstdint>
#include <span>

#include "link/frames.h"

namespace tagport {

// Frames and sends one command. 0, TAGPORT_E_ARGUMENT when the payload does
// not fit the report, or TAGPORT_E_HID_IO when the handle is no USB reader
// or the report cannot be written three times.
std::int16_t hid_send(std::int32_t handle, std::uint8_t command, std::span<const std::uint8_t> payload);

// Polls for one reply frame: 0 with `frame` pointing into `buffer`, or
// TAGPORT_E_HID_IO, TAGPORT_E_REPORT_ID, TAGPORT_E_NO_ANSWER,
// TAGPORT_E_CHECK or TAGPORT_E_REPLY_TOO_LONG.
std::int16_t hid_receive(std::int32_t handle, FrameBuffer& buffer, ReplyFrame& frame);

}  // namespace tagport
