// SPDX-License-Identifier: MIT
// The processor-card command: APDUs to a type A or type B card, the card in
// the processor-card interface, the reader's SAM or a SAM slot, each answer
// printed with its status word.
#include <array>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <optional>

#include "card_text.h"
#include "cli.h"
#include "tagport.h"

namespace tagctl {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Area = std::array<std::uint8_t, TAGPORT_MAX_REPLY>;

// The reply of the last call that returned 0.
Bytes received(const Area& area) { return Bytes(area.begin(), area.begin() + rf_get_datalen()); }

// An empty byte list prints "(none)" instead of an empty string.
std::string shown(const Bytes& bytes) { return bytes.empty() ? "(none)" : hex_bytes(bytes); }

// What the card answered, printed as it comes, or gathered into one JSON
// object printed at the end: {"activation": "...", "exchanges": [{"apdu",
// "response", "status_word", "meaning"}]}.
class Transcript {
 public:
  // `exchanges` starts as an empty array, so a run that stops at activation still has it.
  // `received` writes into the last entry, so in JSON mode each `received` must follow its `sent`.
  explicit Transcript(bool json) : json_(json) { document_["exchanges"] = nlohmann::json::array(); }
  // JSON keeps only the hex answer; the label is used only in text mode.
  void activation(std::string_view label, const Bytes& answer) {
    if (json_) {
      document_["activation"] = hex_bytes(answer, "");
    } else {
      std::cout << label << shown(answer) << "\n";
    }
  }
  // Opens a new exchange holding just the APDU; `received` adds the rest.
  void sent(const Bytes& apdu) {
    if (json_) {
      document_["exchanges"].push_back({{"apdu", hex_bytes(apdu, "")}});
    } else {
      std::cout << "> " << shown(apdu) << "\n";
    }
  }
  // Without a status word, no "status_word" or "meaning" key is written, and text mode skips that
  // line.
  void received(const Bytes& response, std::optional<std::uint16_t> status_word) {
    if (!json_) {
      std::cout << "< " << shown(response) << "\n";
      if (status_word) std::cout << "status word: " << status_word_text(*status_word) << "\n";
      return;
    }
    nlohmann::json& last = document_["exchanges"].back();
    last["response"] = hex_bytes(response, "");
    if (status_word) {
      // High byte first, so 0x9000 becomes "9000".
      const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(*status_word >> 8),
                                                 static_cast<std::uint8_t>(*status_word)};
      last["status_word"] = hex_bytes(bytes, "");
      last["meaning"] = status_word_text(*status_word);
    }
  }
  // The whole JSON document is printed once, when the transcript is destroyed at the end of
  // `run_apdu`, including partial runs that stopped at a failure.
  ~Transcript() {
    if (json_) std::cout << document_.dump() << "\n";
  }
  // Not copyable, so no second copy could print the document again.
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

 private:
  bool json_;
  nlohmann::json document_;
};

// A card to talk to: how it is activated, how an APDU reaches it and how it
// is let go. Every reply is the card's response APDU.
class Target {
 public:
  // Targets are owned through `unique_ptr<Target>` and destroyed via this virtual destructor.
  virtual ~Target() = default;
  // Prints the card's answer to activation; false when it failed (reported).
  virtual bool activate(std::int32_t h, Transcript& transcript) = 0;
  // Returns the reader's status; `response` is filled only on TAGPORT_OK.
  virtual int transmit(std::int32_t h, const Bytes& apdu, Bytes& response) = 0;
  virtual void release(std::int32_t h) = 0;
  // `run_apdu` checks every APDU against this before the reader is opened.
  virtual std::size_t largest_apdu() const = 0;
  virtual std::string transmit_step() const = 0;
};

// The caller's buffer: header bytes, the length, the APDU.
Bytes framed(std::size_t header, const Bytes& apdu) {
  Bytes buffer(header, 0);
  buffer.push_back(static_cast<std::uint8_t>(apdu.size()));
  buffer.insert(buffer.end(), apdu.begin(), apdu.end());
  return buffer;
}

class TypeA final : public Target {
 public:
  bool activate(std::int32_t h, Transcript& transcript) override {
    Area ats{};
    if (!step("activating the type A card (rf_pro_rst)", rf_pro_rst(h, ats.data()))) return false;
    transcript.activation("answer to select: ", received(ats));
    return true;
  }
  int transmit(std::int32_t h, const Bytes& apdu, Bytes& response) override {
    Area area{};
    // The framed buffer is a temporary that lives until the end of this statement, so its pointer
    // stays valid for the call.
    const int status = rf_pro_trn(h, framed(3, apdu).data(), area.data());
    if (status == TAGPORT_OK) response = received(area);
    return status;
  }
  void release(std::int32_t h) override { rf_pro_halt(h); }
  // Largest APDU sent to a type A card.
  std::size_t largest_apdu() const override { return 246; }
  std::string transmit_step() const override { return "sending the APDU (rf_pro_trn)"; }
};

class TypeB final : public Target {
 public:
  bool activate(std::int32_t h, Transcript& transcript) override {
    Area atqb{};
    if (!step("waking the type B card (rf_requestb)", rf_requestb(h, 0x00, 0x00, 0x00, atqb.data()))) return false;
    const Bytes answer = received(atqb);
    transcript.activation("answer to request (ATQB): ", answer);
    // The identifier is taken from bytes 1..4, the 4 bytes of `identifier_`, so the answer needs
    // at least 5 bytes.
    if (answer.size() < 5) {
      std::cerr << "tagctl: the type B card's answer is too short to carry its identifier\n";
      return false;
    }
    // rf_attrib sends the identifier's bytes as they lie in memory.
    std::memcpy(&identifier_, answer.data() + 1, sizeof identifier_);
    // Card identifier 0, frames up to 256 bytes, ISO 14443-4.
    active_ = step("activating the type B card (rf_attrib)", rf_attrib(h, identifier_, 0x00, 0x00, 0x08, 0x01));
    // `active_` records whether `rf_attrib` succeeded, and `release` halts the card only then.
    return active_;
  }
  int transmit(std::int32_t h, const Bytes& apdu, Bytes& response) override {
    Area area{};
    // The length cast fits uint8, since APDUs are at most 251 bytes.
    const int status = rf_apdu_trn(h, 0, 0, 0, static_cast<std::uint8_t>(apdu.size()), apdu.data(), area.data());
    if (status != TAGPORT_OK) return status;
    // Three bytes of the reader, the length of the card's answer, the answer.
    const Bytes reply = received(area);
    // The length byte must fit within the reply. In a 10-byte reply, reply[3]=6 takes bytes 4..9,
    // while reply[3]=7 is refused.
    if (reply.size() < 4 || reply[3] > reply.size() - 4) return TAGPORT_E_REPLY_TOO_SHORT;
    response.assign(reply.begin() + 4, reply.begin() + 4 + reply[3]);
    return TAGPORT_OK;
  }
  void release(std::int32_t h) override {
    // `release` also runs after a failed activation; this guard skips the halt in that case.
    if (active_) rf_haltb(h, identifier_);
  }
  // Largest APDU sent to a type B card.
  std::size_t largest_apdu() const override { return 251; }
  std::string transmit_step() const override { return "sending the APDU (rf_apdu_trn)"; }

 private:
  std::uint32_t identifier_ = 0;
  bool active_ = false;
};

// The processor-card interface, the reader's SAM and the SAM slots: reset,
// APDUs, and for SAMs power off at the end.
class Contact final : public Target {
 public:
  enum class Where { Interface, Sam, Slot, ArmSlot };
  // `slot_` is used only by Slot and ArmSlot, where it is 0..3.
  Contact(Where where, std::uint8_t slot) : where_(where), slot_(slot) {}
  bool activate(std::int32_t h, Transcript& transcript) override {
    Area atr{};
    int status = 0;
    switch (where_) {
      case Where::Interface: status = rf_cpu_rst(h, 0, atr.data()); break;
      case Where::Sam: status = rf_sam_rst(h, 0, atr.data()); break;
      case Where::Slot: status = rf_sam_sel_rst(h, slot_, 0, atr.data()); break;
      case Where::ArmSlot: status = ARM_sam_sel_rst(h, slot_, 0, atr.data()); break;
    }
    // Only a positive status from a slot reset adds the hint about `--slots`.
    if (!step("resetting " + name(), status)) {
      if (status > 0 && (where_ == Where::Slot || where_ == Where::ArmSlot)) {
        std::cerr << "tagctl: the two four-slot readers number their slots differently: is --slots "
                  << (where_ == Where::Slot ? "rf" : "arm") << " this reader's set?\n";
      }
      return false;
    }
    transcript.activation("answer to reset: ", received(atr));
    return true;
  }
  int transmit(std::int32_t h, const Bytes& apdu, Bytes& response) override {
    Area area{};
    int status = 0;
    switch (where_) {
      // The rf forms take a 2-byte header and length; the ArmSlot form takes the length and APDU
      // separately.
      case Where::Interface: status = rf_cpu_trn(h, framed(2, apdu).data(), area.data()); break;
      case Where::Sam: status = rf_sam_trn(h, framed(2, apdu).data(), area.data()); break;
      case Where::Slot: status = rf_sam_sel_trn(h, slot_, framed(2, apdu).data(), area.data()); break;
      case Where::ArmSlot:
        status = ARM_sam_sel_trn(h, slot_, static_cast<std::uint8_t>(apdu.size()), apdu.data(), area.data());
        break;
    }
    if (status == TAGPORT_OK) response = received(area);
    return status;
  }
  void release(std::int32_t h) override {
    // Power-off is done for every SAM form, also after a failed activation, but never for the
    // processor-card interface.
    if (where_ != Where::Interface) rf_sam_off(h);
  }
  // ArmSlot allows 254 bytes; every other contact target allows 252.
  std::size_t largest_apdu() const override { return where_ == Where::ArmSlot ? 254 : 252; }
  std::string transmit_step() const override { return "sending the APDU to " + name(); }

 private:
  std::string name() const {
    switch (where_) {
      case Where::Interface: return "the card in the processor-card interface";
      case Where::Sam: return "the reader's SAM";
      // Covers both Slot and ArmSlot.
      default: return "the SAM in slot " + std::to_string(slot_);
    }
  }
  Where where_;
  std::uint8_t slot_;
};

// Names must match exactly. Slots are the 5-character names slot0..slot3, and `--slots` defaults
// to rf; "slot4" or "slot10" fall through to the error.
std::unique_ptr<Target> target_for(const Invocation& invocation) {
  const std::string& name = invocation.arguments[0];
  if (name == "a") return std::make_unique<TypeA>();
  if (name == "b") return std::make_unique<TypeB>();
  if (name == "contact") return std::make_unique<Contact>(Contact::Where::Interface, 0);
  if (name == "sam") return std::make_unique<Contact>(Contact::Where::Sam, 0);
  if (name.size() == 5 && name.starts_with("slot") && name[4] >= '0' && name[4] <= '3') {
    const auto slots = invocation.option("--slots").value_or("rf");
    if (slots != "rf" && slots != "arm") throw UsageError{"--slots takes rf or arm"};
    return std::make_unique<Contact>(slots == "arm" ? Contact::Where::ArmSlot : Contact::Where::Slot,
                                     static_cast<std::uint8_t>(name[4] - '0'));
  }
  throw UsageError{"unknown card " + name + " (a, b, contact, sam, slot0..slot3)"};
}

// All APDUs are parsed and length-checked before the reader is opened, so bad input never reaches
// the card.
int run_apdu(const Invocation& invocation) {
  std::vector<Bytes> apdus;
  for (std::size_t i = 1; i < invocation.arguments.size(); ++i) {
    auto apdu = parse_hex_bytes(invocation.arguments[i]);
    // Hex that fails to parse and an empty APDU are both refused.
    if (!apdu || apdu->empty()) throw UsageError{"an APDU must be hexadecimal bytes: " + invocation.arguments[i]};
    apdus.push_back(std::move(*apdu));
  }
  const std::unique_ptr<Target> target = target_for(invocation);
  for (const Bytes& apdu : apdus) {
    if (apdu.size() > target->largest_apdu()) {
      throw UsageError{"an APDU for this card may be at most " + std::to_string(target->largest_apdu()) + " bytes"};
    }
  }
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  // Created only after the reader opens, so a missing reader prints no JSON.
  Transcript transcript(invocation.json());
  // The target is still released after a failed activation.
  if (!target->activate(h, transcript)) {
    target->release(h);
    return kExitCommandFailed;
  }
  int exit_code = kExitOk;
  for (const Bytes& apdu : apdus) {
    transcript.sent(apdu);
    Bytes response;
    if (!step(target->transmit_step(), target->transmit(h, apdu, response))) {
      exit_code = kExitCommandFailed;
      break;
    }
    // An answer shorter than 2 bytes is shown without a status word and ends the run.
    if (response.size() < 2) {
      transcript.received(response, std::nullopt);
      std::cerr << "tagctl: the card's answer has no status word\n";
      exit_code = kExitCommandFailed;
      break;
    }
    // The status word is the last two bytes: 6F 10 90 00 gives 0x9000, and the shown response is
    // left as 6F 10.
    const auto status_word = static_cast<std::uint16_t>(response[response.size() - 2] << 8 | response.back());
    response.resize(response.size() - 2);
    transcript.received(response, status_word);
    // The run stops at the first status word `status_word_done` rejects; the remaining APDUs are
    // not sent.
    if (!status_word_done(status_word)) {
      std::cerr << "tagctl: the card refused the APDU: " << status_word_text(status_word) << "\n";
      exit_code = kExitCommandFailed;
      break;
    }
  }
  // Released on every path after activation. The transcript's JSON is printed afterwards, when it
  // goes out of scope.
  target->release(h);
  return exit_code;
}

// Function-local static table with the one `apdu` command, built once and returned by reference.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"apdu",
       "send APDUs to a processor card and print each answer and status word\n"
       "One after the other; stops at the first refusal.\n"
       "CARD: a (type A card), b (type B card), contact (the card in the\n"
       "processor-card interface), sam (the reader's SAM), slot0..slot3 (a SAM\n"
       "slot; --slots arm for the ARM reader's slot commands, default rf)",
       {{"CARD", "a, b, contact, sam, slot0..slot3"}, {"HEX", "the APDUs", std::nullopt, Argument::Count::Many}},
       {{"--slots", "rf|arm", "which reader's slot commands", CLI::IsMember({"rf", "arm"})}, json_option()},
       run_apdu},
  };
  return table;
}

}  // namespace

// The span over the static table stays valid for the program's life.
std::span<const Command> processor_commands() { return commands(); }

}  // namespace tagctl
