/* SPDX-License-Identifier: MIT */
// The reader's value commands on the card in the field: increment,
// decrement, restore and transfer through the card's transfer register,
// decrement-and-transfer in one command, and the short value of block 4.
// What the reader does with them is described in tools/tagsim/README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "tagsim/card.h"
#include "tagsim/family.h"

namespace tagsim {

namespace status {
constexpr std::uint8_t kNotValueBlock = 0x20;  // the block is not a value block, or the transfer register is empty
constexpr std::uint8_t kValueTooSmall = 0x21;  // a short value smaller than the amount taken from it
}  // namespace status

class ValueFamily final : public Family {
 public:
  // `active_card` is asked, under the reader's lock, for the selected card.
  ValueFamily(std::mutex& lock, std::function<Card*()> active_card);

  std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) override;

  // Tearing: the card loses power right after the `count`-th transfer from
  // now (0: never). It comes back idle, its transfer register and its
  // authentication gone, so whatever the library sends next fails.
  void tear_after_transfers(int count);
  int transfers() const;  // transfers carried out since the start

 private:
  // The commands, one member each (CommandRow).
  std::optional<Response> increment(std::span<const std::uint8_t> payload);
  std::optional<Response> decrement(std::span<const std::uint8_t> payload);
  std::optional<Response> decrement_transfer(std::span<const std::uint8_t> payload);
  std::optional<Response> restore(std::span<const std::uint8_t> payload);
  std::optional<Response> transfer(std::span<const std::uint8_t> payload);
  Response change(std::uint8_t command, std::span<const std::uint8_t> payload);
  Response decrement_short_value(Card& card, int slot, std::uint32_t amount);

  std::function<Card*()> active_card_;
  int tear_countdown_ = 0;
  int transfers_ = 0;
};

// The reader's DES command (0xF0): [0x00 encrypt | 0x01 decrypt, 8 bytes] →
// 8 bytes, DES-ECB under the reader's own key kReaderDesKey.
constexpr std::array<std::uint8_t, 8> kReaderDesKey = {0x54, 0x41, 0x47, 0x53, 0x49, 0x4D, 0x4B, 0x31};  // "TAGSIMK1"

class DesFamily final : public Family {
 public:
  using Family::Family;
  std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) override;

 private:
  std::optional<Response> crypt(std::span<const std::uint8_t> payload);
};

}  // namespace tagsim
