// SPDX-License-Identifier: MIT
// Frame checks of the reader protocol, shared by the library and the reader
// simulator. All run over bytes in frame order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tagport {

// Framing bytes of the serial link (STX and DLE ETX also wrap a HID frame).
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kNak = 0x15;

// The ID of the USB link's feature reports, and what byte 1 of a reply
// report holds while the reader is still working on the reply.
inline constexpr std::uint8_t kHidReportId = 0x06;
inline constexpr std::uint8_t kHidNotReady = 0x60;

// Check modes of the serial link. Only these three values are ever stored.
enum class CheckMode : std::uint8_t { Xor = 0x00, Crc16 = 0x01, Crc8 = 0x81 };

constexpr bool is_check_mode(std::uint8_t value) { return value == 0x00 || value == 0x01 || value == 0x81; }

std::uint8_t xor_check(std::span<const std::uint8_t> bytes);

// Polynomial 0x1021, not reflected, no final XOR; the register starts at
// 0xC78C, not at the usual 0xFFFF. Sent high byte first.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Polynomial 0x1D, not reflected, register starts at 0xC7.
std::uint8_t crc8(std::span<const std::uint8_t> bytes);

// The HID frame check: x = XOR of the bytes, then x + table[x & 0x0F].
std::uint8_t hid_check(std::span<const std::uint8_t> bytes);

// Number of check bytes the mode appends (1 or 2).
constexpr std::size_t check_size(CheckMode mode) { return mode == CheckMode::Crc16 ? 2 : 1; }

// Writes the check of `bytes` in `mode` into `out` (check_size(mode) bytes).
void put_check(CheckMode mode, std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out);

// A received serial body (check bytes included) is good when the check run
// over all of it comes out 0.
bool body_check_ok(CheckMode mode, std::span<const std::uint8_t> body_with_check);

}  // namespace tagport
