// SPDX-License-Identifier: MIT
#include "tagsim/processor_family.h"

#include <algorithm>
#include <string>

#include "answers.h"

namespace tagsim {

namespace {

// The reader's own copy of its command codes (the library's tables are not
// consulted, so that a wrong byte shows).
constexpr std::uint8_t kProReset = 0x5A;
constexpr std::uint8_t kProTransmit = 0x5B;
constexpr std::uint8_t kProHalt = 0x5C;
constexpr std::uint8_t kDesfileAts = 0x6A;
constexpr std::uint8_t kDesfilePps = 0x6B;
constexpr std::uint8_t kDesfileTransmit = 0x6C;
// Shares 0x59 with the reader core's second select code, which declines anything but four bytes,
// so only other payload sizes reach tcl_pps.
constexpr std::uint8_t kTclPps = 0x59;
constexpr std::uint8_t kCpuReset = 0x5D;
constexpr std::uint8_t kCpuTransmit = 0x5E;
constexpr std::uint8_t kSamReset = 0x3C;
constexpr std::uint8_t kSamTransmit = 0x3D;
constexpr std::uint8_t kSamOff = 0x3E;
constexpr std::uint8_t kRequestB = 0x61;
constexpr std::uint8_t kAttrib = 0x63;
// ReaderModel asks the tags family before this one, so a 0x64 payload the tags family answers
// never reaches transparent.
constexpr std::uint8_t kTransparent = 0x64;
constexpr std::uint8_t kSelectProtocol = 0x60;
// Shares 0x58 with the core's anticollision level, which takes only one-byte payloads; every other
// payload size comes here.
constexpr std::uint8_t kSeekOrMf2 = 0x58;
constexpr std::uint8_t kOpenCard = 0x90;

// The four-slot SAM commands of the two reader variants.
enum class SlotOperation { Reset, Transmit, Pps, Trans, ArmTransmit };
// One row ties a command byte to an operation and a SAM slot index from 0 to 3. sam_slot_command
// searches the row list of the current variant by code. In kSamSlotCodes only slots 0 and 1 have a
// PPS code. Trans appears only in kSamSlotCodes.
struct SlotCode {
  std::uint8_t code;
  SlotOperation operation;
  int slot;
};
// clang-format off
constexpr SlotCode kSamSlotCodes[] = {
    {0x08, SlotOperation::Reset, 0},    {0x0A, SlotOperation::Reset, 1},    {0x0C, SlotOperation::Reset, 2},
    {0x0E, SlotOperation::Reset, 3},    {0x09, SlotOperation::Transmit, 0}, {0x0B, SlotOperation::Transmit, 1},
    {0x0D, SlotOperation::Transmit, 2}, {0x0F, SlotOperation::Transmit, 3}, {0x10, SlotOperation::Pps, 0},
    {0x11, SlotOperation::Pps, 1},      {0x20, SlotOperation::Trans, 0},    {0x22, SlotOperation::Trans, 1},
    {0x24, SlotOperation::Trans, 2},    {0x26, SlotOperation::Trans, 3},
};
// clang-format on
constexpr SlotCode kArmSamSlotCodes[] = {
    {0x08, SlotOperation::Reset, 0},       {0x0B, SlotOperation::Reset, 1},       {0x18, SlotOperation::Reset, 2},
    {0x1B, SlotOperation::Reset, 3},       {0x09, SlotOperation::ArmTransmit, 0}, {0x0C, SlotOperation::ArmTransmit, 1},
    {0x19, SlotOperation::ArmTransmit, 2}, {0x1C, SlotOperation::ArmTransmit, 3}, {0x0A, SlotOperation::Pps, 0},
    {0x0D, SlotOperation::Pps, 1},         {0x1A, SlotOperation::Pps, 2},         {0x1D, SlotOperation::Pps, 3},
};

// An I-block's PCB: 000x x01b (bit 3: a CID byte follows, bit 2: NAD).
constexpr bool is_i_block(std::uint8_t pcb) { return (pcb & 0xE2) == 0x02; }
// Mask bits of the PCB byte; is_i_block's mask 0xE2 leaves both out, so they are tested
// separately.
constexpr std::uint8_t kCidFollows = 0x08;
constexpr std::uint8_t kNadFollows = 0x04;
// DESELECT; with kCidFollows it becomes 0xCA, and type_a_block accepts both forms.
constexpr std::uint8_t kDeselect = 0xC2;
// The PPS answer ORs the card's CID into the low nibble: CID 3 gives 0xD3.
constexpr std::uint8_t kPpsAnswer = 0xD0;
// desfile_ats rejects a requested CID above this.
constexpr std::uint8_t kLargestCid = 14;
// The ATQB's first byte and the type B halt command byte are the same value. They are kept as two
// names because they are used in different places.
constexpr std::uint8_t kAtqb = 0x50;
constexpr std::uint8_t kHaltB = 0x50;
constexpr std::uint8_t kWakeUpB = 0x08;  // REQB parameter bit: halted cards answer too
// seek_or_mf2 rejects a stored MF2 command whose count byte n is above this.
constexpr std::size_t kMf2Largest = 17;
// open_card's card types.
constexpr std::uint8_t kTypeAProcessor = 0x01;
// open_card puts one of these two tags before the card's identifier.
constexpr std::uint8_t kTypeB = 0x02;

// The transparent transmit's answer: three bytes of the reader, the length
// of the card's answer, the answer.
Response transparent_answer(std::span<const std::uint8_t> card_answer) {
  // Example: a card answer of {0x90, 0x00} gives {0, 0, 0, 2, 0x90, 0x00}.
  std::vector<std::uint8_t> data = {0, 0, 0, static_cast<std::uint8_t>(card_answer.size())};
  data.insert(data.end(), card_answer.begin(), card_answer.end());
  return answer_data(std::move(data));
}

// A length byte at `at` followed by exactly that many bytes to the end.
bool counted_to_end(std::span<const std::uint8_t> payload, std::size_t at) {
  // The size test comes first, so empty or short payloads never index out of range. Example: {a,
  // b, c, 2, x, y} with at = 3 has size 6 > 3 and payload[3] == 6 - 3 - 1, so it passes; one byte
  // more or fewer fails.
  return payload.size() > at && payload[at] == payload.size() - at - 1;
}

}  // namespace

// Each demo card gets issuer bytes that differ only in the last byte: 0x40, 0x41 and 0x42 here,
// and 0x31 plus the slot for the SAMs.
TypeACard demo_type_a_card() {
  // TL, T0 (TA TB TC follow, FSCI 8), TA, TB, TC, then "TAGSIM-A".
  const std::array<std::uint8_t, 4> issuer = {0x10, 0x20, 0x30, 0x40};
  return TypeACard{{0x08, 0x4A, 0x1B, 0x2C},
                   {0x0D, 0x78, 0x80, 0x70, 0x02, 'T', 'A', 'G', 'S', 'I', 'M', '-', 'A'},
                   CardApplication("TYPE A CARD", issuer, 0xA1)};
}

TypeBCard demo_type_b_card() {
  const std::array<std::uint8_t, 4> issuer = {0x10, 0x20, 0x30, 0x41};
  return TypeBCard{{0x5B, 0x6C, 0x7D, 0x8E},
                   {0x00, 0x00, 0x00, 0x00},
                   {0x80, 0x81, 0x71},
                   0x00,
                   CardApplication("TYPE B CARD", issuer, 0xB1)};
}

ContactCard demo_contact_card() {
  const std::array<std::uint8_t, 4> issuer = {0x10, 0x20, 0x30, 0x42};
  return ContactCard{{0x3B, 0x68, 0x00, 0x00, 'T', 'A', 'G', 'S', 'I', 'M', '-', 'C'},
                     CardApplication("CONTACT CARD", issuer, 0xC1)};
}

// The slot number goes into the last issuer byte, the label digit, the last ATR byte and the
// application's byte 0x51 + slot. Example: slot 2 gives "SAM IN SLOT 2", issuer {0x10, 0x20, 0x31,
// 2}, ATR ending in '2' and 0x53. The digit is only one character wide.
ContactCard demo_sam(int slot) {
  const auto number = static_cast<std::uint8_t>(slot);
  const std::array<std::uint8_t, 4> issuer = {0x10, 0x20, 0x31, number};
  std::string label = "SAM IN SLOT ";
  label += static_cast<char>('0' + number);
  const auto digit = static_cast<std::uint8_t>('0' + number);
  return ContactCard{{0x3B, 0x68, 0x00, 0x00, 'T', 'A', 'G', 'S', 'A', 'M', '-', digit},
                     CardApplication(label, issuer, 0x51u + number)};
}

// The mutex given to Family is the one ReaderModel::execute holds around every command. The
// command handlers below therefore take no lock, while the public setters and getters lock lock_
// themselves.
ProcessorFamily::ProcessorFamily(std::mutex& lock, const ReaderVariant& variant) : Family(lock), variant_(variant) {}

// A nullopt from here makes ReaderModel ask the next family, or answer unknown command if none is
// left.
std::optional<Response> ProcessorFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<ProcessorFamily> kCommands[] = {
      {kProReset, &ProcessorFamily::pro_reset},       {kProTransmit, &ProcessorFamily::pro_transmit},
      {kProHalt, &ProcessorFamily::pro_halt},         {kDesfileAts, &ProcessorFamily::desfile_ats},
      {kDesfilePps, &ProcessorFamily::desfile_pps},   {kDesfileTransmit, &ProcessorFamily::desfile_transmit},
      {kTclPps, &ProcessorFamily::tcl_pps},           {kCpuReset, &ProcessorFamily::cpu_reset},
      {kCpuTransmit, &ProcessorFamily::cpu_transmit}, {kSamReset, &ProcessorFamily::sam_reset},
      {kSamTransmit, &ProcessorFamily::sam_transmit}, {kSamOff, &ProcessorFamily::sam_off},
      {kRequestB, &ProcessorFamily::request_b},       {kAttrib, &ProcessorFamily::attrib},
      {kTransparent, &ProcessorFamily::transparent},  {kSelectProtocol, &ProcessorFamily::select_protocol},
      {kSeekOrMf2, &ProcessorFamily::seek_or_mf2},    {kOpenCard, &ProcessorFamily::open_card},
  };
  // Slot codes are checked first, so on the four-slot variants they take precedence over the table
  // below. On other variants the code list is empty and this always falls through.
  if (auto slot_answer = sam_slot_command(command, payload)) return slot_answer;
  return dispatch(*this, kCommands, command, payload);
}

std::optional<Response> ProcessorFamily::pro_reset(std::span<const std::uint8_t> payload) {
  // Activates without a CID; type_a_identifier_ becomes 0.
  if (!payload.empty()) return answer(status::kBadArgument);
  return activate_type_a(std::nullopt);
}

std::optional<Response> ProcessorFamily::pro_transmit(std::span<const std::uint8_t> payload) {
  // Payload is [three header bytes, n, n APDU bytes]; the header is ignored.
  if (!counted_to_end(payload, 3)) return answer(status::kBadArgument);
  return type_a_apdu(payload.subspan(4));
}

std::optional<Response> ProcessorFamily::pro_halt(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  // Only an active card halts; pro_reset or desfile_ats wakes it again.
  if (type_a_state_ != TypeAState::Active) return answer(status::kNoCard);
  type_a_state_ = TypeAState::Halted;
  return answer(status::kOk);
}

std::optional<Response> ProcessorFamily::desfile_ats(std::span<const std::uint8_t> payload) {
  // One byte: the CID from 0 to 14 that later blocks must carry.
  if (payload.size() != 1 || payload[0] > kLargestCid) return answer(status::kBadArgument);
  return activate_type_a(payload[0]);
}

std::optional<Response> ProcessorFamily::desfile_pps(std::span<const std::uint8_t> payload) {
  // Only the count is checked; the byte's value is not used.
  if (payload.size() != 1) return answer(status::kBadArgument);
  return type_a_pps();
}

std::optional<Response> ProcessorFamily::desfile_transmit(std::span<const std::uint8_t> payload) {
  // type_a_block reads block[0] without a check, so the empty case must be refused here.
  if (payload.empty()) return answer(status::kBadArgument);
  return type_a_block(payload);
}

// Four bytes are the memory-card select, which the reader's core answers.
std::optional<Response> ProcessorFamily::tcl_pps(std::span<const std::uint8_t> payload) {
  // A nullopt lets a later family, or the unknown-command answer, decide.
  if (payload.size() != 1) return std::nullopt;
  return type_a_pps();
}

std::optional<Response> ProcessorFamily::cpu_reset(std::span<const std::uint8_t> payload) {
  // One byte is required, but its value is not used; the same holds for sam_reset.
  if (payload.size() != 1) return answer(status::kBadArgument);
  return power_up(contact_);
}

std::optional<Response> ProcessorFamily::cpu_transmit(std::span<const std::uint8_t> payload) {
  // Payload is [two header bytes, n, n APDU bytes].
  if (!counted_to_end(payload, 2)) return answer(status::kBadArgument);
  return slot_apdu(contact_, payload.subspan(3));
}

std::optional<Response> ProcessorFamily::sam_reset(std::span<const std::uint8_t> payload) {
  // This code always addresses slot 0; the four-slot codes address the others.
  if (payload.size() != 1) return answer(status::kBadArgument);
  return power_up(sams_[0]);
}

std::optional<Response> ProcessorFamily::sam_transmit(std::span<const std::uint8_t> payload) {
  if (!counted_to_end(payload, 2)) return answer(status::kBadArgument);
  return slot_apdu(sams_[0], payload.subspan(3));
}

std::optional<Response> ProcessorFamily::sam_off(std::span<const std::uint8_t> payload) {
  if (!payload.empty()) return answer(status::kBadArgument);
  // Cards and stored parameters stay; power_up clears the parameters when the slot is powered
  // again.
  for (Slot& slot : sams_) slot.power = Power::Off;
  return answer(status::kOk);
}

std::optional<Response> ProcessorFamily::select_protocol(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  // Any byte is kept as it is; protocol() reports it.
  protocol_ = payload[0];
  return answer(status::kOk);
}

// No payload seeks a card; [h1, h2, n, n bytes] keeps an MF2 command. One
// byte is the memory-card anticollision level, the core's.
std::optional<Response> ProcessorFamily::seek_or_mf2(std::span<const std::uint8_t> payload) {
  // The core's anticollision_level takes one-byte payloads first, so this only guards a direct
  // call.
  if (payload.size() == 1) return std::nullopt;
  if (payload.empty()) return seek_card();
  // Example: [h1, h2, 3, a, b, c] passes, while a count of 18 or one that disagrees with the
  // length is refused.
  if (!counted_to_end(payload, 2) || payload[2] > kMf2Largest) return answer(status::kBadArgument);
  // The whole payload is kept, header included, and replaces any earlier command; mf2_command()
  // returns it.
  mf2_command_.assign(payload.begin(), payload.end());
  return answer(status::kOk);
}

// The slot codes mean something only on the variants with four SAM slots
// (on the vicinity reader 0x10 and 0x20 are vicinity commands).
std::optional<Response> ProcessorFamily::sam_slot_command(std::uint8_t command, std::span<const std::uint8_t> payload) {
  // Stays empty on any other variant.
  std::span<const SlotCode> codes;
  if (variant_ == ReaderVariant::SamSlots) codes = kSamSlotCodes;
  if (variant_ == ReaderVariant::ArmSamSlots) codes = kArmSamSlotCodes;
  // The codes within each table are unique, so the first match is the only one.
  const auto found = std::ranges::find(codes, command, &SlotCode::code);
  if (found == codes.end()) return std::nullopt;
  Slot& slot = sams_[static_cast<std::size_t>(found->slot)];
  switch (found->operation) {
    case SlotOperation::Reset:
      // One byte is required; its value is not used.
      if (payload.size() != 1) return answer(status::kBadArgument);
      return power_up(slot);
    case SlotOperation::Transmit:
      if (!counted_to_end(payload, 2)) return answer(status::kBadArgument);
      return slot_apdu(slot, payload.subspan(3));
    case SlotOperation::ArmTransmit:
      // No header here: the payload is [n, n APDU bytes].
      if (!counted_to_end(payload, 0)) return answer(status::kBadArgument);
      return slot_apdu(slot, payload.subspan(1));
    case SlotOperation::Trans:
      // n, m, then the n bytes: m is the library's business.
      if (payload.size() < 2 || payload[0] != payload.size() - 2) return answer(status::kBadArgument);
      return slot_apdu(slot, payload.subspan(2));
    case SlotOperation::Pps:
      // The two bytes are stored as the slot's parameters and returned by sam_parameters().
      if (payload.size() != 2) return answer(status::kBadArgument);
      if (!slot.card || slot.power == Power::Off) return answer(status::kNoCard);
      slot.parameters = {payload[0], payload[1]};
      return answer(status::kOk);
  }
  // Reached only if operation holds a value outside the enumeration.
  return std::nullopt;
}

// The reader wakes the card (idle or halted), selects it and asks for its
// answer to select, with a card identifier when one is given.
Response ProcessorFamily::activate_type_a(std::optional<std::uint8_t> identifier) {
  // No state check is made, so an idle, halted or already active card becomes active, and its
  // application starts a new session.
  if (!type_a_) return answer(status::kNoCard);
  type_a_state_ = TypeAState::Active;
  // type_a_block and type_a_pps compare against or report this value, so pro_reset's activation
  // means CID 0.
  type_a_identifier_ = identifier.value_or(0);
  type_a_->application.reset();
  return answer_data(type_a_->ats);
}

Response ProcessorFamily::type_a_apdu(std::span<const std::uint8_t> apdu) {
  // An idle or halted card gives no answer until it is activated again.
  if (!type_a_ || type_a_state_ != TypeAState::Active) return answer(status::kNoCard);
  return answer_data(type_a_->application.respond(apdu));
}

// One block of the caller's making. The card answers an I-block with an
// I-block of the same block number (and CID byte), a DESELECT with itself.
Response ProcessorFamily::type_a_block(std::span<const std::uint8_t> block) {
  if (!type_a_ || type_a_state_ != TypeAState::Active) return answer(status::kNoCard);
  const std::uint8_t pcb = block[0];
  std::size_t head = 1;
  // Example: PCB 0x0A with CID byte 0x03 needs type_a_identifier_ == 3, and head becomes 2. Only
  // the low nibble of the CID byte is compared.
  if ((pcb & kCidFollows) != 0) {
    // A block for another card identifier goes unanswered.
    if (block.size() < 2 || (block[1] & 0x0F) != type_a_identifier_) return answer(status::kNoCard);
    ++head;
  }
  // The reply echoes the PCB, and the CID byte if present. The card then becomes halted and needs
  // a new activation before the next block.
  if (pcb == kDeselect || pcb == (kDeselect | kCidFollows)) {
    type_a_state_ = TypeAState::Halted;
    return answer_data({block.begin(), block.begin() + static_cast<std::ptrdiff_t>(head)});
  }
  // Only I-blocks without NAD are answered; R-blocks and other S-blocks are refused. Example:
  // 0x02, 0x03 and 0x0A pass the mask test, and 0x06 is refused for its NAD bit.
  if (!is_i_block(pcb) || (pcb & kNadFollows) != 0) return answer(status::kBadArgument);
  // The header is echoed unchanged, so the answer carries the same block number and CID byte.
  std::vector<std::uint8_t> card_answer(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(head));
  // A block without information gets the header alone back.
  if (block.size() > head) {
    const std::vector<std::uint8_t> response = type_a_->application.respond(block.subspan(head));
    card_answer.insert(card_answer.end(), response.begin(), response.end());
  }
  return answer_data(std::move(card_answer));
}

Response ProcessorFamily::type_a_pps() {
  if (!type_a_ || type_a_state_ != TypeAState::Active) return answer(status::kNoCard);
  // Example: type_a_identifier_ 3 gives the single byte 0xD3.
  return answer_data({static_cast<std::uint8_t>(kPpsAnswer | type_a_identifier_)});
}

// [AFI, parameter, reserved]: an AFI of 0 wakes every card; parameter bit 3
// wakes halted cards too.
std::optional<Response> ProcessorFamily::request_b(std::span<const std::uint8_t> payload) {
  if (payload.size() != 3) return answer(status::kBadArgument);
  if (!type_b_) return answer(status::kNoCard);
  // Example: [0, 0x08, 0] reaches any card even when it is halted; [0, 0, 0] leaves a halted card
  // silent.
  const bool wakes_halted = (payload[1] & kWakeUpB) != 0;
  if (type_b_state_ == TypeBState::Halted && !wakes_halted) return answer(status::kNoCard);
  // The AFI test comes after the halted test; a non-zero AFI must equal the card's own.
  if (payload[0] != 0 && payload[0] != type_b_->afi) return answer(status::kNoCard);
  // The ATQB is 0x50, the PUPI, the application data, then the protocol info; for the demo card
  // that makes 1 + 4 + 4 + 3 = 12 bytes.
  type_b_state_ = TypeBState::Ready;
  std::vector<std::uint8_t> atqb = {kAtqb};
  atqb.insert(atqb.end(), type_b_->pupi.begin(), type_b_->pupi.end());
  atqb.insert(atqb.end(), type_b_->application_data.begin(), type_b_->application_data.end());
  atqb.insert(atqb.end(), type_b_->protocol_info.begin(), type_b_->protocol_info.end());
  return answer_data(std::move(atqb));
}

// [PUPI, param 1, param 2, param 3, param 4]; the card answers its CID.
std::optional<Response> ProcessorFamily::attrib(std::span<const std::uint8_t> payload) {
  // Eight bytes: the four-byte PUPI, compared from payload[0], then four parameter bytes.
  if (payload.size() != 8) return answer(status::kBadArgument);
  // Both Ready and Active cards accept ATTRIB; an idle or halted card, or a different PUPI, gets
  // no answer.
  if (!type_b_ || (type_b_state_ != TypeBState::Ready && type_b_state_ != TypeBState::Active) ||
      !std::equal(type_b_->pupi.begin(), type_b_->pupi.end(), payload.begin())) {
    return answer(status::kNoCard);
  }
  type_b_state_ = TypeBState::Active;
  // Each ATTRIB starts a new application session.
  type_b_->application.reset();
  // Example: a last parameter byte of 0x13 makes the card answer 0x03.
  return answer_data({static_cast<std::uint8_t>(payload[7] & 0x0F)});
}

// [h1, h2, h3, n, data]: a halt (0x50 and the PUPI) or an APDU for the
// active type B card. The header bytes are transmit options the simulated
// reader does not need.
std::optional<Response> ProcessorFamily::transparent(std::span<const std::uint8_t> payload) {
  // Payload is [three header bytes, n, n data bytes].
  if (!counted_to_end(payload, 3)) return answer(status::kBadArgument);
  const auto data = payload.subspan(4);
  // Any five data bytes beginning with 0x50 are taken as a halt and are never passed to the
  // application.
  if (data.size() == 5 && data[0] == kHaltB) {
    if (!type_b_ || type_b_state_ == TypeBState::Idle || type_b_state_ == TypeBState::Halted ||
        !std::equal(type_b_->pupi.begin(), type_b_->pupi.end(), data.begin() + 1)) {
      return answer(status::kNoCard);
    }
    type_b_state_ = TypeBState::Halted;
    // The card's halt answer is the single byte 0x00, framed like any other transparent answer.
    const std::array<std::uint8_t, 1> halted = {0x00};
    return transparent_answer(halted);
  }
  // Any other data needs an active card, one that has been through ATTRIB.
  if (!type_b_ || type_b_state_ != TypeBState::Active) return answer(status::kNoCard);
  return transparent_answer(type_b_->application.respond(data));
}

Response ProcessorFamily::seek_card() const {
  // A type A card is reported before a type B card, and neither changes state.
  if (type_a_) return answer_data({type_a_->uid.begin(), type_a_->uid.end()});
  if (type_b_) return answer_data({type_b_->pupi.begin(), type_b_->pupi.end()});
  return answer(status::kNoCard);
}

std::optional<Response> ProcessorFamily::open_card(std::span<const std::uint8_t> payload) {
  // The answer is a type tag, then the UID or PUPI. Example with the demo type A card: 0x01
  // followed by its four UID bytes.
  if (!payload.empty()) return answer(status::kBadArgument);
  std::vector<std::uint8_t> found;
  if (type_a_) {
    found = {kTypeAProcessor};
    found.insert(found.end(), type_a_->uid.begin(), type_a_->uid.end());
  } else if (type_b_) {
    found = {kTypeB};
    found.insert(found.end(), type_b_->pupi.begin(), type_b_->pupi.end());
  } else {
    return answer(status::kNoCard);
  }
  return answer_data(std::move(found));
}

Response ProcessorFamily::power_up(Slot& slot) {
  // An already powered slot may be reset again; the parameters and the application session start
  // over each time.
  if (!slot.card) return answer(status::kNoCard);
  slot.power = Power::On;
  slot.parameters.reset();
  slot.card->application.reset();
  return answer_data(slot.card->atr);
}

Response ProcessorFamily::slot_apdu(Slot& slot, std::span<const std::uint8_t> apdu) {
  // A slot must hold a card and be powered, through power_up or a reset code, before an APDU gets
  // an answer.
  if (!slot.card || slot.power == Power::Off) return answer(status::kNoCard);
  return answer_data(slot.card->application.respond(apdu));
}

void ProcessorFamily::place_type_a(const TypeACard& card) {
  std::lock_guard guard(lock_);
  type_a_ = card;
  // A new card starts idle, so type A commands get no answer until an activation.
  type_a_state_ = TypeAState::Idle;
}

void ProcessorFamily::place_type_b(const TypeBCard& card) {
  std::lock_guard guard(lock_);
  type_b_ = card;
  // Like place_type_a, a new type B card must answer REQB before ATTRIB.
  type_b_state_ = TypeBState::Idle;
}

void ProcessorFamily::insert_contact(const ContactCard& card) {
  std::lock_guard guard(lock_);
  // The card starts powered off, so cpu_reset must come before cpu_transmit.
  contact_ = Slot{card, Power::Off, std::nullopt};
}

void ProcessorFamily::insert_sam(int slot, const ContactCard& card) {
  std::lock_guard guard(lock_);
  // at() throws std::out_of_range for a slot index outside the array.
  sams_.at(static_cast<std::size_t>(slot)) = Slot{card, Power::Off, std::nullopt};
}

void ProcessorFamily::clear() {
  // The cards are removed; protocol_, mf2_command_ and the stored type A and type B states are
  // left as they are.
  std::lock_guard guard(lock_);
  type_a_.reset();
  type_b_.reset();
  contact_ = Slot{};
  sams_.fill(Slot{});
}

// Each place or insert call takes the lock itself, so this method takes none.
void ProcessorFamily::place_demo_cards() {
  place_type_a(demo_type_a_card());
  place_type_b(demo_type_b_card());
  insert_contact(demo_contact_card());
  for (int slot = 0; slot < kSamSlots; ++slot) insert_sam(slot, demo_sam(slot));
}

std::optional<CardApplication> ProcessorFamily::type_a_application() const {
  std::lock_guard guard(lock_);
  // nullopt when no type A card is present.
  if (!type_a_) return std::nullopt;
  return type_a_->application;
}

bool ProcessorFamily::type_b_halted() const {
  std::lock_guard guard(lock_);
  // Reports the stored state; after clear() it keeps the last value.
  return type_b_state_ == TypeBState::Halted;
}

std::uint8_t ProcessorFamily::protocol() const {
  std::lock_guard guard(lock_);
  return protocol_;
}

std::optional<std::array<std::uint8_t, 2>> ProcessorFamily::sam_parameters(int slot) const {
  std::lock_guard guard(lock_);
  // at() throws for a bad slot; nullopt means no parameters since the slot was last powered or
  // filled.
  return sams_.at(static_cast<std::size_t>(slot)).parameters;
}

std::vector<std::uint8_t> ProcessorFamily::mf2_command() const {
  std::lock_guard guard(lock_);
  // Empty until seek_or_mf2 has stored a command.
  return mf2_command_;
}

}  // namespace tagsim
