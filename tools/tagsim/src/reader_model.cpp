// SPDX-License-Identifier: MIT
#include "tagsim/reader_model.h"

#include <algorithm>

#include "answers.h"
#include "checks.h"
#include "keyload_tables.h"
#include "tagsim/peripherals_family.h"
#include "tagsim/processor_family.h"
#include "tagsim/tags_family.h"
#include "tagsim/value_family.h"
#include "tagsim/vicinity_family.h"

namespace tagsim {

namespace {

// The reader's own copy of its command codes.
constexpr std::uint8_t kStatus = 0x4F;
constexpr std::uint8_t kReset = 0x4E;
constexpr std::uint8_t kConfig = 0x52;
constexpr std::uint8_t kRequest = 0x41;
// This second request code goes to the same handler as kRequest.
constexpr std::uint8_t kRequestStd = 0x2F;
constexpr std::uint8_t kAnticollision = 0x42;
// Shared with ProcessorFamily's seek_or_mf2; the core handler answers one-byte payloads and
// returns nullopt for the rest.
constexpr std::uint8_t kAnticollisionLevel = 0x58;
constexpr std::uint8_t kSelect = 0x43;
// Shared with ProcessorFamily's tcl_pps; the core only takes four-byte payloads.
constexpr std::uint8_t kSelect2 = 0x59;
constexpr std::uint8_t kLoadKey = 0x4C;
constexpr std::uint8_t kAuthentication = 0x44;
constexpr std::uint8_t kAuthentication2 = 0x56;
constexpr std::uint8_t kAuthenticationKey = 0x5F;
constexpr std::uint8_t kHalt = 0x45;
constexpr std::uint8_t kRead = 0x46;
constexpr std::uint8_t kWrite = 0x47;
constexpr std::uint8_t kSetControlBit = 0x50;
constexpr std::uint8_t kClearControlBit = 0x51;
constexpr std::uint8_t kCheckMode = 0x4D;
constexpr std::uint8_t kMemoryRead = 0x37;
constexpr std::uint8_t kMemoryWrite = 0x38;
constexpr std::uint8_t kSetPort = 0x54;
constexpr std::uint8_t kGetPort = 0x55;

// Key modes: bits 0-1 pick one of three key sets, bit 2 picks key B.
// Modes 3 and 7 name no key set.
bool valid_key_mode(std::uint8_t mode) { return mode < 8 && (mode & 3) != 3; }

// Example: mode 5 is key set 1 with key B, and mode 2 is key set 2 with key A; valid_key_mode
// refuses 3, 7 and anything from 8 up.
KeyType key_type_of(std::uint8_t mode) { return (mode & 4) != 0 ? KeyType::B : KeyType::A; }

// ready_cards sorts with this, so anticollision tries cards in ascending UID order.
bool uid_less(const Card* a, const Card* b) { return a->uid() < b->uid(); }

// The first `bits` bits of the UID in the order they travel (byte 0 first,
// least significant bit of each byte first).
bool uid_matches(const Uid& uid, std::span<const std::uint8_t> known, unsigned bits) {
  // Example: bits = 10 compares all of byte 0 and bits 0 and 1 of byte 1. bits = 0 matches every
  // UID. Callers keep bits at 32 or less, so at most four bytes of each side are read.
  for (unsigned i = 0; i < bits; ++i) {
    const unsigned byte = i / 8, bit = i % 8;
    if (((uid[byte] >> bit) & 1u) != ((known[byte] >> bit) & 1u)) return false;
  }
  return true;
}

}  // namespace

// Families are asked in this order. One that shares a code with a later one
// on some payloads (0x64 with the AT88RF020 tags) must answer before the
// processor-card family.
ReaderModel::ReaderModel() {
  // ValueFamily reads the active card through this callback, which runs while execute already
  // holds mutex_. The raw pointers saved here stay valid because families_ owns each family for
  // the model's lifetime.
  auto value = std::make_unique<ValueFamily>(mutex_, [this] { return active_card(); });
  value_family_ = value.get();
  families_.push_back(std::move(value));
  // No pointer is kept to the DES family; it is reached only through families_.
  families_.push_back(std::make_unique<DesFamily>(mutex_));
  auto peripherals = std::make_unique<PeripheralsFamily>(mutex_, status_text_);
  peripherals_ = peripherals.get();
  families_.push_back(std::move(peripherals));
  auto tags = std::make_unique<TagsFamily>(mutex_);
  tags_ = tags.get();
  families_.push_back(std::move(tags));
  // Both the processor and the vicinity families receive variant_, which selects the meaning of
  // the SAM slot codes.
  auto processor = std::make_unique<ProcessorFamily>(mutex_, variant_);
  processor_ = processor.get();
  families_.push_back(std::move(processor));
  auto vicinity = std::make_unique<VicinityFamily>(mutex_, variant_);
  vicinity_ = vicinity.get();
  families_.push_back(std::move(vicinity));
}

ReaderModel::~ReaderModel() = default;

// The core table is asked first, then each family in constructor order. The first non-nullopt
// answer wins, and unknown command is the fallback. The state save runs after every command,
// answered or not.
Response ReaderModel::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  std::lock_guard lock(mutex_);
  Response response = answer(status::kUnknownCommand);
  if (std::optional<Response> core = execute_core(command, payload)) {
    response = std::move(*core);
  } else {
    for (const std::unique_ptr<Family>& family : families_) {
      if (std::optional<Response> answered = family->execute(command, payload)) {
        response = std::move(*answered);
        break;
      }
    }
  }
  save_state_if_changed();
  return response;
}

// The memory-card set and the reader's own commands.
std::optional<Response> ReaderModel::execute_core(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<ReaderModel> kCommands[] = {
      {kStatus, &ReaderModel::status_command},
      {kReset, &ReaderModel::reset},
      {kConfig, &ReaderModel::configure},
      {kRequest, &ReaderModel::request},
      {kRequestStd, &ReaderModel::request},
      {kAnticollision, &ReaderModel::anticollision},
      {kAnticollisionLevel, &ReaderModel::anticollision_level},
      {kSelect, &ReaderModel::select},
      {kSelect2, &ReaderModel::select_2},
      {kLoadKey, &ReaderModel::load_key},
      {kAuthentication, &ReaderModel::authenticate_with_loaded_key},
      {kAuthentication2, &ReaderModel::authenticate_with_other_sectors_key},
      {kAuthenticationKey, &ReaderModel::authenticate_with_key_sent},
      {kHalt, &ReaderModel::halt},
      {kRead, &ReaderModel::read_block},
      {kWrite, &ReaderModel::write_block},
      {kSetControlBit, &ReaderModel::set_control_bit},
      {kClearControlBit, &ReaderModel::clear_control_bit},
      {kCheckMode, &ReaderModel::check_mode_command},
      {kMemoryRead, &ReaderModel::memory_read},
      {kMemoryWrite, &ReaderModel::memory_write},
      {kSetPort, &ReaderModel::set_port},
      {kGetPort, &ReaderModel::get_port},
  };
  return dispatch(*this, kCommands, command, payload);
}

std::optional<Response> ReaderModel::status_command(std::span<const std::uint8_t> payload) {
  // The reply is the status text plus a 0 terminator; set_status_text caps the text so the reply
  // fits 255 bytes.
  if (!payload.empty()) return answer(status::kBadArgument);
  std::vector<std::uint8_t> text(status_text_.begin(), status_text_.end());
  text.push_back(0);
  return answer_data(std::move(text));
}

// The configuration bytes are kept only.
std::optional<Response> ReaderModel::configure(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2) return answer(status::kBadArgument);
  // Stored only; config() returns them.
  config_ = {payload[0], payload[1]};
  return answer(status::kOk);
}

// [mode, sector] with the key loaded for them.
std::optional<Response> ReaderModel::authenticate_with_loaded_key(std::span<const std::uint8_t> payload) {
  // Payload [mode, sector]. keys_ holds an optional key per (mode, sector), and an empty entry
  // fails authentication.
  if (payload.size() != 2 || !valid_key_mode(payload[0]) || payload[1] >= kSectors) {
    return answer(status::kBadArgument);
  }
  return authenticate(payload[0], payload[1], keys_[payload[0]][payload[1]]);
}

// [mode, key sector, sector]: the key loaded for (mode, key sector) opens sector.
std::optional<Response> ReaderModel::authenticate_with_other_sectors_key(std::span<const std::uint8_t> payload) {
  // Example: [1, 5, 6] opens sector 6 with the key loaded for mode 1 and sector 5.
  if (payload.size() != 3 || !valid_key_mode(payload[0]) || payload[1] >= kSectors || payload[2] >= kSectors) {
    return answer(status::kBadArgument);
  }
  return authenticate(payload[0], payload[2], keys_[payload[0]][payload[1]]);
}

// [mode, sector, key]: the key comes with the command.
std::optional<Response> ReaderModel::authenticate_with_key_sent(std::span<const std::uint8_t> payload) {
  // Payload [mode, sector, six key bytes]; nothing is stored in keys_.
  if (payload.size() != 8 || !valid_key_mode(payload[0]) || payload[1] >= kSectors) {
    return answer(status::kBadArgument);
  }
  Key key{};
  std::copy_n(payload.begin() + 2, 6, key.begin());
  return authenticate(payload[0], payload[1], key);
}

std::optional<Response> ReaderModel::set_control_bit(std::span<const std::uint8_t> payload) {
  // Example: payload 3 ORs in 0x08; clear_control_bit with 3 removes it again.
  if (payload.size() != 1 || payload[0] > 7) return answer(status::kBadArgument);
  control_bits_ = static_cast<std::uint8_t>(control_bits_ | (1u << payload[0]));
  return answer(status::kOk);
}

std::optional<Response> ReaderModel::clear_control_bit(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1 || payload[0] > 7) return answer(status::kBadArgument);
  control_bits_ = static_cast<std::uint8_t>(control_bits_ & ~(1u << payload[0]));
  return answer(status::kOk);
}

std::optional<Response> ReaderModel::set_port(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  // Any byte is accepted; port() and get_port report it.
  port_ = payload[0];
  return answer(status::kOk);
}

std::optional<Response> ReaderModel::get_port(std::span<const std::uint8_t> payload) {
  // While port queries are switched off, the code behaves as unknown even before the payload is
  // checked.
  if (!port_query_answers_) return answer(status::kUnknownCommand);
  if (!payload.empty()) return answer(status::kBadArgument);
  return answer_data({port_});
}

Card* ReaderModel::active_card() {
  // Returns the first active card; select makes every other active card idle, so there is at most
  // one after any select.
  for (Card& card : field_) {
    if (card.state() == Card::State::Active) return &card;
  }
  return nullptr;
}

std::vector<Card*> ReaderModel::ready_cards() {
  std::vector<Card*> ready;
  for (Card& card : field_) {
    if (card.state() == Card::State::Ready) ready.push_back(&card);
  }
  // The sort puts the lowest UID first; anticollision relies on this to settle a collision.
  std::sort(ready.begin(), ready.end(), uid_less);
  return ready;
}

// Request: bit 0 clear wakes idle cards only (REQA), set wakes halted cards
// too (WUPA); bit 7 is accepted and changes nothing. A card that was ready
// or active drops back to idle first, as a real card does on a command it
// does not expect in that state.
std::optional<Response> ReaderModel::request(std::span<const std::uint8_t> payload) {
  // Only bits 0 and 7 may be set: 0x00, 0x01, 0x80 and 0x81 pass, while 0x02 is refused.
  if (payload.size() != 1 || (payload[0] & ~0x81u) != 0) return answer(status::kBadArgument);
  const bool wake_halted = (payload[0] & 1) != 0;
  bool any = false;
  for (Card& card : field_) {
    if (card.state() == Card::State::Ready || card.state() == Card::State::Active) {
      // A card dropped to idle here is woken again in the same pass, so every ready or active card
      // ends up ready.
      card.set_state(Card::State::Idle);
    }
    if (card.state() == Card::State::Idle || (wake_halted && card.state() == Card::State::Halted)) {
      card.set_state(Card::State::Ready);
      any = true;
    }
  }
  if (!any) return answer(status::kNoCard);
  // The ATQA is the same fixed value whichever cards answered.
  return answer_data({kAtqaClassic1k.begin(), kAtqaClassic1k.end()});
}

// Several ready cards: the reader settles the collision on the lowest UID.
std::optional<Response> ReaderModel::anticollision(std::span<const std::uint8_t> payload) {
  // Payload [number of known bits, four known UID bytes], with up to 32 bits known.
  if (payload.size() != 5 || payload[0] > 32) return answer(status::kBadArgument);
  const unsigned bits = payload[0];
  for (Card* card : ready_cards()) {
    if (uid_matches(card->uid(), payload.subspan(1, 4), bits)) {
      // The UID is only reported; the card stays ready until select makes it active.
      return answer_data({card->uid().begin(), card->uid().end()});
    }
  }
  return answer(status::kNoCard);
}

// Levels 1..3 (or the cascade codes 0x93, 0x95, 0x97). Cards here have
// 4-byte UIDs, so only level 1 finds one. The code carries processor-card
// commands too: with no payload, or three bytes and more.
std::optional<Response> ReaderModel::anticollision_level(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return std::nullopt;
  const std::uint8_t level = payload[0];
  if (level == 1 || level == 0x93) {
    const std::array<std::uint8_t, 5> whole = {0, 0, 0, 0, 0};
    // Zero known bits match any ready card, so level 1 returns the lowest ready UID.
    return anticollision(whole);
  }
  if (level == 2 || level == 3 || level == 0x95 || level == 0x97) return answer(status::kNoCard);
  return answer(status::kBadArgument);
}

// The second select code carries the processor cards' parameter selection
// too, with one byte.
std::optional<Response> ReaderModel::select_2(std::span<const std::uint8_t> payload) {
  if (payload.size() != 4) return std::nullopt;
  // Four bytes are a select like kSelect; other sizes return nullopt for the processor family.
  return select(payload);
}

std::optional<Response> ReaderModel::select(std::span<const std::uint8_t> payload) {
  if (payload.size() != 4) return answer(status::kBadArgument);
  Uid uid{};
  std::copy(payload.begin(), payload.end(), uid.begin());
  Card* chosen = nullptr;
  for (Card& card : field_) {
    // If two ready cards share the UID, the loop keeps the last one found.
    if (card.uid() == uid && card.state() == Card::State::Ready) chosen = &card;
  }
  if (chosen == nullptr) return answer(status::kNoCard);
  for (Card& card : field_) {
    // The previous active card, if any, goes idle, so only the chosen card remains active.
    if (card.state() == Card::State::Active) card.set_state(Card::State::Idle);
  }
  chosen->set_state(Card::State::Active);
  // The SAK is the same fixed value for every card.
  return answer_data({kSakClassic1k});
}

// The row in front of the key must be the table row of the sector; either
// table is accepted because the reader cannot know the library's reader mode.
std::optional<Response> ReaderModel::load_key(std::span<const std::uint8_t> payload) {
  // Layout is [mode, sector, six-byte table row, two bytes, six key bytes] = 18; payload[8] and
  // payload[9] are not examined.
  if (payload.size() != 18) return answer(status::kBadArgument);
  const std::uint8_t mode = payload[0];
  const std::uint8_t sector = payload[1];
  if (!valid_key_mode(mode) || sector >= kSectors) return answer(status::kBadArgument);
  const auto row = payload.subspan(2, 6);
  const auto& first = tagport::key_load_table_mode1()[sector];
  const auto& second = tagport::key_load_table_mode0()[sector];
  if (!std::equal(row.begin(), row.end(), first.begin()) && !std::equal(row.begin(), row.end(), second.begin())) {
    // A row matching neither table leaves keys_ unchanged.
    return answer(status::kKeyRefused);
  }
  Key key{};
  std::copy_n(payload.begin() + 10, 6, key.begin());
  // Replaces any key loaded before for this mode and sector.
  keys_[mode][sector] = key;
  return answer(status::kOk);
}

// A failed authentication sends the card back to idle: it must be woken
// and selected again, as with a real card.
Response ReaderModel::authenticate(std::uint8_t mode, int sector, const std::optional<Key>& key) {
  Card* card = active_card();
  if (card == nullptr) return answer(status::kNoCard);
  const KeyType type = key_type_of(mode);
  // Both a missing loaded key and a wrong key send the card to idle. It must then be requested and
  // selected again before any other attempt.
  if (!key || card->key(sector, type) != *key) {
    card->set_state(Card::State::Idle);
    return answer(status::kAuthFailed);
  }
  // The sector and key type are recorded on the card; read_block and write_block check only the
  // sector.
  card->set_authenticated(sector, type);
  return answer(status::kOk);
}

std::optional<Response> ReaderModel::read_block(std::span<const std::uint8_t> payload) {
  // The sector is block / 4: block 9 needs sector 2 to be authenticated.
  if (payload.size() != 1 || payload[0] >= kBlocks) return answer(status::kBadArgument);
  Card* card = active_card();
  if (card == nullptr) return answer(status::kNoCard);
  const int number = payload[0];
  if (!card->authenticated(number / 4)) return answer(status::kNotAuthenticated);
  Block data{};
  if (card->read(number, data) != Card::Outcome::Done) return answer(status::kAccessDenied);
  return answer_data({data.begin(), data.end()});
}

std::optional<Response> ReaderModel::write_block(std::span<const std::uint8_t> payload) {
  // Payload [block number, sixteen data bytes].
  if (payload.size() != 17 || payload[0] >= kBlocks) return answer(status::kBadArgument);
  Card* card = active_card();
  if (card == nullptr) return answer(status::kNoCard);
  const int number = payload[0];
  if (!card->authenticated(number / 4)) return answer(status::kNotAuthenticated);
  Block data{};
  std::copy_n(payload.begin() + 1, 16, data.begin());
  // Each card outcome maps to one status; the trailing return covers values outside the
  // enumeration.
  switch (card->write(number, data)) {
    case Card::Outcome::Done: return answer(status::kOk);
    case Card::Outcome::Denied: return answer(status::kAccessDenied);
    case Card::Outcome::Malformed: return answer(status::kBadArgument);
  }
  return answer(status::kAccessDenied);
}

std::optional<Response> ReaderModel::halt(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  Card* card = active_card();
  if (card == nullptr) return answer(status::kNoCard);
  // The halted card answers a later request only when bit 0 of that request is set.
  card->set_state(Card::State::Halted);
  return answer(status::kOk);
}

// The field goes off for the given time (the simulator does not wait):
// every card loses power and comes back idle.
std::optional<Response> ReaderModel::reset(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2) return answer(status::kBadArgument);
  // The two time bytes are only stored; last_reset_time() and resets() report them.
  last_reset_time_ = {payload[0], payload[1]};
  ++resets_;
  for (Card& card : field_) card.set_state(Card::State::Idle);
  // Every family clears its own field state as well, in the same order as execute asks them.
  for (const std::unique_ptr<Family>& family : families_) family->field_reset();
  return answer(status::kOk);
}

// [address low, address high, count], and the count bytes to write.
constexpr MemoryRequests kReaderMemoryRequests{false, 1, 255};

std::optional<Response> ReaderModel::memory_read(std::span<const std::uint8_t> payload) {
  // Reading and writing share one set of request limits.
  return read_memory(memory_, kReaderMemoryRequests, payload);
}

std::optional<Response> ReaderModel::memory_write(std::span<const std::uint8_t> payload) {
  return write_memory(memory_, kReaderMemoryRequests, payload);
}

std::optional<Response> ReaderModel::check_mode_command(std::span<const std::uint8_t> payload) {
  // The mode is not stored here; it travels back in the response's next_check_mode. check_mode_
  // changes only through set_check_mode.
  if (payload.size() != 1 || !tagport::is_check_mode(payload[0])) return answer(status::kBadArgument);
  Response response = answer(status::kOk);
  response.next_check_mode = payload[0];
  return response;
}

void ReaderModel::add_card(const Card& card) {
  std::lock_guard lock(mutex_);
  // The copy always enters the field idle, whatever state it had. No check is made for a UID
  // already present.
  field_.push_back(card);
  field_.back().set_state(Card::State::Idle);
}

void ReaderModel::remove_card(const Uid& uid) {
  std::lock_guard lock(mutex_);
  // Removes every card with this UID, duplicates included.
  std::erase_if(field_, [&](const Card& card) { return card.uid() == uid; });
}

void ReaderModel::clear_field() {
  std::lock_guard lock(mutex_);
  field_.clear();
}

std::vector<Uid> ReaderModel::cards() const {
  std::lock_guard lock(mutex_);
  std::vector<Uid> uids;
  for (const Card& card : field_) uids.push_back(card.uid());
  return uids;
}

// Returns the first card with this UID.
std::optional<Card> ReaderModel::card(const Uid& uid) const {
  std::lock_guard lock(mutex_);
  for (const Card& card : field_) {
    if (card.uid() == uid) return card;
  }
  return std::nullopt;
}

// Only the first card with the UID is changed; the change runs while the lock is held.
bool ReaderModel::update_card(const Uid& uid, const std::function<void(Card&)>& change) {
  std::lock_guard lock(mutex_);
  for (Card& card : field_) {
    if (card.uid() == uid) {
      change(card);
      return true;
    }
  }
  return false;
}

ReaderVariant ReaderModel::variant() const {
  std::lock_guard lock(mutex_);
  return variant_;
}

void ReaderModel::set_variant(ReaderVariant variant) {
  std::lock_guard lock(mutex_);
  // Only the stored value changes; no card or family state is reset.
  variant_ = variant;
}

// These accessors take no lock and return families that live as long as the model.
ProcessorFamily& ReaderModel::processor() { return *processor_; }

VicinityFamily& ReaderModel::vicinity() { return *vicinity_; }

std::uint8_t ReaderModel::check_mode() const {
  std::lock_guard lock(mutex_);
  return check_mode_;
}

void ReaderModel::set_check_mode(std::uint8_t mode) {
  std::lock_guard lock(mutex_);
  check_mode_ = mode;
}

std::optional<Key> ReaderModel::loaded_key(std::uint8_t mode, std::uint8_t sector) const {
  std::lock_guard lock(mutex_);
  // Out-of-range arguments give nullopt instead of indexing keys_; so does a key that was never
  // loaded.
  if (mode >= keys_.size() || sector >= kSectors) return std::nullopt;
  return keys_[mode][sector];
}

std::vector<std::uint8_t> ReaderModel::memory(std::size_t address, std::size_t count) const {
  std::lock_guard lock(mutex_);
  if (address >= memory_.size()) return {};
  // The count is clamped to the memory's end. Example: with 256 bytes, address 250 and count 10
  // give 6 bytes.
  count = std::min(count, memory_.size() - address);
  return {memory_.begin() + static_cast<std::ptrdiff_t>(address),
          memory_.begin() + static_cast<std::ptrdiff_t>(address + count)};
}

std::uint8_t ReaderModel::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

void ReaderModel::set_port_query_answers(bool answers) {
  std::lock_guard lock(mutex_);
  port_query_answers_ = answers;
}

ValueFamily& ReaderModel::value_family() { return *value_family_; }

std::uint8_t ReaderModel::control_bits() const {
  std::lock_guard lock(mutex_);
  return control_bits_;
}

std::array<std::uint8_t, 2> ReaderModel::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

std::array<std::uint8_t, 2> ReaderModel::last_reset_time() const {
  std::lock_guard lock(mutex_);
  return last_reset_time_;
}

int ReaderModel::resets() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

void ReaderModel::set_memory(std::size_t address, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // The check is written so that address + size cannot overflow. A write that would not fit whole
  // changes nothing, and no save happens.
  if (address > memory_.size() || bytes.size() > memory_.size() - address) return;
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(address));
  save_state_if_changed();
}

void ReaderModel::set_status_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  status_text_ = text.substr(0, 254);  // and the 0 byte: a reply holds at most 255
}

std::string ReaderModel::status_text() const {
  std::lock_guard lock(mutex_);
  return status_text_;
}

PeripheralsFamily& ReaderModel::peripherals() { return *peripherals_; }

TagsFamily& ReaderModel::tags() { return *tags_; }

}  // namespace tagsim
