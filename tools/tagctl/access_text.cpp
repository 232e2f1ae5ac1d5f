// SPDX-License-Identifier: MIT
#include "access_text.h"

#include <charconv>

#include "card_image.h"
#include "card_layout.h"

namespace tagctl {

namespace {

// Both equals KeyA | KeyB, but allows compares values, so Both is only matched as itself.
enum Who : std::uint8_t { Never = 0, KeyA = 1, KeyB = 2, Both = 3 };

// The published MIFARE Classic meanings, per C1C2C3 (index C1<<2 | C2<<1 | C3).
struct DataRights {
  Who read, write, increment, decrement;
};
// Indexed by the three bits, so "110" is row 6.
constexpr std::array<DataRights, 8> kData = {{
    {Both, Both, Both, Both},     // 000
    {Both, Never, Never, Both},   // 001
    {Both, Never, Never, Never},  // 010
    {KeyB, KeyB, Never, Never},   // 011
    {Both, KeyB, Never, Never},   // 100
    {KeyB, Never, Never, Never},  // 101
    {Both, KeyB, KeyB, Both},     // 110
    {Never, Never, Never, Never}  // 111
}};

struct TrailerRights {
  Who write_key_a, read_access, write_access, read_key_b, write_key_b;
};
constexpr std::array<TrailerRights, 8> kTrailer = {{
    {KeyA, KeyA, Never, KeyA, KeyA},     // 000
    {KeyA, KeyA, KeyA, KeyA, KeyA},      // 001 (transport)
    {Never, KeyA, Never, KeyA, Never},   // 010
    {KeyB, Both, KeyB, Never, KeyB},     // 011
    {KeyB, Both, Never, Never, KeyB},    // 100
    {Never, Both, KeyB, Never, Never},   // 101
    {Never, Both, Never, Never, Never},  // 110
    {Never, Both, Never, Never, Never}   // 111
}};

// The final return covers a value outside the four enumerators.
std::string who(Who value) {
  switch (value) {
    case Never: return "never";
    case KeyA: return "key A";
    case KeyB: return "key B";
    case Both: return "key A or B";
  }
  return "never";
}

// E.g. condition 6 gives "C1C2C3 = 110". Only the low three bits are used, so 14 prints the same.
std::string bits(std::uint8_t condition) {
  const unsigned c = condition & 7u;
  return std::string("C1C2C3 = ") + static_cast<char>('0' + (c >> 2)) + static_cast<char>('0' + ((c >> 1) & 1u)) +
         static_cast<char>('0' + (c & 1u));
}

}  // namespace

std::string data_condition_text(std::uint8_t condition) {
  // Masking with 7 keeps any byte inside the eight-row table.
  const DataRights& rights = kData[condition & 7u];
  return bits(condition) + ": read " + who(rights.read) + ", write " + who(rights.write) + ", increment " +
         who(rights.increment) + ", decrement " + who(rights.decrement);
}

std::string trailer_condition_text(std::uint8_t condition) {
  const TrailerRights& rights = kTrailer[condition & 7u];
  std::string text = bits(condition) + ": key A written by " + who(rights.write_key_a) + "; access bits read by " +
                     who(rights.read_access) + ", written by " + who(rights.write_access) + "; key B read by " +
                     who(rights.read_key_b) + ", written by " + who(rights.write_key_b);
  // By the table, rows 000, 001 and 010 get this remark.
  if (rights.read_key_b != Never) text += " (key B is then data, not a key)";
  return text;
}

std::optional<Conditions> parse_conditions(std::string_view text) {
  Conditions conditions{};
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    // A comma must follow each of the first three numbers and none the fourth. "0,0,0" fails at
    // the third and "0,0,0,1,2" at the fourth.
    if ((i + 1 < conditions.size()) == (comma == std::string_view::npos)) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Rejects an empty part, a sign or blank, trailing characters such as "1x", and values above
    // 7.
    if (part.empty() || error != std::errc{} || end != part.data() + part.size() || value > 7) return std::nullopt;
    conditions[i] = static_cast<std::uint8_t>(value);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return conditions;
}

std::vector<std::string> locking_reasons(const Conditions& conditions) {
  std::vector<std::string> reasons;
  // Only the trailer's condition decides what happens to the keys and the access bits.
  const TrailerRights& trailer = kTrailer[conditions[3] & 7u];
  if (trailer.write_access == Never) reasons.emplace_back("the access bits can never be changed again");
  if (trailer.write_key_a == Never && trailer.write_key_b == Never) {
    reasons.emplace_back("neither key can ever be changed again");
  }
  for (std::size_t block = 0; block < 3; ++block) {
    // Only condition 7 gives a data block no right at all.
    if ((conditions[block] & 7u) == 7u) {
      reasons.push_back("data block " + std::to_string(block) + " of the sector can never be read or written");
    }
  }
  return reasons;
}

std::array<std::uint8_t, 3> encode_access(const Conditions& conditions) {
  return tagport::layout::encode_access(conditions);
}

std::optional<Conditions> decode_access(std::span<const std::uint8_t, 3> bytes) {
  return tagport::layout::decode_access(bytes);
}

namespace {

bool allows(Who who, bool key_b) { return who == Both || who == (key_b ? KeyB : KeyA); }

}  // namespace

// block_in_sector indexes the array directly and must be 0..3; block 3 uses the trailer's right to
// read the access bits.
bool may_read_block(const Conditions& conditions, int block_in_sector, bool key_b) {
  const std::uint8_t condition = conditions[static_cast<std::size_t>(block_in_sector)] & 7u;
  if (block_in_sector == 3) return allows(kTrailer[condition].read_access, key_b);
  return allows(kData[condition].read, key_b);
}

bool may_write_block(const Conditions& conditions, int block_in_sector, bool key_b) {
  const std::uint8_t condition = conditions[static_cast<std::size_t>(block_in_sector)] & 7u;
  if (block_in_sector == 3) return allows(kTrailer[condition].write_access, key_b);
  return allows(kData[condition].write, key_b);
}

bool key_b_readable(const Conditions& conditions) { return kTrailer[conditions[3] & 7u].read_key_b != Never; }

// E.g. first_block 4 yields lines for blocks 4, 5 and 6 and then block 7 as the trailer.
std::vector<std::string> describe_conditions(const Conditions& conditions, int first_block) {
  std::vector<std::string> lines;
  for (int block = 0; block < 3; ++block) {
    lines.push_back("block " + std::to_string(first_block + block) + ": " +
                    data_condition_text(conditions[static_cast<std::size_t>(block)]));
  }
  lines.push_back("block " + std::to_string(first_block + 3) + " (trailer): " + trailer_condition_text(conditions[3]));
  return lines;
}

std::vector<std::string> describe_trailer(std::span<const std::uint8_t, 16> trailer, int first_block) {
  std::vector<std::string> lines;
  lines.push_back("key A:       (never readable)");
  // Trailer bytes 6..8 hold the access bits, byte 9 the user byte and bytes 10..15 key B.
  lines.push_back("access bits: " + hex(trailer.subspan(6, 3)) + ", user byte " + hex(trailer.subspan(9, 1)));
  const auto conditions = tagport::layout::decode_access(trailer.subspan<6, 3>());
  // Without consistent bits, only the key A and access lines are printed, followed by the lock
  // note.
  if (!conditions) {
    lines.push_back(
        "the access bits are not consistent (or this key may not read them): the card treats the "
        "sector as locked");
    return lines;
  }
  for (std::string& line : describe_conditions(*conditions, first_block)) lines.push_back(std::move(line));
  // The same test as key_b_readable: key B's bytes are printed only when the trailer's condition
  // lets them be read.
  if (kTrailer[(*conditions)[3] & 7u].read_key_b != Never) {
    lines.push_back("key B:       " + hex(trailer.subspan(10, 6)));
  } else {
    lines.push_back("key B:       (not readable)");
  }
  return lines;
}

}  // namespace tagctl
