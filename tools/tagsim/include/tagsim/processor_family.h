/* SPDX-License-Identifier: MIT */
// The reader's processor-card firmware: a contactless ISO 14443-4 type A
// card, a type B card, the card in the processor-card interface and the
// SAMs in the reader's slots, each running the card application of
// card_application.h. The reader runs the block protocols itself; commands
// carry APDUs and answers carry the card's response. Codes, payloads and
// answers are listed in tools/tagsim/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tagsim/card_application.h"
#include "tagsim/family.h"

namespace tagsim {

// An ISO 14443-4 type A card: its UID, its answer to select (ATS) and its
// application.
struct TypeACard {
  std::array<std::uint8_t, 4> uid;
  std::vector<std::uint8_t> ats;
  CardApplication application;
};

// A type B card: its identifier (PUPI), the application data and protocol
// information of its ATQB, its AFI, and its application.
struct TypeBCard {
  std::array<std::uint8_t, 4> pupi;
  std::array<std::uint8_t, 4> application_data;
  std::array<std::uint8_t, 3> protocol_info;
  std::uint8_t afi;
  CardApplication application;
};

// A contact card or SAM: its answer to reset (ATR) and its application.
struct ContactCard {
  std::vector<std::uint8_t> atr;
  CardApplication application;
};

TypeACard demo_type_a_card();
TypeBCard demo_type_b_card();
ContactCard demo_contact_card();
// The SAM of slot 0..3 (the single-SAM commands use slot 0).
ContactCard demo_sam(int slot);

constexpr int kSamSlots = 4;

class ProcessorFamily final : public Family {
 public:
  ProcessorFamily(std::mutex& lock, const ReaderVariant& variant);

  std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) override;

  // The field, the interface and the slots. A card put in starts idle and
  // unpowered.
  void place_type_a(const TypeACard& card);
  void place_type_b(const TypeBCard& card);
  void insert_contact(const ContactCard& card);
  void insert_sam(int slot, const ContactCard& card);
  void clear();
  // Every demo card: type A, type B, the contact card and a SAM in each slot.
  void place_demo_cards();

  // What the commands left behind, for tests.
  std::optional<CardApplication> type_a_application() const;
  bool type_b_halted() const;
  std::uint8_t protocol() const;
  std::optional<std::array<std::uint8_t, 2>> sam_parameters(int slot) const;
  std::vector<std::uint8_t> mf2_command() const;

 private:
  enum class Power { Off, On };
  enum class TypeAState { Idle, Active, Halted };
  enum class TypeBState { Idle, Ready, Active, Halted };

  struct Slot {
    std::optional<ContactCard> card;
    Power power = Power::Off;
    std::optional<std::array<std::uint8_t, 2>> parameters;
  };

  // The commands, one member each (CommandRow).
  std::optional<Response> pro_reset(std::span<const std::uint8_t> payload);
  std::optional<Response> pro_transmit(std::span<const std::uint8_t> payload);
  std::optional<Response> pro_halt(std::span<const std::uint8_t> payload);
  std::optional<Response> desfile_ats(std::span<const std::uint8_t> payload);
  std::optional<Response> desfile_pps(std::span<const std::uint8_t> payload);
  std::optional<Response> desfile_transmit(std::span<const std::uint8_t> payload);
  std::optional<Response> tcl_pps(std::span<const std::uint8_t> payload);
  std::optional<Response> cpu_reset(std::span<const std::uint8_t> payload);
  std::optional<Response> cpu_transmit(std::span<const std::uint8_t> payload);
  std::optional<Response> sam_reset(std::span<const std::uint8_t> payload);
  std::optional<Response> sam_transmit(std::span<const std::uint8_t> payload);
  std::optional<Response> sam_off(std::span<const std::uint8_t> payload);
  std::optional<Response> request_b(std::span<const std::uint8_t> payload);
  std::optional<Response> attrib(std::span<const std::uint8_t> payload);
  std::optional<Response> transparent(std::span<const std::uint8_t> payload);
  std::optional<Response> select_protocol(std::span<const std::uint8_t> payload);
  std::optional<Response> seek_or_mf2(std::span<const std::uint8_t> payload);
  std::optional<Response> open_card(std::span<const std::uint8_t> payload);
  // The four-slot SAM commands of the two SAM variants, from their own tables.
  std::optional<Response> sam_slot_command(std::uint8_t command, std::span<const std::uint8_t> payload);
  Response activate_type_a(std::optional<std::uint8_t> identifier);
  Response type_a_apdu(std::span<const std::uint8_t> apdu);
  Response type_a_block(std::span<const std::uint8_t> block);
  Response type_a_pps();
  Response seek_card() const;
  Response power_up(Slot& slot);
  Response slot_apdu(Slot& slot, std::span<const std::uint8_t> apdu);

  const ReaderVariant& variant_;
  std::optional<TypeACard> type_a_;
  TypeAState type_a_state_ = TypeAState::Idle;
  std::uint8_t type_a_identifier_ = 0;
  std::optional<TypeBCard> type_b_;
  TypeBState type_b_state_ = TypeBState::Idle;
  Slot contact_;
  std::array<Slot, kSamSlots> sams_;
  std::uint8_t protocol_ = 0;
  std::vector<std::uint8_t> mf2_command_;
};

}  // namespace tagsim
