// SPDX-License-Identifier: MIT
// Bytes to hexadecimal text and back, for the _hex exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tagport {

// 2 * bytes.size() upper-case characters and a 0 byte into `text`.
void to_hex_text(std::span<const std::uint8_t> bytes, char* text);

// Converts `count` characters into count / 2 bytes, then writes a 0 byte at
// bytes[count / 2]. False at the first character outside 0-9, A-F, a-f: the
// bytes converted before it stay written, no 0 byte is added, and nothing
// after the bad character is read (so a short, 0-terminated text is never
// read past its end).
bool from_hex_text(const char* text, std::uint8_t* bytes, std::size_t count);

}  // namespace tagport
