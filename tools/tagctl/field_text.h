// SPDX-License-Identifier: MIT
// The cards and tags in the reader's field as scan and watch show them, and
// the bookkeeping that tells when one arrives and leaves. Pure text, no
// reader code.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tagctl {

// One card or tag seen: its family ("type A", "ISO 15693", "SRIX4K",
// "type B", "AT080"), what identifies it in that family (a UID, a PUPI, a
// serial number; hexadecimal), what else it told, as text and as JSON.
struct FieldCard {
  std::string family;
  std::string id;
  std::string details;
  nlohmann::json json;  // "family", "uid" and the family's own keys

  // "type A     3A5C719E  ATQA 0004, SAK 08, MIFARE Classic 1K"
  std::string line() const;
  bool same_card(const FieldCard& other) const { return family == other.family && id == other.id; }
};

// The card type a type A card's answers imply ("MIFARE Classic 1K"). `atqa`
// as the card sends it (least significant byte first), written 0004.
std::string type_a_card_type(std::array<std::uint8_t, 2> atqa, std::uint8_t sak);
std::string atqa_text(std::array<std::uint8_t, 2> atqa);

// Which cards came and went between two looks at the field. A card counts
// as gone once two looks in a row missed it, so that one poor look does not
// make it leave and arrive again.
class FieldWatch {
 public:
  struct Changes {
    std::vector<FieldCard> arrived;
    std::vector<FieldCard> left;
  };
  Changes update(const std::vector<FieldCard>& seen);

 private:
  struct Present {
    FieldCard card;
    int missed = 0;
  };
  std::vector<Present> present_;
};

}  // namespace tagctl
