// Value pairs, sector trailers and host DES: the commands a technician uses
// to set up and check stored-value cards.
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "access_text.h"
#include "block_text.h"
#include "card_layout.h"
#include "cli.h"
#include "tagport.h"

namespace tagctl {
namespace {

constexpr std::uint8_t kLastSector = 15;
// One-call mode: request mode 1 (halted cards too), anticollision; the key
// selector goes into bits 2-4.
constexpr std::uint8_t kFindCard = 0x01;
constexpr std::uint8_t kTransportUserByte = 0x69;

struct SectorKey {
  std::uint8_t sector;
  std::string key;
  std::uint8_t mode;
};

SectorKey sector_key(const Invocation& invocation) {
  const auto sector = number_argument<std::uint8_t>(invocation.arguments[0], 0, kLastSector, "SECTOR");
  KeyOptions key = key_options(invocation);
  return {sector, std::move(key.key), key.mode};
}

std::uint8_t one_call_mode(const SectorKey& key) { return static_cast<std::uint8_t>(kFindCard | key.mode << 2); }

// The value functions' own statuses mean something particular here.
std::string value_status_text(int status) {
  switch (status) {
    case TAGPORT_E_VALUE_FORMAT: return "the block does not hold a value (its copies disagree)";
    case TAGPORT_E_VALUE_READ: return "the value block could not be read, or does not hold a value";
    case TAGPORT_E_VALUE_TOO_SMALL: return "the value is smaller than the amount";
    case TAGPORT_E_VALUE_OVERFLOW: return "the value would reach or pass 4294967295";
    case TAGPORT_E_VERIFY:
      return "the two copies of the value differ (an earlier change was interrupted); set the pair again with "
             "value-init";
    default: return explain_status(status);
  }
}

bool value_step(std::string_view what, int status) { return step(what, status, value_status_text); }

bool load_key(std::int32_t h, const SectorKey& key) {
  return step("loading the key (rf_load_key_hex)", rf_load_key_hex(h, key.mode, key.sector, key.key.c_str()));
}

std::string pair_name(std::uint8_t sector) {
  return "the value pair of sector " + std::to_string(sector) + " (blocks " + std::to_string(4 * sector + 1) + " and " +
         std::to_string(4 * sector + 2) + ")";
}

int run_value_read(const Invocation& invocation) {
  const SectorKey key = sector_key(invocation);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  if (!load_key(h, key)) return kExitCommandFailed;
  std::array<std::array<std::uint8_t, 20>, 2> blocks{};
  for (std::size_t copy = 0; copy < 2; ++copy) {
    const auto block = static_cast<std::uint8_t>(4 * key.sector + 1 + copy);
    std::uint32_t serial = 0;
    if (!value_step("reading block " + std::to_string(block) + " (rf_HL_read)",
                    rf_HL_read(h, one_call_mode(key), block, 0, blocks[copy].data(), &serial))) {
      return kExitCommandFailed;
    }
  }
  // Shown as the card itself would take them: every copy in its place.
  const auto value = [](const std::array<std::uint8_t, 20>& data) -> std::optional<std::uint32_t> {
    const auto block = std::span(data).first<16>();
    if (!tagport::layout::value_block_complete(block)) return std::nullopt;
    return tagport::layout::value_of(block);
  };
  const auto primary = value(blocks[0]);
  const auto mirror = value(blocks[1]);
  const auto show = [](const std::optional<std::uint32_t>& shown) {
    return shown ? std::to_string(*shown) : std::string("(not a value block)");
  };
  std::cout << "primary: " << show(primary) << "\nmirror:  " << show(mirror) << "\n";
  if (!primary || !mirror) {
    std::cerr << "tagctl: " << pair_name(key.sector) << " holds no value; set one with value-init\n";
    return kExitCommandFailed;
  }
  if (*primary != *mirror) {
    std::cerr << "tagctl: " << pair_name(key.sector) << " does not agree; set it again with value-init\n";
    return kExitCommandFailed;
  }
  return kExitOk;
}

int run_value_init(const Invocation& invocation) {
  const SectorKey key = sector_key(invocation);
  const auto value = number_argument<std::uint32_t>(invocation.arguments[1], 0, 0xFFFFFFFE, "VALUE");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  std::uint32_t serial = 0;
  if (!load_key(h, key) || !value_step("writing " + pair_name(key.sector) + " (rf_HL_initval)",
                                       rf_HL_initval(h, one_call_mode(key), key.sector, value, &serial))) {
    return kExitCommandFailed;
  }
  std::cout << "value: " << value << "\n";
  return kExitOk;
}

template <auto Change>
int run_value_change(const Invocation& invocation) {
  const SectorKey key = sector_key(invocation);
  const auto amount = number_argument<std::uint32_t>(invocation.arguments[1], 0, 0xFFFFFFFF, "AMOUNT");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  std::uint32_t value = 0;
  std::uint32_t serial = 0;
  const std::string what = invocation.command == "value-inc" ? "incrementing " : "decrementing ";
  const std::string function = invocation.command == "value-inc" ? " (rf_HL_increment)" : " (rf_HL_decrement)";
  if (!load_key(h, key) || !value_step(what + pair_name(key.sector) + function,
                                       Change(h, one_call_mode(key), key.sector, amount, 0, &value, &serial))) {
    return kExitCommandFailed;
  }
  std::cout << "value: " << value << "\n";
  return kExitOk;
}

int run_trailer_show(const Invocation& invocation) {
  const SectorKey key = sector_key(invocation);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  const auto block = static_cast<std::uint8_t>(4 * key.sector + 3);
  std::array<std::uint8_t, 20> trailer{};
  std::uint32_t serial = 0;
  if (!load_key(h, key) || !value_step("reading the trailer, block " + std::to_string(block) + " (rf_HL_read)",
                                       rf_HL_read(h, one_call_mode(key), block, 0, trailer.data(), &serial))) {
    return kExitCommandFailed;
  }
  std::cout << "sector " << static_cast<int>(key.sector) << " trailer (block " << static_cast<int>(block) << ")\n";
  for (const std::string& line : describe_trailer(std::span(trailer).first<16>(), 4 * key.sector)) {
    std::cout << "  " << line << "\n";
  }
  return kExitOk;
}

std::vector<std::uint8_t> key_option(const Invocation& invocation, std::string_view name) {
  const auto text = invocation.option(name);
  if (!text) throw UsageError{invocation.command + " needs " + std::string(name) + " HEX12"};
  return hex_argument(*text, 6, name);
}

int run_trailer_write(const Invocation& invocation) {
  const SectorKey key = sector_key(invocation);
  const std::vector<std::uint8_t> key_a = key_option(invocation, "--new-key-a");
  const std::vector<std::uint8_t> key_b = key_option(invocation, "--new-key-b");
  const auto access_text = invocation.option("--access");
  if (!access_text) throw UsageError{"trailer-write needs --access C0,C1,C2,C3"};
  const auto conditions = parse_conditions(*access_text);
  if (!conditions) throw UsageError{"--access takes four conditions 0..7, separated by commas (e.g. 0,0,0,1)"};
  std::uint8_t user_byte = kTransportUserByte;
  if (const auto text = invocation.option("--user-byte")) {
    user_byte = number_argument<std::uint8_t>(*text, 0, 255, "--user-byte");
  }

  const std::vector<std::string> locks = locking_reasons(*conditions);
  if (!locks.empty() && !invocation.flag("--yes")) {
    std::cerr << "tagctl: this trailer would lock sector " << static_cast<int>(key.sector) << " for good:\n";
    for (const std::string& reason : locks) std::cerr << "  - " << reason << "\n";
    std::cerr << "Nothing was written. Add --yes to write it all the same.\n";
    return kExitUsage;
  }

  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  const CardSession session(h);
  std::uint32_t serial = 0;
  const auto c = *conditions;
  if (!load_key(h, key) || !step("finding the card (rf_card)", rf_card(h, kFindCard, &serial)) ||
      !step("authenticating sector " + std::to_string(key.sector) + " (rf_authentication)",
            rf_authentication(h, key.mode, key.sector)) ||
      !step("writing the trailer (rf_changeb3)",
            rf_changeb3(h, key.sector, key_a.data(), c[0], c[1], c[2], c[3], user_byte, key_b.data()))) {
    return kExitCommandFailed;
  }
  std::cout << "sector " << static_cast<int>(key.sector) << " trailer written: access bits "
            << hex_bytes(tagport::layout::encode_access(c), "") << "\n";
  return kExitOk;
}

template <auto Cipher>
int run_des(const Invocation& invocation) {
  const auto key = parse_hex_bytes(invocation.arguments[0]);
  if (!key || key->size() != 8) throw UsageError{"KEY takes 16 hexadecimal digits"};
  const auto data = parse_hex_bytes(invocation.arguments[1]);
  if (!data || data->empty()) throw UsageError{"DATA takes hexadecimal bytes"};
  if (data->size() > 0xFFFF) throw UsageError{"DATA takes at most 65535 bytes"};
  std::vector<std::uint8_t> out((data->size() + 7) / 8 * 8);
  if (!step("DES", Cipher(key->data(), data->data(), static_cast<std::uint16_t>(data->size()), out.data()))) {
    return kExitCommandFailed;
  }
  std::cout << hex_bytes(out, "") << "\n";
  return kExitOk;
}

// clang-format off
const Command kCommands[] = {
    {"value-read", "value-read SECTOR --key HEX12 [--key-mode N]",
     "read the value pair of a sector (blocks 4*SECTOR+1 and +2) and check that\nthe two copies agree", 1, 1,
     {"--key", "--key-mode"}, {}, run_value_read},
    {"value-init", "value-init SECTOR VALUE --key HEX12 [--key-mode N]",
     "write VALUE (0..4294967294) to both blocks of the value pair", 2, 2, {"--key", "--key-mode"}, {},
     run_value_init},
    {"value-inc", "value-inc SECTOR AMOUNT --key HEX12 [--key-mode N]",
     "add AMOUNT to the value pair, checked and copied to both blocks", 2, 2, {"--key", "--key-mode"}, {},
     run_value_change<rf_HL_increment>},
    {"value-dec", "value-dec SECTOR AMOUNT --key HEX12 [--key-mode N]",
     "take AMOUNT from the value pair, checked and copied to both blocks", 2, 2, {"--key", "--key-mode"}, {},
     run_value_change<rf_HL_decrement>},
    {"trailer-show", "trailer-show SECTOR --key HEX12 [--key-mode N]",
     "read a sector's trailer and say who may read, write, increment and\ndecrement each block", 1, 1,
     {"--key", "--key-mode"}, {}, run_trailer_show},
    {"trailer-write",
     "trailer-write SECTOR --key HEX12 [--key-mode N] --new-key-a HEX12 --new-key-b HEX12\n"
     "        --access C0,C1,C2,C3 [--user-byte N] [--yes]",
     "write a sector's trailer: new keys and the conditions (0..7, C1C2C3) of\nblocks 0, 1, 2 and the trailer; "
     "a trailer that would lock the sector for\ngood is written only with --yes",
     1, 1, {"--key", "--key-mode", "--new-key-a", "--new-key-b", "--access", "--user-byte"}, {"--yes"},
     run_trailer_write},
    {"des-encrypt", "des-encrypt KEY16 DATA", "DES-encrypt hexadecimal DATA on this computer (ECB, zero-filled)", 2, 2,
     {}, {}, run_des<rf_encrypt>},
    {"des-decrypt", "des-decrypt KEY16 DATA", "DES-decrypt hexadecimal DATA on this computer (ECB)", 2, 2, {}, {},
     run_des<rf_decrypt>},
};
// clang-format on

}  // namespace

std::span<const Command> value_commands() { return kCommands; }

}  // namespace tagctl
