// SPDX-License-Identifier: MIT
#include "field_text.h"

#include <algorithm>
#include <cstdio>

namespace tagctl {

namespace {

constexpr int kMissesBeforeGone = 2;

std::string hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

}  // namespace

std::string FieldCard::line() const {
  std::string text = family;
  text.resize(std::max<std::size_t>(text.size() + 1, 11), ' ');
  return text + id + (details.empty() ? "" : "  " + details);
}

std::string atqa_text(std::array<std::uint8_t, 2> atqa) { return hex2(atqa[1]) + hex2(atqa[0]); }

std::string type_a_card_type(std::array<std::uint8_t, 2> atqa, std::uint8_t sak) {
  const bool double_uid = (atqa[0] & 0xC0) == 0x40;  // ATQA bits 7-6: UID size
  switch (sak) {
    case 0x00: return "MIFARE Ultralight or NTAG";
    case 0x08: return double_uid ? "MIFARE Classic 1K (7-byte UID) or MIFARE Plus 2K" : "MIFARE Classic 1K";
    case 0x09: return "MIFARE Mini";
    case 0x10: return "MIFARE Plus 2K";
    case 0x11: return "MIFARE Plus 4K";
    case 0x18: return "MIFARE Classic 4K";
    case 0x28: return "MIFARE Classic 1K and ISO 14443-4 (dual interface)";
    case 0x38: return "MIFARE Classic 4K and ISO 14443-4 (dual interface)";
    case 0x88: return "MIFARE Classic 1K";
    default: break;
  }
  if ((sak & 0x20) != 0) return "ISO 14443-4 processor card";
  return "card type unknown (SAK " + hex2(sak) + ")";
}

FieldWatch::Changes FieldWatch::update(const std::vector<FieldCard>& seen) {
  Changes changes;
  for (Present& present : present_) {
    const bool still =
        std::any_of(seen.begin(), seen.end(), [&](const FieldCard& c) { return c.same_card(present.card); });
    present.missed = still ? 0 : present.missed + 1;
    if (present.missed >= kMissesBeforeGone) changes.left.push_back(present.card);
  }
  std::erase_if(present_, [](const Present& present) { return present.missed >= kMissesBeforeGone; });
  for (const FieldCard& card : seen) {
    const bool known =
        std::any_of(present_.begin(), present_.end(), [&](const Present& p) { return p.card.same_card(card); });
    if (!known) {
      present_.push_back({card, 0});
      changes.arrived.push_back(card);
    }
  }
  return changes;
}

}  // namespace tagctl
