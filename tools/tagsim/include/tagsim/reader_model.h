/* SPDX-License-Identifier: MIT */
// The simulated reader's firmware: what it does with one command and what it
// answers, independent of the link the command came over. The card protocol
// (request, anticollision, select, authentication, block access, halt) runs
// against the cards in the field. Every public call is safe to make from a
// test thread while a link serves the library on another.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tagsim/card.h"
#include "tagsim/family.h"

namespace tagsim {

// What rf_get_status reads: the text and a closing zero byte.
constexpr std::string_view kStatusText = "TAGSIM V1.0";
// The status text of a reader with the four-digit display.
constexpr std::string_view kKelvStatusText = "KELV TAGSIM V1.0";
constexpr std::size_t kReaderMemorySize = 512;

class PeripheralsFamily;
class TagsFamily;
class ProcessorFamily;
class VicinityFamily;
class ValueFamily;

class ReaderModel {
 public:
  ReaderModel();
  ~ReaderModel();
  ReaderModel(const ReaderModel&) = delete;
  ReaderModel& operator=(const ReaderModel&) = delete;

  // Carries out one command. Unknown commands answer status::kUnknownCommand.
  Response execute(std::uint8_t command, std::span<const std::uint8_t> payload);

  // The field. A card laid on the reader starts idle.
  void add_card(const Card& card);
  void remove_card(const Uid& uid);
  void clear_field();
  std::vector<Uid> cards() const;
  // A copy of the card as it is now (memory and protocol state).
  std::optional<Card> card(const Uid& uid) const;
  // Changes a card in the field (e.g. its memory) under the reader's lock.
  bool update_card(const Uid& uid, const std::function<void(Card&)>& change);

  // Which reader this is (the vicinity reader unless set).
  ReaderVariant variant() const;
  void set_variant(ReaderVariant variant);

  // The command families' cards and state.
  ProcessorFamily& processor();
  VicinityFamily& vicinity();

  // Serial frame check: 0 XOR, 1 CRC-16, 0x81 CRC-8.
  std::uint8_t check_mode() const;
  void set_check_mode(std::uint8_t mode);

  // Reader-side settings the commands change, for tests to look at.
  std::optional<Key> loaded_key(std::uint8_t mode, std::uint8_t sector) const;
  std::vector<std::uint8_t> memory(std::size_t address, std::size_t count) const;
  std::uint8_t port() const;
  // A reader without the I/O port does not know the port query (0x55): it
  // answers status::kUnknownCommand. On by default.
  void set_port_query_answers(bool answers);
  std::uint8_t control_bits() const;
  std::array<std::uint8_t, 2> config() const;
  std::array<std::uint8_t, 2> last_reset_time() const;
  int resets() const;
  void set_memory(std::size_t address, std::span<const std::uint8_t> bytes);

  // What the status command answers (kStatusText and a 0 byte by default).
  // A text beginning with "KELV" makes it a reader with the four-digit
  // display (kKelvStatusText).
  void set_status_text(std::string_view text);
  std::string status_text() const;

  // The reader's own devices and the tags of the other families.
  PeripheralsFamily& peripherals();
  TagsFamily& tags();

  // Keeps what the reader holds without power (reader memory, clock, memory
  // chips) in a file: read now when it exists, written again after every
  // command that changed it. Throws std::runtime_error for a line it does
  // not understand.
  void keep_state_in(const std::string& path);

  // The value commands' family, for tests to tear a card or count transfers.
  ValueFamily& value_family();

 private:
  std::optional<Response> execute_core(std::uint8_t command, std::span<const std::uint8_t> payload);
  // The commands, one member each (CommandRow).
  std::optional<Response> status_command(std::span<const std::uint8_t> payload);
  std::optional<Response> reset(std::span<const std::uint8_t> payload);
  std::optional<Response> configure(std::span<const std::uint8_t> payload);
  std::optional<Response> request(std::span<const std::uint8_t> payload);
  std::optional<Response> anticollision(std::span<const std::uint8_t> payload);
  std::optional<Response> anticollision_level(std::span<const std::uint8_t> payload);
  std::optional<Response> select(std::span<const std::uint8_t> payload);
  std::optional<Response> select_2(std::span<const std::uint8_t> payload);
  std::optional<Response> load_key(std::span<const std::uint8_t> payload);
  std::optional<Response> authenticate_with_loaded_key(std::span<const std::uint8_t> payload);
  std::optional<Response> authenticate_with_other_sectors_key(std::span<const std::uint8_t> payload);
  std::optional<Response> authenticate_with_key_sent(std::span<const std::uint8_t> payload);
  std::optional<Response> halt(std::span<const std::uint8_t> payload);
  std::optional<Response> read_block(std::span<const std::uint8_t> payload);
  std::optional<Response> write_block(std::span<const std::uint8_t> payload);
  std::optional<Response> set_control_bit(std::span<const std::uint8_t> payload);
  std::optional<Response> clear_control_bit(std::span<const std::uint8_t> payload);
  std::optional<Response> check_mode_command(std::span<const std::uint8_t> payload);
  std::optional<Response> memory_read(std::span<const std::uint8_t> payload);
  std::optional<Response> memory_write(std::span<const std::uint8_t> payload);
  std::optional<Response> set_port(std::span<const std::uint8_t> payload);
  std::optional<Response> get_port(std::span<const std::uint8_t> payload);
  Response authenticate(std::uint8_t mode, int sector, const std::optional<Key>& key);
  std::string state_text() const;
  void load_state_line(std::string_view line);
  void save_state_if_changed();

  Card* active_card();
  std::vector<Card*> ready_cards();

  mutable std::mutex mutex_;
  // Asked in order for a command the memory-card set does not know.
  std::vector<std::unique_ptr<Family>> families_;
  ReaderVariant variant_ = ReaderVariant::Vicinity;
  ProcessorFamily* processor_ = nullptr;
  VicinityFamily* vicinity_ = nullptr;
  std::vector<Card> field_;
  // Keys loaded with the key-load command, per (mode 0..7, sector 0..15).
  std::array<std::array<std::optional<Key>, kSectors>, 8> keys_{};
  std::uint8_t check_mode_ = 0;
  std::array<std::uint8_t, kReaderMemorySize> memory_{};
  std::uint8_t port_ = 0;
  bool port_query_answers_ = true;
  ValueFamily* value_family_ = nullptr;
  std::uint8_t control_bits_ = 0;
  std::array<std::uint8_t, 2> config_{};
  std::array<std::uint8_t, 2> last_reset_time_{};
  int resets_ = 0;
  std::string status_text_{kStatusText};
  PeripheralsFamily* peripherals_ = nullptr;
  TagsFamily* tags_ = nullptr;
  std::string state_path_;
  std::string saved_state_;
};

}  // namespace tagsim
