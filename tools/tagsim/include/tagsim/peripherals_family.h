/* SPDX-License-Identifier: MIT */
// The reader's own devices as the simulated firmware keeps them: buzzer,
// LED display, clock, and the add-on LCD, keypad, I/O lines, FM24C16 and
// AT45DB161B memory chips and card transport unit. The reader memory
// (commands 0x37 and 0x38) is the core's. Accessors take the reader's lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tagsim/family.h"

namespace tagsim {

// The clock's 7 bytes of packed decimal: year (2000..2099), month, day,
// hour, minute, second, weekday (1 = Monday .. 7 = Sunday).
using ReaderTime = std::array<std::uint8_t, 7>;

constexpr std::size_t kFm24c16Size = 2048;
constexpr std::size_t kAt45db161bSize = 2 * 1024 * 1024;
constexpr std::size_t kChipTransferLargest = 64;
constexpr std::uint8_t kLcdWidth = 16;

// The card transport unit's state byte.
constexpr std::uint8_t kCardsInStack = 0x01;  // cards wait in the stack
constexpr std::uint8_t kCardAtExit = 0x02;    // a pushed card waits to be taken

class PeripheralsFamily : public Family {
 public:
  // `status_text` is the reader's, which says which display it has.
  PeripheralsFamily(std::mutex& lock, const std::string& status_text);

  std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) override;
  void append_state(std::string& text) const override;
  bool load_state(std::string_view name, std::string_view value) override;

  // The display as a person would read it: one character per digit (a
  // space where nothing is lit, "-" for a minus sign, "E" for a code the
  // display cannot show) and "." after a digit whose point is lit. The
  // eight-digit display "     -1.5", the four-digit one "12.34"; empty
  // before anything was shown.
  std::string display_text() const;

  struct Lcd {
    bool on = true;
    std::array<std::string, 2> lines{std::string(kLcdWidth, ' '), std::string(kLcdWidth, ' ')};
    std::uint8_t cursor = 0;  // 0..15 line 1, 0x40..0x4F line 2
  };
  Lcd lcd() const;

  int beeps() const;
  std::uint16_t last_beep_duration() const;

  // The clock now (it runs on from what was set), and setting it as the
  // command would. Before any setting it starts at 2000-01-01 00:00:00.
  ReaderTime clock() const;
  bool set_clock(const ReaderTime& time);

  std::uint8_t outputs() const;
  void set_inputs(std::uint8_t bits);
  // Keys wait in order; the keypad command takes the first (0 when none).
  void press_key(std::uint16_t key);
  std::size_t keys_waiting() const;

  std::vector<std::uint8_t> fm24c16(std::size_t address, std::size_t count) const;
  // Unwritten flash reads 0xFF.
  std::vector<std::uint8_t> at45db161b(std::size_t address, std::size_t count) const;

  // The card transport unit: cards in its stack, and a pushed card taken
  // from the exit.
  std::uint8_t card_state() const;
  void set_stacked_cards(int count);
  int stacked_cards() const;
  bool take_card();

 private:
  // The commands, one member each (CommandRow).
  std::optional<Response> display(std::span<const std::uint8_t> payload);
  std::optional<Response> beep(std::span<const std::uint8_t> payload);
  std::optional<Response> set_time(std::span<const std::uint8_t> payload);
  std::optional<Response> get_time(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_on(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_off(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_clear(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_move_cursor(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_line_1(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_line_2(std::span<const std::uint8_t> payload);
  std::optional<Response> fm24c16_read(std::span<const std::uint8_t> payload);
  std::optional<Response> fm24c16_write(std::span<const std::uint8_t> payload);
  std::optional<Response> at45db161b_read(std::span<const std::uint8_t> payload);
  std::optional<Response> at45db161b_write(std::span<const std::uint8_t> payload);
  std::optional<Response> keyboard(std::span<const std::uint8_t> payload);
  std::optional<Response> read_inputs(std::span<const std::uint8_t> payload);
  std::optional<Response> set_outputs(std::span<const std::uint8_t> payload);
  std::optional<Response> card_state_command(std::span<const std::uint8_t> payload);
  std::optional<Response> push_card(std::span<const std::uint8_t> payload);
  std::optional<Response> lcd_line(int line, std::span<const std::uint8_t> payload);
  ReaderTime clock_now() const;
  std::uint8_t card_state_now() const;
  bool set_clock_now(const ReaderTime& time);
  std::uint8_t at45_byte(std::size_t address) const;

  const std::string& status_text_;
  std::string display_text_;
  Lcd lcd_;
  int beeps_ = 0;
  std::uint16_t last_beep_duration_ = 0;
  // Reader time minus the host's clock: the reader's clock runs with the
  // host's, from whatever it was set to.
  std::chrono::seconds clock_offset_;
  std::uint8_t outputs_ = 0;
  std::uint8_t inputs_ = 0;
  std::deque<std::uint16_t> keys_;
  std::array<std::uint8_t, kFm24c16Size> fm24c16_{};
  // The flash in 256-byte chunks, only those written (the rest reads 0xFF).
  std::map<std::size_t, std::array<std::uint8_t, 256>> at45db161b_;
  int stacked_cards_ = 10;
  bool card_at_exit_ = false;
};

}  // namespace tagsim
