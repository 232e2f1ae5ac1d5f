// SPDX-License-Identifier: MIT
// The other tag families: SRIX4K blocks, AT080 blocks, AT88RF020 pages.
#include <array>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_text.h"
#include "cli.h"
#include "peripheral_text.h"
#include "tagport.h"

namespace tagctl {
namespace {

// SRIX4K blocks 0 to 127. The same constant bounds srix4k_block, the last block srix4k-read may
// reach, and COUNT's range in the command table.
constexpr std::size_t kSrixBlocks = 128;
constexpr std::size_t kAt080Blocks = 16;
constexpr std::size_t kAt88Pages = 32;

// An AT88RF020 call returns the reader's or the tag's refusal alike.
std::string at88rf020_words(int status) {
  // Any positive status gets one wording, because the caller cannot tell whether the tag or the
  // reader refused. Zero and negative statuses go to tag_status_words like the other families.
  if (status > 0) return "the tag's status byte or the reader's refusal";
  return tag_status_words(status);
}

// ---- SRIX4K --------------------------------------------------------------

constexpr std::uint8_t kSrixSystemBlock = 255;

// number_argument first limits the text to 0..255. Then blocks 128..254 are rejected, so "200"
// throws UsageError, while "127" and "255" come back as given.
std::uint8_t srix4k_block(const std::string& text) {
  const auto block = number_argument<std::uint8_t>(text, 0, kSrixSystemBlock, "BLOCK");
  if (block >= kSrixBlocks && block != kSrixSystemBlock) {
    throw UsageError{"SRIX4K blocks are 0 to 127, and 255 for the system block"};
  }
  return block;
}

// Poll fills chip, and select then uses that chip id. Because of &&, select runs only when the
// poll step succeeded. The first failing step makes this return false.
bool srix4k_open(std::int32_t handle, std::uint8_t& chip) {
  return step("finding an SRIX4K tag (srix4k_poll)", srix4k_poll(handle, &chip), tag_status_words) &&
         step("selecting the tag (srix4k_select)", srix4k_select(handle, chip), tag_status_words);
}

int run_srix4k_uid(const Invocation& invocation) {
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  // FieldReset lives until the function returns, so its destructor runs on every path, the early
  // failure returns included.
  const FieldReset field(reader.handle());
  std::uint8_t chip = 0;
  // srix4k_getuid fills these 8 bytes. It is reached only after poll and select succeeded, because
  // || stops at the first failure.
  std::array<std::uint8_t, 8> uid{};
  if (!srix4k_open(reader.handle(), chip) ||
      !step("reading the UID (srix4k_getuid)", srix4k_getuid(reader.handle(), uid.data()), tag_status_words)) {
    return kExitCommandFailed;
  }
  // The chip id is wrapped in a one-byte array so hex_bytes formats it the same way as the UID.
  const std::array<std::uint8_t, 1> chip_bytes = {chip};
  if (invocation.json()) {
    // JSON output joins the hex digits with an empty separator. The text output below uses
    // hex_bytes' default separator.
    std::cout << nlohmann::json{{"chip_id", hex_bytes(chip_bytes, "")}, {"uid", hex_bytes(uid, "")}}.dump() << "\n";
    return kExitOk;
  }
  std::cout << "chip id: " << hex_bytes(chip_bytes) << "\nuid: " << hex_bytes(uid) << "\n";
  return kExitOk;
}

int run_srix4k_read(const Invocation& invocation) {
  const auto& args = invocation.arguments;
  const std::size_t first = srix4k_block(args[0]);
  // The system block stands alone, so from 255 the highest reachable block is 255 itself and COUNT
  // can only be 1. From a normal block the range ends at 127. For example, first = 120 allows
  // COUNT 1..8 (blocks 120..127).
  const std::size_t last = first == kSrixSystemBlock ? kSrixSystemBlock : kSrixBlocks - 1;
  // COUNT is optional and defaults to one block. When given, it is bounded so that first + count -
  // 1 never passes last.
  const std::size_t count = args.size() < 2 ? 1 : number_argument<std::size_t>(args[1], 1, last - first + 1, "COUNT");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const FieldReset field(reader.handle());
  std::uint8_t chip = 0;
  if (!srix4k_open(reader.handle(), chip)) return kExitCommandFailed;
  // In JSON mode the blocks are collected and printed once after the loop, so a failure part-way
  // prints nothing. In text mode the blocks read before the failure have already been printed.
  nlohmann::json blocks = nlohmann::json::array();
  for (std::size_t block = first; block < first + count; ++block) {
    std::array<std::uint8_t, 4> data{};
    // Each block is a separate srix4k_read of 4 bytes. The cast to uint8_t keeps the value,
    // because block never exceeds 255.
    if (!step("reading block " + std::to_string(block) + " (srix4k_read)",
              srix4k_read(reader.handle(), static_cast<std::uint8_t>(block), data.data()), tag_status_words)) {
      return kExitCommandFailed;
    }
    if (invocation.json()) {
      blocks.push_back({{"block", block}, {"data", hex_bytes(data, "")}});
    } else {
      std::cout << "block " << block << ": " << hex_bytes(data) << "\n";
    }
  }
  if (invocation.json()) std::cout << nlohmann::json{{"blocks", blocks}}.dump() << "\n";
  return kExitOk;
}

int run_srix4k_write(const Invocation& invocation) {
  const std::uint8_t block = srix4k_block(invocation.arguments[0]);
  // hex_argument demands exactly 4 bytes, one SRIX4K block.
  const std::vector<std::uint8_t> data = hex_argument(invocation.arguments[1], 4, "DATA");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const FieldReset field(reader.handle());
  std::uint8_t chip = 0;
  if (!srix4k_open(reader.handle(), chip) ||
      !step("writing block " + std::to_string(block) + " (srix4k_write)",
            srix4k_write(reader.handle(), block, data.data()), tag_status_words)) {
    return kExitCommandFailed;
  }
  // The cast makes the uint8_t print as a number instead of a character.
  std::cout << "block " << static_cast<int>(block) << " written\n";
  return kExitOk;
}

// ---- AT080 ---------------------------------------------------------------

bool at080_open(std::int32_t handle, std::array<std::uint8_t, 4>& serial) {
  // The request fills the card's 4-byte serial, which the read and write commands print.
  return step("finding an AT080 card (at080_request)", at080_request(handle, serial.data()), tag_status_words);
}

int run_at080_read(const Invocation& invocation) {
  // AT080 blocks are 0..15, each 16 bytes.
  const auto block = number_argument<std::uint8_t>(invocation.arguments[0], 0, kAt080Blocks - 1, "BLOCK");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const FieldReset field(reader.handle());
  std::array<std::uint8_t, 16> data{};
  std::array<std::uint8_t, 4> serial{};
  if (!at080_open(reader.handle(), serial) ||
      !step("reading block " + std::to_string(block) + " (at080_read)", at080_read(reader.handle(), block, data.data()),
            tag_status_words)) {
    return kExitCommandFailed;
  }
  // The card is halted only after a successful read, and the halt's return value is not checked.
  // The failure path returns before this line.
  at080_halt(reader.handle());
  if (invocation.json()) {
    std::cout
        << nlohmann::json{{"serial", hex_bytes(serial, "")}, {"block", block}, {"data", hex_bytes(data, "")}}.dump()
        << "\n";
  } else {
    // int{block} makes the block print as a number instead of a character.
    std::cout << "card serial: " << hex_bytes(serial) << "\nblock " << int{block} << ": " << hex_bytes(data) << "\n";
  }
  return kExitOk;
}

int run_at080_write(const Invocation& invocation) {
  const auto block = number_argument<std::uint8_t>(invocation.arguments[0], 0, kAt080Blocks - 1, "BLOCK");
  const std::vector<std::uint8_t> data = hex_argument(invocation.arguments[1], 16, "DATA");
  // The defaults are a key of eight 0xFF bytes, key number 0 and area 0. Each is replaced only
  // when its option is given, matching the command's help text.
  std::vector<std::uint8_t> key(8, 0xFF);
  if (const auto text = invocation.option("--card-key")) key = hex_argument(*text, 8, "--card-key");
  std::uint8_t key_number = 0;
  if (const auto text = invocation.option("--key-number")) {
    key_number = number_argument<std::uint8_t>(*text, 0, 255, "--key-number");
  }
  std::uint16_t area = 0;
  if (const auto text = invocation.option("--area")) area = number_argument<std::uint16_t>(*text, 0, 0xFFFF, "--area");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const FieldReset field(reader.handle());
  std::array<std::uint8_t, 4> serial{};
  if (!at080_open(reader.handle(), serial)) return kExitCommandFailed;
  // The serial is printed before authenticating, so it appears even when authentication or the
  // write fails.
  std::cout << "card serial: " << hex_bytes(serial) << "\n";
  // Authentication must come first. Because of ||, the write is attempted only when at080_authen
  // succeeded.
  if (!step("authenticating (at080_authen)", at080_authen(reader.handle(), area, key_number, key.data()),
            tag_status_words) ||
      !step("writing block " + std::to_string(block) + " (at080_write)",
            at080_write(reader.handle(), block, data.data()), tag_status_words)) {
    return kExitCommandFailed;
  }
  std::cout << "block " << static_cast<int>(block) << " written\n";
  // The halt comes after the "written" line and is skipped on either failure.
  at080_halt(reader.handle());
  return kExitOk;
}

// ---- AT88RF020 -----------------------------------------------------------

std::uint8_t tag_identifier(const Invocation& invocation) {
  const auto text = invocation.option("--id");
  // --id takes 0..15. Without it the identifier is 0.
  return text ? number_argument<std::uint8_t>(*text, 0, 15, "--id") : 0;
}

int run_at88rf020_read(const Invocation& invocation) {
  const auto page = number_argument<std::uint8_t>(invocation.arguments[0], 0, kAt88Pages - 1, "PAGE");
  const std::uint8_t identifier = tag_identifier(invocation);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const FieldReset field(reader.handle());
  // The read fills 14 bytes, but only the first 8 are printed, as the page.
  std::array<std::uint8_t, 14> data{};
  if (!step("reading page " + std::to_string(page) + " (at88rf020_read)",
            at88rf020_read(reader.handle(), identifier, page, data.data()), at88rf020_words)) {
    return kExitCommandFailed;
  }
  if (invocation.json()) {
    std::cout << nlohmann::json{{"page", page}, {"data", hex_bytes(std::span(data).first(8), "")}}.dump() << "\n";
  } else {
    std::cout << "page " << static_cast<int>(page) << ": " << hex_bytes(std::span(data).first(8)) << "\n";
  }
  return kExitOk;
}

int run_at88rf020_write(const Invocation& invocation) {
  const auto page = number_argument<std::uint8_t>(invocation.arguments[0], 0, kAt88Pages - 1, "PAGE");
  const std::vector<std::uint8_t> data = hex_argument(invocation.arguments[1], 8, "DATA");
  const std::uint8_t identifier = tag_identifier(invocation);
  // The check is optional. When --check is given, at88rf020_check runs before the write, and a
  // failed check stops the command without writing.
  std::optional<std::vector<std::uint8_t>> check;
  if (const auto text = invocation.option("--check")) check = hex_argument(*text, 8, "--check");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const FieldReset field(reader.handle());
  // No poll or select step exists for this family; every call addresses the tag by its identifier
  // directly.
  if (check && !step("checking the tag (at88rf020_check)", at88rf020_check(reader.handle(), identifier, check->data()),
                     at88rf020_words)) {
    return kExitCommandFailed;
  }
  if (!step("writing page " + std::to_string(page) + " (at88rf020_write)",
            at88rf020_write(reader.handle(), identifier, page, data.data()), at88rf020_words)) {
    return kExitCommandFailed;
  }
  std::cout << "page " << static_cast<int>(page) << " written\n";
  return kExitOk;
}

// The table is built once, on the first call, and lives for the rest of the program. Each entry
// gives the name, the help text, the positional arguments, the options and the handler. The ranges
// declared here repeat the ones the handlers check again.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"srix4k-uid", "poll and select an SRIX4K tag; print its chip id and UID", {}, {json_option()}, run_srix4k_uid},
      {"srix4k-read",
       "poll and select an SRIX4K tag; print COUNT 4-byte blocks from BLOCK",
       {number("BLOCK", 0, kSrixSystemBlock, "0..127, or 255 for the system block"),
        {"COUNT", "how many blocks", toolcli::number_in(1, kSrixBlocks), Argument::Count::Optional}},
       {json_option()},
       run_srix4k_read},
      {"srix4k-write",
       "poll and select an SRIX4K tag; write 4 bytes to BLOCK",
       {number("BLOCK", 0, kSrixSystemBlock, "0..127, or 255 for the system block"),
        {"HEX8", "the 4 bytes", toolcli::hex_bytes(4)}},
       {},
       run_srix4k_write},
      {"at080-read",
       "request an AT080 card and print a 16-byte block (0..15)",
       {number("BLOCK", 0, kAt080Blocks - 1, "the block, 0..15")},
       {json_option()},
       run_at080_read},
      {"at080-write",
       "request an AT080 card, authenticate and write a 16-byte block\nKey default FFFFFFFFFFFFFFFF, key number 0, "
       "area 0.",
       {number("BLOCK", 0, kAt080Blocks - 1, "the block, 0..15"), {"HEX32", "the 16 bytes", toolcli::hex_bytes(16)}},
       {{"--card-key", "HEX16", "the card's key", toolcli::hex_bytes(8)},
        number_option("--key-number", "N", 0, 255, "the key number"),
        number_option("--area", "N", 0, 0xFFFF, "the area")},
       run_at080_write},
      {"at88rf020-read",
       "print an 8-byte page of the AT88RF020 tag with identifier N",
       {number("PAGE", 0, kAt88Pages - 1, "the page, 0..31")},
       {number_option("--id", "N", 0, 15, "the tag's identifier (default 0)"), json_option()},
       run_at88rf020_read},
      {"at88rf020-write",
       "write an 8-byte page of an AT88RF020 tag\nAfter a check with the given 8 bytes when --check is there.",
       {number("PAGE", 0, kAt88Pages - 1, "the page, 0..31"), {"HEX16", "the 8 bytes", toolcli::hex_bytes(8)}},
       {number_option("--id", "N", 0, 15, "the tag's identifier (default 0)"),
        {"--check", "HEX16", "the tag's check bytes", toolcli::hex_bytes(8)}},
       run_at88rf020_write},
  };
  return table;
}

}  // namespace

// The span views the static vector inside commands(), so it stays valid after this function
// returns.
std::span<const Command> tags_commands() { return commands(); }

}  // namespace tagctl
