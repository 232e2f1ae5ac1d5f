// SPDX-License-Identifier: MIT
#include <charconv>
#include <string>

#include "tagsim/fault_setting.h"
#include "tagsim/tagsim.h"

namespace tagsim {

namespace {

// Pairs a fault with the name a setting string uses for it; fault_by_name walks these rows in
// order and returns the first match.
struct FaultName {
  Fault fault;
  std::string_view name;
};

// A fault needs a row here to be settable by name through Faults::set(std::string_view); without
// one it can still be set by value.
constexpr std::array<FaultName, 11> kFaultNames = {{
    {Fault::NoHandshake, "no-handshake"},
    {Fault::BadCheck, "bad-check"},
    {Fault::Noise, "noise"},
    {Fault::NoReply, "no-reply"},
    {Fault::LongReply, "long-reply"},
    {Fault::Hangup, "hangup"},
    {Fault::HidBusy, "hid-busy"},
    {Fault::HidBadId, "hid-bad-id"},
    {Fault::HidOverrun, "hid-overrun"},
    {Fault::WrongEcho, "wrong-echo"},
    {Fault::ShortReply, "short-reply"},
}};

// The enumerator's value is the slot in counts_, so every Fault value must be below the size of
// counts_.
std::size_t index_of(Fault fault) { return static_cast<std::size_t>(fault); }

}  // namespace

// The match is exact and case-sensitive: "noise" matches, while "Noise" or " noise" gives nullopt.
std::optional<Fault> fault_by_name(std::string_view name) {
  for (const FaultName& entry : kFaultNames) {
    if (entry.name == name) return entry.fault;
  }
  return std::nullopt;
}

// A count of 0 turns the fault off; take only counts down positive values, so a negative count
// fires every time.
void Faults::set(Fault fault, int count) {
  std::lock_guard lock(mutex_);
  counts_[index_of(fault)] = count;
}

// Splits "name=count". For example, "hangup=3" gives name "hangup" and count 3, and "hangup" gives
// no count; "hangup=", "hangup=3x" and "hangup=-1" give nullopt, because from_chars must take the
// whole number and the count must not be negative.
std::optional<FaultSetting> parse_fault_setting(std::string_view setting) {
  const auto equals = setting.find('=');
  // With no '=', substr(0, npos) keeps the whole setting as the name.
  FaultSetting parsed{setting.substr(0, equals), std::nullopt};
  if (equals != std::string_view::npos) {
    const std::string_view number = setting.substr(equals + 1);
    int count = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    if (error != std::errc() || end != number.data() + number.size() || count < 0) return std::nullopt;
    parsed.count = count;
  }
  return parsed;
}

// Without a count, Noise gets 1 and any other fault gets kAlways. A malformed count or unknown
// name returns false and leaves every count as it was.
bool Faults::set(std::string_view setting) {
  const auto parsed = parse_fault_setting(setting);
  if (!parsed) return false;
  const auto fault = fault_by_name(parsed->name);
  if (!fault) return false;
  set(*fault, parsed->count.value_or(*fault == Fault::Noise ? 1 : kAlways));
  return true;
}

void Faults::clear() {
  std::lock_guard lock(mutex_);
  counts_.fill(0);
}

// Consumes one occurrence: 0 answers false, a positive count drops by one, and any other count
// stays as it is and keeps firing.
bool Faults::take(Fault fault) {
  std::lock_guard lock(mutex_);
  int& count = counts_[index_of(fault)];
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

// Reads the Noise slot as a byte count without consuming it; kAlways maps to 1 byte.
int Faults::noise_bytes() const {
  std::lock_guard lock(mutex_);
  const int count = counts_[index_of(Fault::Noise)];
  return count == kAlways ? 1 : count;
}

// Order matters: LongReply first resizes to kLongReplyLength (padding with 0xEE), then ShortReply
// halves it, e.g. 7 bytes become 3. Then the first byte's low bit flips. An empty reply never
// consumes WrongEcho, because && stops first.
void Faults::reshape_reply(std::vector<std::uint8_t>& data) {
  if (take(Fault::LongReply)) data.resize(kLongReplyLength, 0xEE);
  if (take(Fault::ShortReply)) data.resize(data.size() / 2);
  if (!data.empty() && take(Fault::WrongEcho)) data[0] ^= 0x01;
}

// Upper-case hex pairs with single spaces between them, e.g. {0x0A, 0xFF} gives "0A FF"; no bytes
// give an empty string.
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace tagsim
