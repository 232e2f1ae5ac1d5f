// SPDX-License-Identifier: MIT
#include "tagsim/value_family.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>

#include "answers.h"

namespace tagsim {

namespace {

// The simulator's own copy of the command codes.
constexpr std::uint8_t kIncrement = 0x48;
constexpr std::uint8_t kDecrement = 0x49;
constexpr std::uint8_t kRestore = 0x4A;
constexpr std::uint8_t kTransfer = 0x4B;
constexpr std::uint8_t kDecrementTransfer = 0x57;
constexpr std::uint8_t kDes = 0xF0;

constexpr int kShortValueBlock = 4;

// The card's own check is strict: V, ~V, V and A, ~A, A, ~A.
std::optional<std::uint32_t> card_value(const Block& block) {
  const std::uint32_t value = low_first(std::span(block).first(4));
  if (low_first(std::span(block).subspan(4, 4)) != ~value || low_first(std::span(block).subspan(8, 4)) != value) {
    return std::nullopt;
  }
  if (block[13] != static_cast<std::uint8_t>(~block[12]) || block[14] != block[12] || block[15] != block[13]) {
    return std::nullopt;
  }
  return value;
}

// The value with the address bytes of `source`.
Block with_value(Block source, std::uint32_t value) {
  for (int copy = 0; copy < 3; ++copy) {
    const std::uint32_t word = copy == 1 ? ~value : value;
    for (int i = 0; i < 4; ++i) {
      source[static_cast<std::size_t>(4 * copy + i)] = static_cast<std::uint8_t>(word >> (8 * i));
    }
  }
  return source;
}

// A short-value slot: W low, W high, ~W low, ~W high.
std::optional<std::uint16_t> slot_value(const Block& block, int slot) {
  const auto at = static_cast<std::size_t>(4 * slot);
  if (block[at + 2] != static_cast<std::uint8_t>(~block[at]) ||
      block[at + 3] != static_cast<std::uint8_t>(~block[at + 1])) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(block[at] | block[at + 1] << 8);
}

// The slot the library reads: slot 0 when valid, else slot 1.
std::optional<int> current_slot(const Block& block) {
  if (slot_value(block, 0)) return 0;
  if (slot_value(block, 1)) return 1;
  return std::nullopt;
}

// The checks every value command shares: payload, card, authentication.
std::optional<Response> refusal(Card* card, std::span<const std::uint8_t> payload, std::size_t length) {
  if (payload.size() != length || payload[0] >= kBlocks) return answer(status::kBadArgument);
  if (card == nullptr) return answer(status::kNoCard);
  if (!card->authenticated(payload[0] / 4)) return answer(status::kNotAuthenticated);
  return std::nullopt;
}

}  // namespace

ValueFamily::ValueFamily(std::mutex& lock, std::function<Card*()> active_card)
    : Family(lock), active_card_(std::move(active_card)) {}

std::optional<Response> ValueFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<ValueFamily> kCommands[] = {
      {kIncrement, &ValueFamily::increment},
      {kDecrement, &ValueFamily::decrement},
      {kDecrementTransfer, &ValueFamily::decrement_transfer},
      {kRestore, &ValueFamily::restore},
      {kTransfer, &ValueFamily::transfer},
  };
  return dispatch(*this, kCommands, command, payload);
}

std::optional<Response> ValueFamily::increment(std::span<const std::uint8_t> payload) {
  return change(kIncrement, payload);
}

std::optional<Response> ValueFamily::decrement(std::span<const std::uint8_t> payload) {
  return change(kDecrement, payload);
}

std::optional<Response> ValueFamily::decrement_transfer(std::span<const std::uint8_t> payload) {
  return change(kDecrementTransfer, payload);
}

// Increment and decrement leave value ± amount (modulo 2^32, as the card
// counts) in the transfer register; decrement-and-transfer writes it back at
// once. Block fields 4 and 5 of a decrement reach the short value of block 4
// when that block (or block 5) is no value block.
Response ValueFamily::change(std::uint8_t command, std::span<const std::uint8_t> payload) {
  Card* card = active_card_();
  if (auto refused = refusal(card, payload, 5)) return *refused;
  const int number = payload[0];
  const std::uint32_t amount = low_first(payload.subspan(1, 4));
  const Block& block = card->block(number);
  const auto value = card_value(block);
  const bool short_value_field =
      number == kShortValueBlock || (command == kDecrement && number == kShortValueBlock + 1);
  if (!value && command != kIncrement && short_value_field) {
    const auto slot = current_slot(card->block(kShortValueBlock));
    // The decrement names the slot it means; decrement-and-transfer takes the current one.
    const int wanted = command == kDecrementTransfer ? slot.value_or(0) : number - kShortValueBlock;
    if (!slot || *slot != wanted) return answer(status::kNotValueBlock);
    return decrement_short_value(*card, wanted, amount);
  }
  const Card::Operation operation = command == kIncrement ? Card::Operation::Increment : Card::Operation::Decrement;
  if (!card->allows(number, operation)) return answer(status::kAccessDenied);
  if (!value) return answer(status::kNotValueBlock);
  const Block result = with_value(block, command == kIncrement ? *value + amount : *value - amount);
  if (command == kDecrementTransfer) {
    card->set_block(number, result);
  } else {
    card->set_transfer_register(result);
  }
  return answer(status::kOk);
}

// The new value goes into the other slot and the old slot is cleared to
// 0xFF in the same block write, so a card pulled away keeps either the old
// value or the new one.
Response ValueFamily::decrement_short_value(Card& card, int slot, std::uint32_t amount) {
  if (!card.allows(kShortValueBlock, Card::Operation::Decrement)) return answer(status::kAccessDenied);
  if (amount > 0xFFFF) return answer(status::kBadArgument);
  Block block = card.block(kShortValueBlock);
  const std::uint16_t value = *slot_value(block, slot);
  if (value < amount) return answer(status::kValueTooSmall);
  const auto result = static_cast<std::uint16_t>(value - amount);
  const auto old_at = static_cast<std::size_t>(4 * slot);
  const auto new_at = static_cast<std::size_t>(4 * (1 - slot));
  std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(old_at), 4, std::uint8_t{0xFF});
  block[new_at] = static_cast<std::uint8_t>(result);
  block[new_at + 1] = static_cast<std::uint8_t>(result >> 8);
  block[new_at + 2] = static_cast<std::uint8_t>(~block[new_at]);
  block[new_at + 3] = static_cast<std::uint8_t>(~block[new_at + 1]);
  card.set_block(kShortValueBlock, block);
  return answer(status::kOk);
}

std::optional<Response> ValueFamily::restore(std::span<const std::uint8_t> payload) {
  Card* card = active_card_();
  if (auto refused = refusal(card, payload, 1)) return *refused;
  const int number = payload[0];
  if (!card->allows(number, Card::Operation::Decrement)) return answer(status::kAccessDenied);
  if (!card_value(card->block(number))) return answer(status::kNotValueBlock);
  card->set_transfer_register(card->block(number));
  return answer(status::kOk);
}

std::optional<Response> ValueFamily::transfer(std::span<const std::uint8_t> payload) {
  Card* card = active_card_();
  if (auto refused = refusal(card, payload, 1)) return *refused;
  const int number = payload[0];
  if (!card->allows(number, Card::Operation::Decrement)) return answer(status::kAccessDenied);
  if (!card->transfer_register()) return answer(status::kNotValueBlock);
  card->set_block(number, *card->transfer_register());
  ++transfers_;
  if (tear_countdown_ > 0 && --tear_countdown_ == 0) card->set_state(Card::State::Idle);
  return answer(status::kOk);
}

void ValueFamily::tear_after_transfers(int count) {
  std::lock_guard lock(lock_);
  tear_countdown_ = count;
}

int ValueFamily::transfers() const {
  std::lock_guard lock(lock_);
  return transfers_;
}

std::optional<Response> DesFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<DesFamily> kCommands[] = {{kDes, &DesFamily::crypt}};
  return dispatch(*this, kCommands, command, payload);
}

// [0x00 encrypt | 0x01 decrypt, 8 bytes] -> 8 bytes.
std::optional<Response> DesFamily::crypt(std::span<const std::uint8_t> payload) {
  if (payload.size() != 9 || payload[0] > 1) return answer(status::kBadArgument);
  // Single DES lives in OpenSSL's legacy provider, which needs the default one beside it.
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* const standard = OSSL_PROVIDER_load(nullptr, "default");
  if (legacy == nullptr || standard == nullptr) return answer(status::kUnknownCommand);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::vector<std::uint8_t> out(16);
  int written = 0;
  const bool ok =
      EVP_CipherInit_ex(context, EVP_des_ecb(), nullptr, kReaderDesKey.data(), nullptr, payload[0] == 0 ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
      EVP_CipherUpdate(context, out.data(), &written, payload.data() + 1, 8) == 1 && written == 8;
  EVP_CIPHER_CTX_free(context);
  if (!ok) return answer(status::kUnknownCommand);
  out.resize(8);
  return answer_data(std::move(out));
}

}  // namespace tagsim
