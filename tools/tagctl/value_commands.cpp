// SPDX-License-Identifier: MIT
// Value pairs, sector trailers, access bits and host DES: the commands a
// technician uses to set up and check stored-value cards.
#include <algorithm>
#include <array>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "access_text.h"
#include "block_text.h"
#include "card_layout.h"
#include "cli.h"
#include "memory_card.h"
#include "tagport.h"

namespace tagctl {
namespace {

// Sectors run 0..15, with four blocks each. Sector s has its value pair at blocks 4*s+1 and 4*s+2
// and its trailer at 4*s+3.
constexpr std::uint8_t kLastSector = 15;
// One-call mode: request mode 1 (halted cards too), anticollision; the key
// mode goes into bits 2-4.
constexpr std::uint8_t kFindCard = 0x01;
// This bit is ORed into the key mode when the sector was opened with key B. It then ends up in
// bits 2-4 of the one-call mode byte.
constexpr std::uint8_t kKeyB = 4;
// The user byte trailer-write writes when --user-byte is not given.
constexpr std::uint8_t kTransportUserByte = 0x69;

std::uint8_t sector_argument(const Invocation& invocation) {
  // std::stoi converts the text and the cast narrows it to a byte. The range 0..15 is declared by
  // sector() in the command table.
  return static_cast<std::uint8_t>(std::stoi(invocation.arguments[0]));
}

std::uint8_t key_mode(const KeyRing& ring, const OpenedBy& opened) {
  // Builds the mode for rf_load_key and the one-call functions from the key that actually opened
  // the sector. For example, ring.key_mode 0 opened with key B gives 4, and ring.key_mode 0 opened
  // with key A stays 0.
  return static_cast<std::uint8_t>(opened.kind == KeyKind::B ? ring.key_mode | kKeyB : ring.key_mode);
}

// The value functions' own statuses, in the words of a value command.
std::string value_cause(int status) {
  // Only the value functions' own statuses get wording here; every other status falls through to
  // card_cause.
  switch (status) {
    case TAGPORT_E_VALUE_FORMAT: return "the block does not hold a value (its copies disagree)";
    case TAGPORT_E_VALUE_READ: return "the value block could not be read, or does not hold a value";
    case TAGPORT_E_VALUE_TOO_SMALL: return "the value is smaller than the amount";
    case TAGPORT_E_VALUE_OVERFLOW: return "the value would reach or pass 4294967295";
    case TAGPORT_E_VERIFY: return "the two copies of the value differ";
    default: return card_cause(status);
  }
}

std::string pair_name(std::uint8_t sector) {
  // For example, sector 3 gives "the value pair of sector 3 (blocks 13 and 14)".
  return "the value pair of sector " + std::to_string(sector) + " (blocks " + std::to_string(4 * sector + 1) + " and " +
         std::to_string(4 * sector + 2) + ")";
}

// The value a block holds as the card itself would take it: every copy in its place.
std::optional<std::uint32_t> value_in(const Block& block) {
  // A block whose copies are not all in place counts as no value at all, rather than yielding a
  // partial number.
  if (!tagport::layout::value_block_complete(block)) return std::nullopt;
  return tagport::layout::value_of(block);
}

std::string shown(const std::optional<std::uint32_t>& value) {
  return value ? std::to_string(*value) : std::string("(not a value block)");
}

// The card selected, the sector opened and both blocks of its pair read.
struct Pair {
  OpenedBy opened;
  std::array<Block, 2> blocks{};
  std::optional<std::uint32_t> primary() const { return value_in(blocks[0]); }
  std::optional<std::uint32_t> mirror() const { return value_in(blocks[1]); }
};

std::optional<Pair> read_pair(MemoryCard& card, const KeyRing& ring, std::uint8_t sector) {
  // Each step must succeed before the next one runs. The first failure returns nullopt after step
  // has been given card_cause for its wording.
  if (!step("finding the card (rf_card)", card.select(), card_cause)) return std::nullopt;
  const auto opened = open_sector(card, ring, sector);
  if (!opened) return std::nullopt;
  Pair pair{*opened, {}};
  for (std::size_t copy = 0; copy < 2; ++copy) {
    // For example, sector 2 reads blocks 9 and then 10.
    const auto block = static_cast<std::uint8_t>(4 * sector + 1 + copy);
    if (!step("reading block " + std::to_string(block) + " (rf_read)", card.read(block, pair.blocks[copy]),
              card_cause)) {
      return std::nullopt;
    }
  }
  return pair;
}

// The key options as given, for a command line tagctl suggests.
std::string key_words(const Invocation& invocation) {
  // Rebuilds the key options in a fixed order, each preceded by a space and skipping those not
  // given. The suggested command line then opens the card the same way.
  std::string words;
  for (const char* name : {"--key", "--key-b", "--keys", "--key-mode"}) {
    if (const auto value = invocation.option(name)) words += " " + std::string(name) + " " + std::string(*value);
  }
  return words;
}

int run_value_read(const Invocation& invocation) {
  const std::uint8_t sector = sector_argument(invocation);
  const KeyRing ring = key_ring(invocation, true);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const CardSession session(reader.handle());
  // The card object takes the ring's key mode. read_pair then selects the card, opens the sector
  // and reads the pair through it.
  MemoryCard card(reader.handle(), ring.key_mode);
  const auto pair = read_pair(card, ring, sector);
  if (!pair) return kExitCommandFailed;
  const auto primary = pair->primary();
  const auto mirror = pair->mirror();
  // The copies agree only if both hold a value and the values are equal. A missing value makes
  // agree false.
  const bool agree = primary && mirror && *primary == *mirror;
  if (invocation.json()) {
    // A copy without a value becomes JSON null, not a number.
    const auto value = [](const std::optional<std::uint32_t>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
    std::cout << nlohmann::json{{"sector", sector},
                                {"primary", value(primary)},
                                {"mirror", value(mirror)},
                                {"agree", agree}}
                     .dump()
              << "\n";
  } else {
    std::cout << "primary: " << shown(primary) << "\nmirror:  " << shown(mirror) << "\n";
  }
  // Both copies have been printed by now. A missing value or a disagreement still ends with
  // kExitCommandFailed and a hint to use value-init.
  if (!primary || !mirror) {
    std::cerr << "tagctl: " << pair_name(sector) << " holds no value; set one with value-init\n";
    return kExitCommandFailed;
  }
  if (!agree) {
    std::cerr << "tagctl: " << pair_name(sector) << " does not agree; set it again with value-init\n";
    return kExitCommandFailed;
  }
  return kExitOk;
}

bool all_zero(const Block& block) {
  // An empty block of zeros counts as unused, so value-init may write over it without --yes.
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

int run_value_init(const Invocation& invocation) {
  const std::uint8_t sector = sector_argument(invocation);
  // std::stoul converts the text and the cast keeps it as uint32. The table limits VALUE to
  // 0..4294967294.
  const auto value = static_cast<std::uint32_t>(std::stoul(invocation.arguments[1]));
  const KeyRing ring = key_ring(invocation, true);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  MemoryCard card(h, ring.key_mode);
  // The pair is read first, both to see what value-init would overwrite and to learn which key
  // opens the sector.
  const auto pair = read_pair(card, ring, sector);
  if (!pair) return kExitCommandFailed;
  // A value or nothing (all zeros) may be written over; anything else is someone's data.
  std::vector<std::string> data_blocks;
  for (std::size_t copy = 0; copy < 2; ++copy) {
    const Block& block = pair->blocks[copy];
    if (!value_in(block) && !all_zero(block)) {
      data_blocks.push_back("block " + std::to_string(4 * sector + 1 + copy) + " holds " + hex_bytes(block, ""));
    }
  }
  // Blocks holding other data stop the command with kExitUsage before anything is written, unless
  // --yes is given.
  if (!data_blocks.empty() && !invocation.flag("--yes")) {
    std::cerr << "tagctl: value-init would write over data that is not a value:\n";
    for (const std::string& line : data_blocks) std::cerr << "  - " << line << "\n";
    std::cerr << "Nothing was written. Add --yes to write over it.\n";
    return kExitUsage;
  }
  const std::uint8_t mode = key_mode(ring, pair->opened);
  std::uint32_t serial = 0;
  // The key that opened the sector is loaded for that sector first. rf_HL_initval then finds the
  // card itself, with mode in bits 2-4. For example, mode 4 gives 0x01 | 0x10 = 0x11.
  // rf_HL_initval is not called if the load fails.
  if (!step("loading the key (rf_load_key)", rf_load_key(h, mode, sector, pair->opened.key.data())) ||
      !step("writing " + pair_name(sector) + " (rf_HL_initval)",
            rf_HL_initval(h, static_cast<std::uint8_t>(kFindCard | mode << 2), sector, value, &serial), value_cause)) {
    return kExitCommandFailed;
  }
  std::cout << "value: " << value << "\n";
  return kExitOk;
}

// After a change that failed: what each copy holds now, and what to do so
// that the amount is not applied twice.
void report_pair_after_failure(const Invocation& invocation, MemoryCard& card, const KeyRing& ring, std::uint8_t sector,
                               std::uint32_t before, std::uint32_t expected) {
  std::cerr << "tagctl: reading " << pair_name(sector) << " back to see what the card holds now\n";
  const auto pair = read_pair(card, ring, sector);
  if (!pair) {
    std::cerr << "tagctl: the pair could not be read back. Do not repeat the command: put the card back and check it "
                 "with 'tagctl value-read "
              << int{sector} << key_words(invocation) << "' first.\n";
    return;
  }
  const auto primary = pair->primary();
  const auto mirror = pair->mirror();
  std::cerr << "tagctl: block " << 4 * sector + 1 << " (primary) holds " << shown(primary) << ", block "
            << 4 * sector + 2 << " (mirror) holds " << shown(mirror) << " (before: " << before
            << ", meant: " << expected << ")\n";
  // The suggested value-init writes the intended value into both copies, which finishes a change
  // that reached only one copy.
  const std::string finish =
      "tagctl value-init " + std::to_string(sector) + " " + std::to_string(expected) + key_words(invocation);
  // Comparing an optional with a number is false when the copy holds no value, so a missing value
  // lands in the last branch.
  if (primary == before && mirror == before) {
    std::cerr << "tagctl: nothing was changed; the command can be repeated.\n";
  } else if (primary == expected && mirror == expected) {
    std::cerr << "tagctl: both copies hold the new value: the change was made. Do not repeat the command.\n";
  } else if (primary == expected || mirror == expected) {
    std::cerr << "tagctl: the change reached one copy only. Do not repeat the command; finish it with\n  " << finish
              << "\n";
  } else {
    std::cerr << "tagctl: the copies hold neither the old nor the new value. Do not repeat the command; once you know "
                 "the right value, set both copies with value-init.\n";
  }
}

template <auto Change>
int run_value_change(const Invocation& invocation) {
  // The direction comes from the command name, not from Change. The table must pair value-inc with
  // rf_HL_increment and value-dec with rf_HL_decrement.
  const bool increment = invocation.command == "value-inc";
  const std::uint8_t sector = sector_argument(invocation);
  const auto amount = static_cast<std::uint32_t>(std::stoul(invocation.arguments[1]));
  const KeyRing ring = key_ring(invocation, true);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  MemoryCard card(h, ring.key_mode);
  const auto pair = read_pair(card, ring, sector);
  if (!pair) return kExitCommandFailed;
  const auto before = pair->primary();
  // The change starts only from a value both copies hold equally. A missing value or a mismatch
  // stops the command before any key is loaded.
  if (!before || pair->mirror() != before) {
    std::cerr << "tagctl: " << pair_name(sector) << " holds " << shown(before) << " and " << shown(pair->mirror())
              << ": " << (before && pair->mirror() ? "the copies differ" : "no value")
              << "; set it with value-init first\n";
    return kExitCommandFailed;
  }
  const std::uint8_t mode = key_mode(ring, pair->opened);
  std::uint32_t value = 0;
  std::uint32_t serial = 0;
  if (!step("loading the key (rf_load_key)", rf_load_key(h, mode, sector, pair->opened.key.data()))) {
    return kExitCommandFailed;
  }
  // Like value-init, the one-call function finds the card itself with the mode in bits 2-4. value
  // receives the resulting value, which is printed on success.
  const int status = Change(h, static_cast<std::uint8_t>(kFindCard | mode << 2), sector, amount, 0, &value, &serial);
  const std::string what = std::string(increment ? "incrementing " : "decrementing ") + pair_name(sector) +
                           (increment ? " (rf_HL_increment)" : " (rf_HL_decrement)");
  if (!step(what, status, value_cause)) {
    // Refused before anything was sent to the card: nothing to look at.
    const bool refused_first = status == TAGPORT_E_VALUE_TOO_SMALL || status == TAGPORT_E_VALUE_OVERFLOW;
    if (!refused_first) {
      report_pair_after_failure(invocation, card, ring, sector, *before,
                                increment ? *before + amount : *before - amount);
    }
    return kExitCommandFailed;
  }
  std::cout << "value: " << value << "\n";
  return kExitOk;
}

int run_trailer_show(const Invocation& invocation) {
  const std::uint8_t sector = sector_argument(invocation);
  const KeyRing ring = key_ring(invocation, true);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const CardSession session(reader.handle());
  MemoryCard card(reader.handle(), ring.key_mode);
  // The trailer is the last block of the sector. For example, sector 1 has its trailer at block 7.
  const auto block = static_cast<std::uint8_t>(4 * sector + 3);
  Block trailer{};
  // Only open_sector's success matters here; which key opened the sector is not needed for reading
  // the trailer.
  if (!step("finding the card (rf_card)", card.select(), card_cause) || !open_sector(card, ring, sector) ||
      !step("reading the trailer, block " + std::to_string(block) + " (rf_read)", card.read(block, trailer),
            card_cause)) {
    return kExitCommandFailed;
  }
  if (invocation.json()) {
    // Trailer layout as this code reads it: bytes 6..8 are the access bytes, byte 9 the user byte
    // and bytes 10..15 key B.
    const auto conditions = decode_access(std::span(trailer).subspan<6, 3>());
    nlohmann::json document{{"sector", sector},
                            {"block", block},
                            {"access_bytes", hex_bytes(std::span(trailer).subspan(6, 3), "")},
                            {"user_byte", hex_bytes(std::span(trailer).subspan(9, 1), "")},
                            {"well_formed", conditions.has_value()}};
    document["conditions"] = conditions ? nlohmann::json(*conditions) : nlohmann::json();
    // Key B is shown only when the access bytes decode and their conditions make key B readable.
    // Otherwise it is null.
    document["key_b"] = conditions && key_b_readable(*conditions)
                            ? nlohmann::json(hex_bytes(std::span(trailer).subspan(10, 6), ""))
                            : nlohmann::json();
    std::cout << document.dump() << "\n";
    return kExitOk;
  }
  std::cout << "sector " << int{sector} << " trailer (block " << int{block} << ")\n";
  // describe_trailer gets the sector's first block number, 4*sector.
  for (const std::string& line : describe_trailer(trailer, 4 * sector)) std::cout << "  " << line << "\n";
  return kExitOk;
}

Key key_option(const Invocation& invocation, std::string_view name) {
  // Both the option and the parse result are dereferenced without a check. The table declares
  // --new-key-a and --new-key-b with toolcli::hex_bytes(6).
  const auto bytes = parse_hex_bytes(*invocation.option(name));
  Key key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// The conditions of --access, or of --access-bytes once they are checked.
std::optional<Conditions> trailer_conditions(const Invocation& invocation) {
  const auto access = invocation.option("--access");
  const auto bytes = invocation.option("--access-bytes");
  // Exactly one of --access and --access-bytes must be given; both or neither is a usage error.
  if (access.has_value() == bytes.has_value()) {
    throw UsageError{"trailer-write needs the new conditions: --access C0,C1,C2,C3 or --access-bytes HEX6"};
  }
  if (access) {
    const auto conditions = parse_conditions(*access);
    if (!conditions) throw UsageError{"--access takes four conditions 0..7, separated by commas (e.g. 0,0,0,1)"};
    return conditions;
  }
  const auto parsed = parse_hex_bytes(*bytes);
  std::array<std::uint8_t, 3> three{};
  // The command table declares --access-bytes as toolcli::hex_bytes(3), the three bytes copied
  // here.
  std::copy(parsed->begin(), parsed->end(), three.begin());
  const auto conditions = decode_access(three);
  // Malformed bytes are explained here and come back as nullopt. run_trailer_write then returns
  // kExitUsage without touching the reader.
  if (!conditions) {
    std::cerr << "tagctl: the access bytes " << hex_bytes(three, "")
              << " are not well formed: each condition bit must be stored with its inverse, and a card treats such a "
                 "sector as locked for good.\nNothing was written. 'tagctl access-bits' encodes conditions into "
                 "bytes.\n";
  }
  return conditions;
}

int run_trailer_write(const Invocation& invocation) {
  // All parsing and the locking check happen before the reader is opened, so a refused command
  // never reaches a card.
  const std::uint8_t sector = sector_argument(invocation);
  const Key new_key_a = key_option(invocation, "--new-key-a");
  const Key new_key_b = key_option(invocation, "--new-key-b");
  const auto conditions = trailer_conditions(invocation);
  if (!conditions) return kExitUsage;
  std::uint8_t user_byte = kTransportUserByte;
  if (const auto text = invocation.option("--user-byte"))
    user_byte = static_cast<std::uint8_t>(std::stoi(std::string(*text)));
  const KeyRing ring = key_ring(invocation, true);

  const std::vector<std::string> locks = locking_reasons(*conditions);
  // Conditions that would lock the sector for good need --yes. Without it the command writes
  // nothing and returns kExitUsage.
  if (!locks.empty() && !invocation.flag("--yes")) {
    std::cerr << "tagctl: this trailer would lock sector " << int{sector} << " for good:\n";
    for (const std::string& reason : locks) std::cerr << "  - " << reason << "\n";
    std::cerr << "Nothing was written. Add --yes to write it all the same.\n";
    return kExitUsage;
  }

  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  MemoryCard card(h, ring.key_mode);
  const auto& c = *conditions;
  // The lambda keeps the arguments of rf_changeb3 in one place, so the retry with key B sends
  // exactly the same trailer.
  const auto write = [&] {
    return rf_changeb3(h, sector, new_key_a.data(), c[0], c[1], c[2], c[3], user_byte, new_key_b.data());
  };
  if (!step("finding the card (rf_card)", card.select(), card_cause)) return kExitCommandFailed;
  auto opened = open_sector(card, ring, sector);
  if (!opened) return kExitCommandFailed;
  int status = write();
  // The old access bits may let only key B write the trailer.
  if (status > 0 && opened->kind == KeyKind::A && !ring.b.empty()) {
    opened = open_sector(card, ring, sector, KeyKind::B);
    if (!opened) return kExitCommandFailed;
    status = write();
  }
  if (!step("writing the trailer (rf_changeb3)", status, card_cause)) return kExitCommandFailed;
  // Read back through the new key A: the keys and the bits as the card now has them.
  Block trailer{};
  // A new card object is selected again and authenticated with the new key A itself rather than
  // the ring, which shows the new key works.
  MemoryCard again(h, ring.key_mode);
  if (!step("finding the card again (rf_card)", again.select(), card_cause) ||
      !step("authenticating with the new key A (rf_authentication)", again.authenticate(sector, KeyKind::A, new_key_a),
            card_cause) ||
      !step("reading the trailer back (rf_read)", again.read(static_cast<std::uint8_t>(4 * sector + 3), trailer),
            card_cause)) {
    return kExitCommandFailed;
  }
  const auto written = encode_access(c);
  // Only the three access bytes and the user byte are compared with what was written; the keys are
  // not compared. A mismatch fails the command even though rf_changeb3 reported success.
  if (!std::equal(written.begin(), written.end(), trailer.begin() + 6) || trailer[9] != user_byte) {
    std::cerr << "tagctl: the trailer reads back with access bytes " << hex_bytes(std::span(trailer).subspan(6, 4), "")
              << ", not " << hex_bytes(written, "") << hex_bytes(std::span(&user_byte, 1), "") << "\n";
    return kExitCommandFailed;
  }
  std::cout << "sector " << int{sector} << " trailer written: access bits " << hex_bytes(written, "") << "\n";
  return kExitOk;
}

int run_access_bits(const Invocation& invocation) {
  const std::string& given = invocation.arguments[0];
  Conditions conditions{};
  std::optional<std::uint8_t> user_byte;
  // A comma means four conditions. Otherwise the text is taken as 3 access bytes, or 4 with the
  // user byte last. For example, "FF078069" gives the access bytes FF 07 80 and the user byte 69.
  if (given.find(',') != std::string::npos) {
    const auto parsed = parse_conditions(given);
    if (!parsed) throw UsageError{"conditions are four numbers 0..7 separated by commas (e.g. 0,0,0,1)"};
    conditions = *parsed;
  } else {
    const auto bytes = parse_hex_bytes(given);
    if (!bytes || (bytes->size() != 3 && bytes->size() != 4)) {
      throw UsageError{"give the access bytes (6 or 8 hexadecimal digits, e.g. FF078069) or four conditions (0,0,0,1)"};
    }
    std::array<std::uint8_t, 3> three{};
    std::copy_n(bytes->begin(), 3, three.begin());
    if (bytes->size() == 4) user_byte = (*bytes)[3];
    const auto decoded = decode_access(three);
    if (!decoded) {
      std::cerr << "tagctl: the access bytes " << hex_bytes(three, "")
                << " are not well formed: each condition bit must be stored with its inverse; a card treats such a "
                   "sector as locked for good\n";
      return kExitCommandFailed;
    }
    conditions = *decoded;
  }
  // The bytes printed are always re-encoded from the conditions, whichever form the input took.
  const auto bytes = encode_access(conditions);
  // Block numbers in the description start at 0, so they are relative to the sector, not to one
  // card sector.
  const std::vector<std::string> blocks = describe_conditions(conditions, 0);
  const std::vector<std::string> locks = locking_reasons(conditions);
  if (invocation.json()) {
    nlohmann::json document{{"access_bytes", hex_bytes(bytes, "")},
                            {"conditions", conditions},
                            {"blocks", blocks},
                            {"locks", locks},
                            {"key_b_readable", key_b_readable(conditions)}};
    document["user_byte"] = user_byte ? nlohmann::json(hex_bytes(std::span(&*user_byte, 1), "")) : nlohmann::json();
    std::cout << document.dump() << "\n";
    return kExitOk;
  }
  std::cout << "access bits: " << hex_bytes(bytes, "")
            << (user_byte ? ", user byte " + hex_bytes(std::span(&*user_byte, 1), "") : std::string()) << "\n";
  std::cout << "conditions:  " << int{conditions[0]} << "," << int{conditions[1]} << "," << int{conditions[2]} << ","
            << int{conditions[3]} << "\n";
  for (const std::string& line : blocks) std::cout << "  " << line << "\n";
  for (const std::string& lock : locks) std::cout << "locks the sector for good: " << lock << "\n";
  return kExitOk;
}

template <auto Cipher>
int run_des(const Invocation& invocation) {
  const auto key = parse_hex_bytes(invocation.arguments[0]);
  // KEY must be exactly 8 bytes, and DATA must be 1..65535 bytes so that its length fits the
  // uint16_t the cipher takes.
  if (!key || key->size() != 8) throw UsageError{"KEY takes 16 hexadecimal digits"};
  const auto data = parse_hex_bytes(invocation.arguments[1]);
  if (!data || data->empty()) throw UsageError{"DATA takes hexadecimal bytes"};
  if (data->size() > 0xFFFF) throw UsageError{"DATA takes at most 65535 bytes"};
  // The output is rounded up to whole 8-byte DES blocks. For example, 10 bytes of data give a
  // 16-byte result.
  std::vector<std::uint8_t> out((data->size() + 7) / 8 * 8);
  // The status of Cipher goes to step with its default wording.
  if (!step("DES", Cipher(key->data(), data->data(), static_cast<std::uint16_t>(data->size()), out.data()))) {
    return kExitCommandFailed;
  }
  std::cout << hex_bytes(out, "") << "\n";
  return kExitOk;
}

// One argument description shared by every command that takes a sector.
Argument sector() { return number("SECTOR", 0, kLastSector, "the sector, 0..15"); }

// The table is built once on first use. value-inc and value-dec share one handler template,
// instantiated with the matching one-call function. The DES commands run on the host and never
// open a reader.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"value-read",
       "read the value pair of a sector and check that the two copies agree\nThe pair is blocks 4*SECTOR+1 and "
       "4*SECTOR+2.",
       {sector()},
       with(key_options(), {json_option()}),
       run_value_read},
      {"value-init",
       "write VALUE (0..4294967294) to both blocks of the value pair\n"
       "Blocks that hold data other than a value (not all zeros) are written over\n"
       "only with --yes.",
       {sector(), number("VALUE", 0, 0xFFFFFFFE, "the value, 0..4294967294")},
       with(key_options(), {{"--yes", "", "write over blocks that hold data"}}),
       run_value_init},
      {"value-inc",
       "add AMOUNT to the value pair, checked and copied to both blocks\n"
       "When it fails part-way, says what each copy holds and what to do.",
       {sector(), number("AMOUNT", 0, 0xFFFFFFFF, "the amount")},
       key_options(),
       run_value_change<rf_HL_increment>},
      {"value-dec",
       "take AMOUNT from the value pair, checked and copied to both blocks\n"
       "When it fails part-way, says what each copy holds and what to do.",
       {sector(), number("AMOUNT", 0, 0xFFFFFFFF, "the amount")},
       key_options(),
       run_value_change<rf_HL_decrement>},
      {"trailer-show",
       "say who may read, write, increment and decrement each block of a sector\nFrom the sector's trailer, as the key "
       "may read it.",
       {sector()},
       with(key_options(), {json_option()}),
       run_trailer_show},
      {"trailer-write",
       "write a sector's trailer: its keys and access conditions\n"
       "The conditions (0..7, C1C2C3) of blocks 0, 1, 2 and the trailer, or the\n"
       "access bytes, which must be well formed. A trailer that would lock the\n"
       "sector for good is written only with --yes. Read back through the new key A.",
       {sector()},
       with(key_options(), {{"--new-key-a", "HEX12", "the new key A", toolcli::hex_bytes(6), true},
                            {"--new-key-b", "HEX12", "the new key B", toolcli::hex_bytes(6), true},
                            {"--access", "C0,C1,C2,C3", "the conditions of blocks 0, 1, 2 and the trailer"},
                            {"--access-bytes", "HEX6", "the three access bytes instead (as trailer-show prints them)",
                             toolcli::hex_bytes(3)},
                            number_option("--user-byte", "N", 0, 255, "the user byte (default 0x69)"),
                            {"--yes", "", "write a trailer that locks the sector for good"}}),
       run_trailer_write},
      {"access-bits",
       "decode access bytes into conditions, or encode conditions into bytes\n"
       "FF078069 prints what trailer-show prints for those bytes; 0,0,0,1 prints\n"
       "the bytes for those conditions. Needs no reader.",
       {{"BYTES|CONDITIONS", "6 or 8 hexadecimal digits, or four conditions 0..7"}},
       {json_option()},
       run_access_bits},
      {"des-encrypt",
       "DES-encrypt hexadecimal DATA on this computer (ECB, zero-filled)",
       {{"KEY16", "the DES key, 16 hexadecimal digits", toolcli::hex_bytes(8)}, {"DATA", "hexadecimal bytes"}},
       {},
       run_des<rf_encrypt>},
      {"des-decrypt",
       "DES-decrypt hexadecimal DATA on this computer (ECB)",
       {{"KEY16", "the DES key, 16 hexadecimal digits", toolcli::hex_bytes(8)}, {"DATA", "hexadecimal bytes"}},
       {},
       run_des<rf_decrypt>},
  };
  return table;
}

}  // namespace

// The span views the static vector inside commands(), so it stays valid after this function
// returns.
std::span<const Command> value_commands() { return commands(); }

}  // namespace tagctl
