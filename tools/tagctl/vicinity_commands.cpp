// SPDX-License-Identifier: MIT
// The vicinity commands: list the ISO 15693 tags in the field, read and
// write their blocks, set, clear and test their EAS bit.
#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_text.h"
#include "card_text.h"
#include "cli.h"
#include "tagport.h"

namespace tagctl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The library's flags: bit 0 the selected tag, bit 1 the tag with the UID,
// bit 2 the option (a block's security status with its data).
constexpr std::uint8_t kSelectedTag = 0x01;
constexpr std::uint8_t kAddressed = 0x02;
constexpr std::uint8_t kOption = 0x04;
// rf_inventory's status in sixteen-slot mode when no tag answered.
constexpr int kNoTagFound = 1;
// Blocks per read or write: 30 blocks with their security status (152
// bytes) still fit a reply on the serial link.
constexpr int kMostBlocks = 30;
constexpr std::size_t kBlockSize = 4;

bool vicinity_step(std::string_view what, int status) { return step(what, status, vicinity_cause); }

VicinityUid uid_argument(const std::string& text) {
  const auto uid = parse_uid(text);
  if (!uid) throw UsageError{"a UID is 16 hexadecimal digits, most significant byte first (E0...)"};
  return *uid;
}

// Maps each byte to itself when it is printable ASCII (0x20 to 0x7E) and to '.' otherwise, so the
// bytes 41 00 42 7F show as "A.B.".
std::string printable(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
  return text;
}

// Runs one inventory, with the AFI flag only when --afi is given, then asks each UID found for its
// system information. A tag whose system information fails is still listed, with the DSFID from
// the inventory and the status text, so one failing tag does not end the listing.
int run_tags(const Invocation& invocation) {
  std::uint8_t flags = 0;
  std::uint8_t afi = 0;
  if (const auto text = invocation.option("--afi")) {
    afi = number_argument<std::uint8_t>(*text, 0, 255, "--afi");
    flags = kSelectedTag;  // for an inventory: the AFI is given
  }
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  // The first byte of this buffer is the length that the entry count and the loop below are taken
  // from.
  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  const int status = rf_inventory(h, flags, afi, found.data());
  nlohmann::json tags = nlohmann::json::array();
  // The no-tag status is answered as an empty listing with exit code OK before vicinity_step can
  // report it as a failure.
  if (status == kNoTagFound) {
    if (invocation.json()) {
      std::cout << nlohmann::json{{"tags", tags}}.dump() << "\n";
    } else {
      std::cout << "no tags in the field\n";
    }
    return kExitOk;
  }
  if (!vicinity_step("the inventory (rf_inventory)", status)) return kExitCommandFailed;
  // Each entry is 9 bytes, a DSFID byte and then 8 UID bytes, starting at offset 1. With found[0]
  // = 19 this gives 2, and the loop visits entries 1 and 10 and stops at 19. A found[0] of 0 gives
  // -1 / 9 = 0 in int arithmetic.
  const std::size_t count = (found[0] - 1) / 9;
  if (!invocation.json()) std::cout << count << (count == 1 ? " tag" : " tags") << " in the field\n";
  for (std::size_t entry = 1; entry + 9 <= found[0]; entry += 9) {
    const std::span<const std::uint8_t, 8> uid(found.data() + entry + 1, 8);
    std::array<std::uint8_t, TAGPORT_SYSINFO_ROOM> information{};
    // The tag is addressed by the UID taken from the inventory, not selected, so no reset is
    // needed afterwards.
    const int answered = rf_get_sysinfo(h, kAddressed, uid.data(), information.data());
    std::string text;
    if (answered == TAGPORT_OK) {
      text = system_information_text(information);
    } else {
      std::ostringstream dsfid;
      // Shows the DSFID as two uppercase hexadecimal digits, so 0x0 becomes "00".
      dsfid << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int{found[entry]};
      text = "DSFID " + dsfid.str() + " (system information: " + status_line(answered, vicinity_status_text(answered)) +
             ")";
    }
    if (invocation.json()) {
      tags.push_back({{"uid", uid_text(uid)}, {"information", text}});
    } else {
      std::cout << uid_text(uid) << "  " << text << "\n";
    }
  }
  // JSON output is collected over the loop and printed as one document. Text output is printed tag
  // by tag.
  if (invocation.json()) std::cout << nlohmann::json{{"tags", tags}}.dump() << "\n";
  return kExitOk;
}

// A start block and a block count. block_range checks that the range ends within block 255.
struct BlockRange {
  std::uint8_t first;
  std::uint8_t count;
};

BlockRange block_range(const std::string& first, std::uint8_t count) {
  const auto start = number_argument<std::uint8_t>(first, 0, 255, "FIRST");
  // The sum is taken in int, so it cannot wrap in uint8_t. Start 226 with count 30 reaches 256 and
  // is accepted (last block 255). Start 250 with count 7 reaches 257 and is refused.
  if (start + count > 256) throw UsageError{"the blocks run past block 255"};
  return {start, count};
}

// Arguments are UID, FIRST and an optional COUNT. COUNT is parsed first so that block_range can
// check the whole range before the reader is opened.
int run_tag_read(const Invocation& invocation) {
  const VicinityUid uid = uid_argument(invocation.arguments[0]);
  std::uint8_t count = 1;
  if (invocation.arguments.size() > 2) {
    count = number_argument<std::uint8_t>(invocation.arguments[2], 1, kMostBlocks, "COUNT");
  }
  const BlockRange range = block_range(invocation.arguments[1], count);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> area{};
  // kOption asks for each block's security status byte, so every block takes 5 bytes of the reply
  // instead of 4.
  if (!vicinity_step(
          "reading the blocks (rf_read_mulblock)",
          rf_read_mulblock(reader.handle(), kAddressed | kOption, range.first, range.count, uid.data(), area.data()))) {
    return kExitCommandFailed;
  }
  // Each block: its security status byte, then its 4 bytes.
  if (area[0] != range.count * (1 + kBlockSize)) {
    // The reply length must match the count exactly. Three blocks, for example, must give 15
    // bytes. Anything else ends the command before any block is shown.
    std::cerr << "tagctl: the tag answered " << int{area[0]} << " bytes for " << int{range.count} << " blocks\n";
    return kExitCommandFailed;
  }
  nlohmann::json blocks = nlohmann::json::array();
  for (std::size_t i = 0; i < range.count; ++i) {
    // Block i starts at 1 + i * 5. For i = 2 the security status is at offset 11 and the data is
    // at 12 to 15.
    const std::uint8_t* block = area.data() + 1 + i * (1 + kBlockSize);
    const std::span<const std::uint8_t> data(block + 1, kBlockSize);
    if (invocation.json()) {
      // Bit 0 of the security status byte becomes "locked". The block number is the start block
      // plus the index.
      blocks.push_back({{"block", range.first + i}, {"data", hex_bytes(data, "")}, {"locked", (block[0] & 0x01) != 0}});
      continue;
    }
    std::cout << "block " << std::setw(3) << range.first + i << ": " << hex_bytes(data) << "  " << printable(data)
              << ((block[0] & 0x01) != 0 ? "  locked" : "") << "\n";
  }
  if (invocation.json()) std::cout << nlohmann::json{{"uid", uid_text(uid)}, {"blocks", blocks}}.dump() << "\n";
  return kExitOk;
}

// Writes the blocks, then reads them back and compares them byte for byte. A write that reports
// success but leaves other data is still a failure.
int run_tag_write(const Invocation& invocation) {
  const VicinityUid uid = uid_argument(invocation.arguments[0]);
  const auto data = parse_hex_bytes(invocation.arguments[2]);
  // The data must be whole 4-byte blocks, from 4 to 120 bytes. Twelve bytes give 3 blocks, and ten
  // bytes are refused.
  if (!data || data->empty() || data->size() % kBlockSize != 0 || data->size() > kMostBlocks * kBlockSize) {
    throw UsageError{"the data must be 1 to " + std::to_string(kMostBlocks) + " blocks of 4 bytes (8 hex digits each)"};
  }
  // Always 1 to 30 after the check above, so the count fits in uint8_t.
  const auto count = static_cast<std::uint8_t>(data->size() / kBlockSize);
  const BlockRange range = block_range(invocation.arguments[1], count);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  if (!vicinity_step("writing the blocks (rf_write_mulblock)",
                     rf_write_mulblock(h, kAddressed, range.first, range.count, uid.data(), data->data()))) {
    return kExitCommandFailed;
  }
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> area{};
  // The read-back does not set kOption, so the reply holds only data bytes, laid out exactly like
  // the data written.
  if (!vicinity_step("reading the blocks back (rf_read_mulblock)",
                     rf_read_mulblock(h, kAddressed, range.first, range.count, uid.data(), area.data()))) {
    return kExitCommandFailed;
  }
  // The length byte must equal the number of bytes written, and the data is compared from area[1]
  // on.
  if (area[0] != data->size() || !std::equal(data->begin(), data->end(), area.begin() + 1)) {
    std::cerr << "tagctl: the blocks read back differ from the data written\n";
    return kExitCommandFailed;
  }
  std::cout << int{range.count} << (range.count == 1 ? " block" : " blocks") << " written from block "
            << int{range.first} << " and read back\n";
  return kExitOk;
}

int run_eas(const Invocation& invocation) {
  const std::string& action = invocation.arguments[0];
  if (action != "set" && action != "clear" && action != "test") throw UsageError{"eas takes set, clear or test"};
  std::optional<VicinityUid> uid;
  if (invocation.arguments.size() > 1) uid = uid_argument(invocation.arguments[1]);
  // Only the test may go without a UID. It then uses flags 0 and reaches every ready tag.
  if (!uid && action != "test") throw UsageError{"eas " + action + " needs the tag's UID"};
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  // EAS commands reach every ready tag or the selected one: select the tag
  // meant, and let it go again afterwards.
  std::uint8_t flags = 0;
  if (uid) {
    // If the select fails, the command ends here, before any EAS command is sent.
    if (!vicinity_step("selecting the tag (rf_select_uid)", rf_select_uid(h, uid->data()))) return kExitCommandFailed;
    flags = kSelectedTag;
  }
  const std::string whom = uid ? uid_text(*uid) : std::string("the tags in the field");
  int exit_code = kExitOk;
  if (action == "test") {
    std::array<std::uint8_t, TAGPORT_EAS_ROOM> sequence{};
    // The branches below read a status of 0 as an alarm, a positive status as no tag with EAS
    // answering, and a negative status as a failure.
    const int status = rf_alarm_EAS(h, flags, sequence.data());
    // In JSON mode any non-negative status prints a document. Its sequence is null when there is
    // no alarm. A negative status goes on to the error branch.
    if (invocation.json() && status >= 0) {
      nlohmann::json document{{"alarm", status == TAGPORT_OK}};
      document["sequence"] = status == TAGPORT_OK ? nlohmann::json(hex_bytes(sequence, "")) : nlohmann::json();
      std::cout << document.dump() << "\n";
    } else if (status == TAGPORT_OK) {
      std::cout << "EAS alarm: " << whom << (uid ? " has" : " have") << " EAS set (sequence " << hex_bytes(sequence, "")
                << ")\n";
    } else if (status > 0) {
      std::cout << "no EAS alarm: no tag with EAS set answered (" << status_line(status, vicinity_status_text(status))
                << ")\n";
    } else {
      // The result is not used. The call is there to report the failure, and the exit code is set
      // next.
      vicinity_step("the EAS test (rf_alarm_EAS)", status);
      exit_code = kExitCommandFailed;
    }
  } else {
    const bool set = action == "set";
    // Set and clear take the same flags, so both act on the selected tag.
    const int status = set ? rf_set_EAS(h, flags) : rf_clear_EAS(h, flags);
    if (vicinity_step(set ? "setting EAS (rf_set_EAS)" : "clearing EAS (rf_clear_EAS)", status)) {
      if (invocation.json()) {
        std::cout
            << nlohmann::json{{"eas", set}, {"uid", uid ? nlohmann::json(uid_text(*uid)) : nlohmann::json()}}.dump()
            << "\n";
      } else {
        std::cout << "EAS " << (set ? "set" : "cleared") << " on " << whom << "\n";
      }
    } else {
      exit_code = kExitCommandFailed;
    }
  }
  // Every path after a successful select reaches this line, because failures set exit_code instead
  // of returning. The selected tag therefore always goes back to ready. The status of the reset is
  // not checked.
  if (uid) rf_reset_to_ready(h, kSelectedTag, nullptr);
  return exit_code;
}

// Built on the first call and kept for the rest of the program. Each entry holds a name, a help
// text, the arguments, the options and the function that runs the command.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"tags",
       "list the ISO 15693 tags in the field with their system information\n"
       "A sixteen-slot inventory: tags whose UIDs share a slot answer together and\n"
       "are not listed. --afi: only the tags of that application family.\n"
       "UIDs are written most significant byte first (E0...)",
       {},
       {number_option("--afi", "N", 0, 255, "only the tags of this application family"), json_option()},
       run_tags},
      {"tag-read",
       "read 4-byte blocks of an ISO 15693 tag, with each block's lock\nCOUNT (1..30, default 1) blocks from block "
       "FIRST.",
       {{"UID", "16 hexadecimal digits, E0..."},
        number("FIRST", 0, 255, "the first block"),
        {"COUNT", "how many blocks", toolcli::number_in(1, kMostBlocks), Argument::Count::Optional}},
       {json_option()},
       run_tag_read},
      {"tag-write",
       "write 4-byte blocks of an ISO 15693 tag and read them back\nWhole blocks (8 hex digits each, up to 30 blocks) "
       "from block FIRST.",
       {{"UID", "16 hexadecimal digits, E0..."}, number("FIRST", 0, 255, "the first block"), {"HEX", "the blocks"}},
       {},
       run_tag_write},
      {"eas",
       "set or clear a tag's EAS bit, or test for the EAS alarm\nThe test asks one tag, or without UID every tag in "
       "the field.",
       {{"ACTION", "set, clear or test", CLI::IsMember({"set", "clear", "test"})},
        {"UID", "the tag", std::nullopt, Argument::Count::Optional}},
       {json_option()},
       run_eas},
  };
  return table;
}

}  // namespace

// The span views the static table, so it stays valid for as long as the program runs.
std::span<const Command> vicinity_commands() { return commands(); }

}  // namespace tagctl
