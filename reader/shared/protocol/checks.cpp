// SPDX-License-Identifier: MIT
#include "checks.h"

#include <array>

namespace tagport {

namespace {
constexpr std::array<std::uint8_t, 16> kHidCheckTable = {
    0x10, 0xdb, 0x94, 0x55, 0xb6, 0xee, 0x54, 0x4f, 0x1a, 0x89, 0xf3, 0xfe, 0xa5, 0x64, 0x81, 0xaf,
};
}  // namespace

std::uint8_t xor_check(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (std::uint8_t b : bytes) x ^= b;
  return x;
}

// Each byte is XORed into the high half of the register, then shifted out over eight steps. With
// no reflection and no final XOR, running the CRC over a body followed by its own CRC, high byte
// first, leaves 0.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t reg = 0xC78C;
  for (std::uint8_t b : bytes) {
    reg = static_cast<std::uint16_t>(reg ^ (b << 8));
    for (int i = 0; i < 8; ++i) {
      reg = (reg & 0x8000) ? static_cast<std::uint16_t>((reg << 1) ^ 0x1021) : static_cast<std::uint16_t>(reg << 1);
    }
  }
  return reg;
}

// Works like crc16 on an 8-bit register, so a body followed by its crc8 also comes out 0.
std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t reg = 0xC7;
  for (std::uint8_t b : bytes) {
    reg ^= b;
    for (int i = 0; i < 8; ++i) {
      reg = (reg & 0x80) ? static_cast<std::uint8_t>((reg << 1) ^ 0x1D) : static_cast<std::uint8_t>(reg << 1);
    }
  }
  return reg;
}

// The low nibble of the XOR selects the table entry, and the addition wraps modulo 256.
std::uint8_t hid_check(std::span<const std::uint8_t> bytes) {
  const std::uint8_t x = xor_check(bytes);
  return static_cast<std::uint8_t>(x + kHidCheckTable[x & 0x0F]);
}

// The order of the CRC-16 bytes here is what lets body_check_ok check a received body by running
// the same CRC over all of it.
void put_check(CheckMode mode, std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out) {
  switch (mode) {
    case CheckMode::Xor: out[0] = xor_check(bytes); break;
    case CheckMode::Crc16: {
      const std::uint16_t crc = crc16(bytes);
      out[0] = static_cast<std::uint8_t>(crc >> 8);
      out[1] = static_cast<std::uint8_t>(crc & 0xFF);
      break;
    }
    case CheckMode::Crc8: out[0] = crc8(bytes); break;
  }
}

bool body_check_ok(CheckMode mode, std::span<const std::uint8_t> body_with_check) {
  switch (mode) {
    // A body followed by its XOR byte XORs to 0.
    case CheckMode::Xor: return xor_check(body_with_check) == 0;
    case CheckMode::Crc16: return crc16(body_with_check) == 0;
    case CheckMode::Crc8: return crc8(body_with_check) == 0;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

}  // namespace tagport
