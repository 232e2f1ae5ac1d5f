// SPDX-License-Identifier: MIT
// The reader's own memory: 512 bytes, 16-bit addresses travelling low byte
// first, moved in pieces of at most 40 bytes. The user area, the settings
// bytes and the serial number of the peripherals live there, and so does the
// RS-485 setting of the link's rf_set_485.
#pragma once

#include <cstdint>

namespace tagport {

// `count` bytes (1..512) at `address` (0..511), in address order; the first
// failing piece ends the transfer with its status, the pieces before it stay
// moved (a read leaves them in `data`). -48, nothing sent, for an address
// above 511, a count outside 1..512 or a null `data`.
std::int16_t read_reader_memory(std::int32_t handle, std::uint16_t address, std::uint16_t count, std::uint8_t* data);
std::int16_t write_reader_memory(std::int32_t handle, std::uint16_t address, std::uint16_t count,
                                 const std::uint8_t* data);

}  // namespace tagport
