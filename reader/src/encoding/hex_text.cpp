// SPDX-License-Identifier: MIT
#include "encoding/hex_text.h"

#include "status.h"
#include "tagport.h"

namespace tagport {

namespace {

// Indexed by four bits at a time, so each byte gives two upper-case digits: 0x3C gives '3' then
// 'C'.
constexpr char kDigits[] = "0123456789ABCDEF";

// The value of one hexadecimal digit in either case ('b' gives 11), or -1 for any other character,
// which from_hex_text takes as refusal.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void to_hex_text(std::span<const std::uint8_t> bytes, char* text) {
  for (std::uint8_t b : bytes) {
    *text++ = kDigits[b >> 4];
    *text++ = kDigits[b & 0x0F];
  }
  *text = '\0';
}

bool from_hex_text(const char* text, std::uint8_t* bytes, std::size_t count) {
  // An odd count leaves its last character alone.
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const int high = nibble(text[i]);
    if (high < 0) return false;
    const int low = nibble(text[i + 1]);
    if (low < 0) return false;
    // The first character of a pair gives the high four bits: "7f" gives 7 * 16 + 15 = 0x7F.
    bytes[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  bytes[count / 2] = 0;
  return true;
}

}  // namespace tagport

extern "C" {

std::int16_t TAGPORT_CALL hex_a(const std::uint8_t* bytes, char* text, std::uint8_t count) {
  if (bytes == nullptr || text == nullptr) return tagport::status::kArgument;
  tagport::to_hex_text(std::span(bytes, count), text);
  return tagport::status::kOk;
}

std::int16_t TAGPORT_CALL a_hex(const char* text, std::uint8_t* bytes, std::uint8_t count) {
  if (text == nullptr || bytes == nullptr) return tagport::status::kArgument;
  // A bad character gives -1 rather than a status constant.
  return tagport::from_hex_text(text, bytes, count) ? tagport::status::kOk : std::int16_t{-1};
}

}  // extern "C"
