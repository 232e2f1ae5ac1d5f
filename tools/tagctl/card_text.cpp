// SPDX-License-Identifier: MIT
#include "card_text.h"

#include <cstdio>

#include "block_text.h"

namespace tagctl {

namespace {

std::string hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

struct Meaning {
  std::uint16_t status_word;
  std::string_view text;
};

// clang-format off
constexpr Meaning kStatusWords[] = {
    {0x9000, "done"},
    {0x6282, "the file ended before all the bytes asked for"},
    {0x6700, "wrong length"},
    {0x6982, "security status not satisfied"},
    {0x6985, "conditions of use not satisfied"},
    {0x6986, "command not allowed: no file selected"},
    {0x6A82, "file or application not found"},
    {0x6A86, "wrong parameters P1 P2"},
    {0x6B00, "offset outside the file"},
    {0x6D00, "instruction not supported"},
    {0x6E00, "class not supported"},
};
// clang-format on

// The error codes of ISO 15693 that a tag answers with.
// clang-format off
constexpr std::pair<int, std::string_view> kTagErrors[] = {
    {0x01, "the tag does not support the command"},
    {0x02, "the tag did not recognise the command"},
    {0x03, "the tag does not support the option"},
    {0x0F, "the tag reported an error without a reason"},
    {0x10, "the block is not available"},
    {0x11, "the block is already locked"},
    {0x12, "the block is locked and cannot be changed"},
    {0x13, "the block could not be written"},
    {0x14, "the block could not be locked"},
};
// clang-format on

}  // namespace

std::string status_word_text(std::uint16_t status_word) {
  const std::string code = hex2(status_word >> 8) + hex2(status_word);
  for (const Meaning& meaning : kStatusWords) {
    if (meaning.status_word == status_word) return code + " (" + std::string(meaning.text) + ")";
  }
  const unsigned sw1 = status_word >> 8, sw2 = status_word & 0xFF;
  if (sw1 == 0x61) return code + " (done, " + std::to_string(sw2) + " more bytes to fetch)";
  if (sw1 == 0x6C) return code + " (wrong Le: the card has " + std::to_string(sw2) + " bytes)";
  if (sw1 == 0x63 && (sw2 & 0xF0) == 0xC0) {
    return code + " (verification failed, " + std::to_string(sw2 & 0x0F) + " tries left)";
  }
  return code + " (a status word tagctl does not know)";
}

bool status_word_done(std::uint16_t status_word) {
  const unsigned sw1 = status_word >> 8;
  return status_word == 0x9000 || sw1 == 0x61 || sw1 == 0x62;
}

std::string vicinity_status_text(int status) {
  const std::string cause = vicinity_cause(status);
  return cause.empty() ? explain_status(status) : cause;
}

std::string vicinity_cause(int status) {
  for (const auto& [code, text] : kTagErrors) {
    if (code == status) return std::string(text) + " (ISO 15693 error " + hex2(static_cast<unsigned>(code)) + ")";
  }
  return {};
}

std::string uid_text(std::span<const std::uint8_t, 8> card_order) {
  std::string text;
  for (auto it = card_order.rbegin(); it != card_order.rend(); ++it) text += hex2(*it);
  return text;
}

std::optional<VicinityUid> parse_uid(std::string_view text) {
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    return std::nullopt;
  }
  VicinityUid uid{};
  for (std::size_t i = 0; i < uid.size(); ++i) {
    const std::string pair(text.substr(2 * i, 2));
    uid[uid.size() - 1 - i] = static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16));
  }
  return uid;
}

std::string system_information_text(std::span<const std::uint8_t> area) {
  // Length, information flags, UID (8), then the fields the flags announce.
  if (area.size() < 10 || area[0] < 9) return "no system information";
  const std::uint8_t flags = area[1];
  std::size_t at = 10;
  std::string text;
  const auto field = [&](int bit, const auto& describe) {
    if ((flags & (1u << bit)) == 0) return;
    if (at > area[0] || at >= area.size()) return;
    if (!text.empty()) text += ", ";
    text += describe(area[at++]);
  };
  field(0, [](std::uint8_t value) { return "DSFID " + hex2(value); });
  field(1, [](std::uint8_t value) { return "AFI " + hex2(value); });
  field(2, [](std::uint8_t value) { return std::to_string(value + 1) + " blocks of 4 bytes"; });
  field(3, [](std::uint8_t value) { return "IC reference " + hex2(value); });
  return text.empty() ? "no optional information" : text;
}

}  // namespace tagctl
