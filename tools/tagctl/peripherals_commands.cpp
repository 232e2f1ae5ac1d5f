// SPDX-License-Identifier: MIT
// The reader's own devices: buzzer, LED display, clock, user area and
// serial number, LCD, keypad and the memory chips.
#include <algorithm>
#include <array>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_text.h"
#include "cli.h"
#include "peripheral_text.h"
#include "tagport.h"

namespace tagctl {
namespace {

// Buzzer duration used when `beep` is given no DURATION; the help text's "default 10" repeats this
// value, in the reader's own unit.
constexpr std::uint16_t kDefaultBeep = 10;
// Bytes in the reader's user area, addresses 0..383. `user-area` also uses it as the default
// COUNT, so with no arguments it dumps the whole area.
constexpr std::size_t kUserAreaSize = 384;
// Length of the reader's serial number; `serial-number-write` accepts exactly this many bytes, no
// more and no fewer.
constexpr std::size_t kSerialNumberSize = 16;
// Columns on one LCD line: `--start` runs 0..15, and start plus the text length may not pass 16.
constexpr std::size_t kLcdWidth = 16;
// Largest chip transfer per call: 150 bytes go as pieces of 64, 64 and 22.
constexpr std::size_t kChipPiece = 64;
// FM24C16 size (2 KiB), the bound for its ADDRESS and for the end of a write.
constexpr std::size_t kFm24c16Size = 2048;
// AT45DB161B size (2 MiB); ADDRESS runs 0..2097151.
constexpr std::size_t kAt45db161bSize = 2 * 1024 * 1024;

// Extra text for `step` after `rf_disp`: only TAGPORT_E_ARGUMENT gets words here. The command
// itself accepts values up to 65535, so values above 9999 are left to the reader to refuse.
std::string display_value_words(int status) {
  if (status == TAGPORT_E_ARGUMENT) return "this reader's four-digit display shows 0 to 9999 only";
  return {};
}

// Extra text for `rf_disp_val`; the command checks only the text's length, so the characters
// themselves are judged by the reader, and this explains its refusal.
std::string display_text_words(int status) {
  if (status == TAGPORT_E_ARGUMENT) {
    return "the display shows digits, '-' and one '.' after a digit, at most eight digits";
  }
  return {};
}

// A memory's bytes as a hex dump, or as JSON: {"address": N, "data": "HEX"}.
void print_memory(const Invocation& invocation, std::span<const std::uint8_t> data, std::size_t address) {
  // JSON keeps the first address as a number and the bytes as one hex string, so `data` is always
  // twice the byte count in digits.
  if (invocation.json()) {
    std::cout << nlohmann::json{{"address", address}, {"data", hex_bytes(data, "")}}.dump() << "\n";
  } else {
    std::cout << hex_dump(data, address);
  }
}

// Singular only for exactly one: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2 bytes".
std::string byte_count(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// DURATION is checked before the reader is opened, so a bad argument never reaches the device.
int run_beep(const Invocation& invocation) {
  const std::uint16_t duration = invocation.arguments.empty()
                                     ? kDefaultBeep
                                     : number_argument<std::uint16_t>(invocation.arguments[0], 0, 0xFFFF, "DURATION");
  // A reader that cannot be opened gives kExitNoReader, apart from kExitCommandFailed for a device
  // call that fails.
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  if (!step("sounding the buzzer (rf_beep)", rf_beep(reader.handle(), duration))) return kExitCommandFailed;
  std::cout << "beeped\n";
  return kExitOk;
}

int run_display(const Invocation& invocation) {
  // VALUE is parsed before `--point`. The point defaults to 0, which the help calls no point, and
  // runs to 4.
  const auto value = number_argument<std::uint16_t>(invocation.arguments[0], 0, 0xFFFF, "VALUE");
  std::uint8_t point = 0;
  if (const auto text = invocation.option("--point")) point = number_argument<std::uint8_t>(*text, 0, 4, "--point");
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  if (!step("showing the value (rf_disp)", rf_disp(reader.handle(), point, value), display_value_words)) {
    return kExitCommandFailed;
  }
  std::cout << "shown\n";
  return kExitOk;
}

int run_display_text(const Invocation& invocation) {
  // Only the length is checked here: eight digits plus one '.', so "1234.5678" (9 characters)
  // passes while "-1234.5678" (10) is refused. A '-' counts against the limit too.
  const std::string& text = invocation.arguments[0];
  if (text.size() > 9) throw UsageError{"the display shows at most eight digits (and one '.')"};
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  if (!step("showing the text (rf_disp_val)",
            rf_disp_val(reader.handle(), static_cast<std::int16_t>(text.size()), text.c_str()), display_text_words)) {
    return kExitCommandFailed;
  }
  std::cout << "shown\n";
  return kExitOk;
}

// Shared by `clock` and `sync-clock`, so both report a failed read under the same step label.
bool read_clock(std::int32_t handle, std::array<std::uint8_t, 7>& time) {
  return step("reading the reader clock (rf_gettime)", rf_gettime(handle, time.data()));
}

void print_clock(std::string_view label, const std::array<std::uint8_t, 7>& time) {
  // Prints the 14 raw hex digits first, then the decoded time, or a fallback when any byte is not
  // two decimal digits.
  const auto words = reader_time_words(time);
  std::cout << label << hex_bytes(time, "") << " (" << (words ? *words : "not a date the reader keeps") << ")\n";
}

int run_clock(const Invocation& invocation) {
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::array<std::uint8_t, 7> time{};
  if (!read_clock(reader.handle(), time)) return kExitCommandFailed;
  // In JSON the raw bytes are always given, and "time" is null when they do not decode.
  if (invocation.json()) {
    const auto words = reader_time_words(time);
    std::cout << nlohmann::json{{"clock", hex_bytes(time, "")},
                                {"time", words ? nlohmann::json(*words) : nlohmann::json()}}
                     .dump()
              << "\n";
    return kExitOk;
  }
  print_clock("reader clock: ", time);
  return kExitOk;
}

// Shows what the reader had, sets the computer's local time, reads it back.
int run_sync_clock(const Invocation& invocation) {
  // The old value is read before setting, because `rf_settime` overwrites it. The new value is
  // read back rather than taken from `computer`, so "now" shows what the reader actually holds.
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::array<std::uint8_t, 7> before{};
  if (!read_clock(reader.handle(), before)) return kExitCommandFailed;
  // `localtime_r` fills a caller-owned `tm`, converting the current instant to the computer's
  // local zone, which is the zone the reader clock is set to.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::array<std::uint8_t, 7> computer = reader_time_of(local);
  std::array<std::uint8_t, 7> after{};
  // `||` short-circuits: when setting fails nothing is read back, and `before` is never printed.
  if (!step("setting the reader clock (rf_settime)", rf_settime(reader.handle(), computer.data())) ||
      !read_clock(reader.handle(), after)) {
    return kExitCommandFailed;
  }
  print_clock("was: ", before);
  print_clock("now: ", after);
  return kExitOk;
}

// ADDRESS and COUNT inside an area of `size` bytes.
struct Range {
  std::size_t address;
  std::size_t count;
};

// ADDRESS defaults to 0 and runs 0..size-1. An explicit COUNT must be 1..size-address; a default
// COUNT is clipped to what remains. For the user area at address 300, the default is min(384, 84)
// = 84. For the FM24C16 at 2040, it is min(64, 8) = 8.
Range range_arguments(const Invocation& invocation, std::size_t size, std::size_t default_count) {
  const auto& args = invocation.arguments;
  const std::size_t address = args.empty() ? 0 : number_argument<std::size_t>(args[0], 0, size - 1, "ADDRESS");
  const std::size_t count = args.size() < 2 ? std::min(default_count, size - address)
                                            : number_argument<std::size_t>(args[1], 1, size - address, "COUNT");
  return {address, count};
}

int run_user_area(const Invocation& invocation) {
  const Range range = range_arguments(invocation, kUserAreaSize, kUserAreaSize);
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  // Sized to the count before the call, so `rf_srd_eeprom` writes into existing storage.
  std::vector<std::uint8_t> data(range.count);
  if (!step("reading the user area (rf_srd_eeprom)",
            rf_srd_eeprom(reader.handle(), static_cast<std::uint16_t>(range.address),
                          static_cast<std::uint16_t>(range.count), data.data()))) {
    return kExitCommandFailed;
  }
  print_memory(invocation, data, range.address);
  return kExitOk;
}

int run_user_area_write(const Invocation& invocation) {
  // ADDRESS is bounded here, but the end of the data is checked separately below.
  const auto address = number_argument<std::uint16_t>(invocation.arguments[0], 0, kUserAreaSize - 1, "ADDRESS");
  const std::vector<std::uint8_t> data = hex_argument(invocation.arguments[1], "DATA");
  // End check: at address 380, 4 bytes end exactly at 384 and pass; 5 bytes reach 385 and are
  // refused before the reader is opened.
  if (address + data.size() > kUserAreaSize) {
    throw UsageError{"the user area ends at " + std::to_string(kUserAreaSize - 1) + ": the data runs past it"};
  }
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  if (!step("writing the user area (rf_swr_eeprom)",
            rf_swr_eeprom(reader.handle(), address, static_cast<std::uint16_t>(data.size()), data.data()))) {
    return kExitCommandFailed;
  }
  std::cout << byte_count(data.size()) << " written at " << address << "\n";
  return kExitOk;
}

int run_serial_number(const Invocation& invocation) {
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::array<std::uint8_t, kSerialNumberSize> serial{};
  if (!step("reading the serial number (rf_srd_snr)", rf_srd_snr(reader.handle(), kSerialNumberSize, serial.data()))) {
    return kExitCommandFailed;
  }
  // The dump's addresses start at 400, so the single line is labelled 0190 in hexadecimal.
  print_memory(invocation, serial, 400);
  return kExitOk;
}

int run_serial_number_write(const Invocation& invocation) {
  const std::vector<std::uint8_t> serial = hex_argument(invocation.arguments[0], "SERIAL");
  // Exactly 16 bytes, i.e. 32 hexadecimal digits; any other length is refused before the reader is
  // opened.
  if (serial.size() != kSerialNumberSize) throw UsageError{"the serial number is 16 bytes (32 hexadecimal digits)"};
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  if (!step("writing the serial number (rf_swr_snr)", rf_swr_snr(reader.handle(), kSerialNumberSize, serial.data()))) {
    return kExitCommandFailed;
  }
  std::cout << "serial number written\n";
  return kExitOk;
}

int run_lcd(const Invocation& invocation) {
  // LINE is 1 or 2; COLUMN defaults to 0.
  const auto line = number_argument<std::uint8_t>(invocation.arguments[0], 1, 2, "LINE");
  const std::string& text = invocation.arguments[1];
  std::uint8_t start = 0;
  if (const auto value = invocation.option("--start")) {
    start = number_argument<std::uint8_t>(*value, 0, kLcdWidth - 1, "--start");
  }
  // Fit check: from column 10, a 7-character text needs 17 columns and is refused; 6 characters
  // fit exactly.
  if (start + text.size() > kLcdWidth) {
    throw UsageError{"a line holds 16 characters: the text does not fit from column " + std::to_string(start)};
  }
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  // `--clear` runs first; if it fails, the line is not written.
  if (invocation.flag("--clear") && !step("clearing the LCD (LCD_Clear)", LCD_Clear(reader.handle()))) {
    return kExitCommandFailed;
  }
  if (!step("writing the LCD line (LCD_Line)",
            LCD_Line(reader.handle(), line, start, static_cast<std::uint8_t>(text.size()), text.c_str()))) {
    return kExitCommandFailed;
  }
  std::cout << "line " << static_cast<int>(line) << " written\n";
  return kExitOk;
}

int run_key(const Invocation& invocation) {
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::uint16_t key = 0;
  // A key value of 0 means no key was waiting.
  if (!step("reading the keypad (Get_Keyboard)", Get_Keyboard(reader.handle(), &key))) return kExitCommandFailed;
  if (invocation.json()) {
    // JSON gives null for no key and the raw number otherwise.
    std::cout << nlohmann::json{{"key", key == 0 ? nlohmann::json() : nlohmann::json(key)}}.dump() << "\n";
  } else if (key == 0) {
    std::cout << "no key pressed\n";
  } else {
    // Split high byte first, so key 0x0102 prints as "key 0x0102".
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
    std::cout << "key 0x" << hex_bytes(bytes, "") << "\n";
  }
  return kExitOk;
}

// A memory chip read or written in pieces of at most 64 bytes.
struct Chip {
  const char* name;
  std::size_t size;
  std::int16_t (*read)(std::int32_t handle, std::size_t address, std::size_t count, std::uint8_t* data);
  std::int16_t (*write)(std::int32_t handle, std::size_t address, std::size_t count, const std::uint8_t* data);
};

// Its addresses stay below 2048, so the 16-bit cast keeps them whole.
const Chip kFm24c16{
    "FM24C16", kFm24c16Size,
    [](std::int32_t h, std::size_t address, std::size_t count, std::uint8_t* data) {
      return FM24C16_Read(h, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(count), data);
    },
    [](std::int32_t h, std::size_t address, std::size_t count, const std::uint8_t* data) {
      return FM24C16_Write(h, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(count), data);
    }};

// Its addresses stay below 2 MiB, so the 32-bit cast keeps them whole.
const Chip kAt45db161b{
    "AT45DB161B", kAt45db161bSize,
    [](std::int32_t h, std::size_t address, std::size_t count, std::uint8_t* data) {
      return AT45DB161B_Read(h, static_cast<std::uint32_t>(address), static_cast<std::uint16_t>(count), data);
    },
    [](std::int32_t h, std::size_t address, std::size_t count, const std::uint8_t* data) {
      return AT45DB161B_Write(h, static_cast<std::uint32_t>(address), static_cast<std::uint16_t>(count), data);
    }};

// Cap on COUNT for one chip read. It is enforced both by the argument description (`count`) and
// again in `chip_read`.
constexpr std::size_t kLargestChipRead = 4096;

int chip_read(const Invocation& invocation, const Chip& chip) {
  // The default COUNT is 64, one piece, clipped near the chip's end.
  const Range range = range_arguments(invocation, chip.size, 64);
  if (range.count > kLargestChipRead) throw UsageError{"COUNT must be at most " + std::to_string(kLargestChipRead)};
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::vector<std::uint8_t> data(range.count);
  // Pieces are read in address order into `data` at offset `done`. The first failure returns
  // before anything is printed, so earlier pieces are discarded.
  for (std::size_t done = 0; done < range.count; done += kChipPiece) {
    const std::size_t piece = std::min(kChipPiece, range.count - done);
    // The step label carries the chip's name, so a failure names the chip.
    if (!step(std::string("reading the ") + chip.name,
              chip.read(reader.handle(), range.address + done, piece, data.data() + done))) {
      return kExitCommandFailed;
    }
  }
  print_memory(invocation, data, range.address);
  return kExitOk;
}

int chip_write(const Invocation& invocation, const Chip& chip) {
  const auto address = number_argument<std::size_t>(invocation.arguments[0], 0, chip.size - 1, "ADDRESS");
  const std::vector<std::uint8_t> data = hex_argument(invocation.arguments[1], "DATA");
  // End check: on the FM24C16 at address 2040, 10 bytes reach 2050 and are refused; 8 bytes fit.
  if (address + data.size() > chip.size) {
    throw UsageError{std::string("the data runs past the end of the ") + chip.name};
  }
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  // Writes go piece by piece; a failure stops the loop, and pieces already written stay on the
  // chip.
  for (std::size_t done = 0; done < data.size(); done += kChipPiece) {
    const std::size_t piece = std::min(kChipPiece, data.size() - done);
    if (!step(std::string("writing the ") + chip.name,
              chip.write(reader.handle(), address + done, piece, data.data() + done))) {
      return kExitCommandFailed;
    }
  }
  std::cout << byte_count(data.size()) << " written to the " << chip.name << "\n";
  return kExitOk;
}

// Optional ADDRESS for the reading commands, described as 0..size-1.
Argument address(std::size_t size) {
  return {"ADDRESS", "the first address, 0.." + std::to_string(size - 1),
          toolcli::number_in(0, static_cast<long long>(size - 1)), Argument::Count::Optional};
}
// Optional COUNT of 1..most. `range_arguments` narrows it further to what lies past ADDRESS.
Argument count(std::size_t most) {
  return {"COUNT", "how many bytes", toolcli::number_in(1, static_cast<long long>(most)), Argument::Count::Optional};
}
// Required ADDRESS for the writing commands, unlike the optional one in `address`.
Argument write_address(std::size_t size) {
  return number("ADDRESS", 0, static_cast<long long>(size - 1), "the first address, 0.." + std::to_string(size - 1));
}
// Required hex DATA argument, shared by the three write commands.
Argument data() { return {"HEX", "the bytes, in hexadecimal"}; }

// Function-local static: built once on first call and returned by reference, so the span from
// `peripherals_commands` stays valid for the program's life.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"beep",
       "sound the buzzer (DURATION in the reader's unit, default 10)",
       {{"DURATION", "0..65535", toolcli::number_in(0, 0xFFFF), Argument::Count::Optional}},
       {},
       run_beep},
      {"display",
       "show a number 0..65535 on the LED display\nWith --point K, the decimal point on the K-th digit from the right "
       "(1..4).",
       {number("VALUE", 0, 0xFFFF, "the number")},
       {number_option("--point", "K", 0, 4, "the digit with the decimal point, from the right (0: none)")},
       run_display},
      {"display-text",
       "show a number given as text, such as -1.5 or 12.34, on the LED display",
       {{"TEXT", "digits, '-' and one '.'"}},
       {},
       run_display_text},
      {"clock", "print the reader clock (its 14 digits, and as a date and time)", {}, {json_option()}, run_clock},
      {"sync-clock",
       "set the reader clock from the computer's clock; prints the old and new time",
       {},
       {},
       run_sync_clock},
      {"user-area",
       "hex-dump the reader's user area (addresses 0..383)",
       {address(kUserAreaSize), count(kUserAreaSize)},
       {json_option()},
       run_user_area},
      {"user-area-write",
       "write bytes (hexadecimal) to the user area at ADDRESS",
       {write_address(kUserAreaSize), data()},
       {},
       run_user_area_write},
      {"serial-number", "hex-dump the reader's 16-byte serial number", {}, {json_option()}, run_serial_number},
      {"serial-number-write",
       "write the reader's serial number (16 bytes)",
       {{"HEX32", "the serial number", toolcli::hex_bytes(kSerialNumberSize)}},
       {},
       run_serial_number_write},
      {"lcd",
       "write TEXT to LCD line 1 or 2\nFrom COLUMN (default 0); --clear first clears both lines.",
       {number("LINE", 1, 2, "the line, 1 or 2"), {"TEXT", "the text"}},
       {number_option("--start", "COLUMN", 0, kLcdWidth - 1, "the first column"),
        {"--clear", "", "clear both lines first"}},
       run_lcd},
      {"key", "read one key from the keypad (\"no key pressed\" when none waits)", {}, {json_option()}, run_key},
      {"fm24c16-read",
       "hex-dump the FM24C16 (2 KiB; COUNT default 64, at most 4096)",
       {address(kFm24c16Size), count(kLargestChipRead)},
       {json_option()},
       [](const Invocation& i) { return chip_read(i, kFm24c16); }},
      {"fm24c16-write",
       "write bytes (hexadecimal) to the FM24C16",
       {write_address(kFm24c16Size), data()},
       {},
       [](const Invocation& i) { return chip_write(i, kFm24c16); }},
      {"at45-read",
       "hex-dump the AT45DB161B (2 MiB; COUNT default 64, at most 4096)",
       {address(kAt45db161bSize), count(kLargestChipRead)},
       {json_option()},
       [](const Invocation& i) { return chip_read(i, kAt45db161b); }},
      {"at45-write",
       "write bytes (hexadecimal) to the AT45DB161B",
       {write_address(kAt45db161bSize), data()},
       {},
       [](const Invocation& i) { return chip_write(i, kAt45db161b); }},
  };
  return table;
}

}  // namespace

// Exposes this file's command table as a span over the static vector.
std::span<const Command> peripherals_commands() { return commands(); }

}  // namespace tagctl
