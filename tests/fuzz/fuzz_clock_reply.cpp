// SPDX-License-Identifier: MIT
// Whatever a time clock answers: the clock client's whole conversation (the
// greeting, its texts, its clock, the attendance log in batches, the writes
// and erases) over a link whose replies are the fuzzer's bytes, and the wire
// rules it decodes them with (line splitting, numbers, clock times, texts,
// record lines).
//
// Input: the clock's replies, one after each request the client sends,
// separated by 0xFF bytes (a byte no reply line can hold). A reply that ends
// before its line does is a clock that falls silent; requests past the last
// reply get silence.
//
// Whatever comes: no crash, no hang, no more memory than a batch; an
// operation succeeds only on a reply that is one whole line starting with
// "OK", with nothing after it; texts and clock times that come back are
// valid ones; the log never delivers more records than the clock announced,
// and exactly as many when it ends without a lost link; after a lost link
// every operation fails.
#include "attendance/clock_client.h"
#include "attendance/clock_link.h"
#include "attendance/clock_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace cw = attendance::clockwire;
using attendance::ClockTime;

constexpr char kSeparator = '\xFF';
constexpr int kMachine = 1;

void Check(bool condition) {
  if (!condition) std::abort();
}

// What the link has seen of one reply: how much of it the client took.
struct ReplyTaken {
  std::string_view bytes;
  bool whole = false;  // every byte read, as lines
};

// The clock's side: each request line lets the next reply arrive.
class ScriptedChannel final : public attendance::ClockChannel {
 public:
  ScriptedChannel(std::vector<std::string_view> replies, std::vector<ReplyTaken>& taken)
      : replies_(std::move(replies)), taken_(taken) {}

  bool WriteAll(std::string_view bytes, Clock::time_point) override {
    if (bytes == "\n") return true;  // an empty line: no request, no reply
    buffer_.clear();
    const std::string_view reply = next_ < replies_.size() ? replies_[next_] : std::string_view{};
    ++next_;
    taken_.push_back({reply, reply.empty()});
    buffer_.append(reply);
    return true;
  }

  ReadResult ReadLine(std::string& line, std::size_t maxLength, Clock::time_point) override {
    switch (buffer_.take(line, maxLength)) {
      case attendance::LineBuffer::Take::Line:
        if (buffer_.empty() && !taken_.empty()) taken_.back().whole = true;
        return ReadResult::Line;
      case attendance::LineBuffer::Take::TooLong: return ReadResult::TooLong;
      case attendance::LineBuffer::Take::Incomplete: break;
    }
    // Nothing more arrives before the next request: the clock fell silent.
    return ReadResult::TimedOut;
  }

  void DiscardInput() override { buffer_.clear(); }
  bool HasUnreadInput() override { return !buffer_.empty(); }

 private:
  std::vector<std::string_view> replies_;
  std::vector<ReplyTaken>& taken_;
  std::size_t next_ = 0;
  attendance::LineBuffer buffer_;
};

// The reply an operation that just succeeded was given: one whole line (or,
// for a batch of records, whole lines) starting with "OK", all of it read.
std::string_view SucceededOn(const std::vector<ReplyTaken>& taken) {
  Check(!taken.empty());
  const ReplyTaken& reply = taken.back();
  Check(reply.whole && reply.bytes.starts_with("OK") && reply.bytes.ends_with('\n'));
  return reply.bytes;
}

// The rest of a one-line reply after "OK ", without its line end.
std::string_view RestOf(std::string_view reply) {
  std::string_view line = reply.substr(0, reply.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.size() > 3 ? line.substr(3) : std::string_view{};
}

// The wire rules on their own, on every line of the input.
void CheckWireRules(std::string_view line) {
  if (const auto number = cw::ParseInt(line)) Check(std::to_string(*number) == line);
  const std::string clean = cw::ToLineText(line);
  Check(cw::IsLineText(clean) && clean.size() <= cw::kMaxTextBytes);
  if (cw::IsLineText(line) && line.size() <= cw::kMaxTextBytes) Check(clean == line);
  if (const auto fields = cw::SplitFields(line)) {
    std::string joined;
    for (const std::string_view field : *fields) joined += std::string(field) + ' ';
    Check(joined.substr(0, joined.size() - 1) == line);
    if (fields->size() == 6) {
      if (const auto time = cw::ParseClockTime(*fields)) {
        Check(cw::IsValidClockTime(*time) && cw::FormatClockTime(*time) == line);
        Check(cw::FromEpochSeconds(cw::ToEpochSeconds(*time)) == *time);
      }
    }
  }
  if (const auto head = cw::ParseReplyHead(line)) Check(line.ends_with(head->rest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> replies;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find(kSeparator, start), input.size());
    replies.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string_view reply : replies) {
    for (std::size_t start = 0; start < reply.size();) {
      const std::size_t end = std::min(reply.find('\n', start), reply.size());
      CheckWireRules(reply.substr(start, end - start));
      start = end + 1;
    }
  }

  std::vector<ReplyTaken> taken;
  attendance::ClockClient client;
  const bool open = client.OpenChannel(std::make_unique<ScriptedChannel>(replies, taken), kMachine);
  if (open) SucceededOn(taken);
  Check(open == client.isLinkOpen());

  std::string text = "kept";
  if (client.ReadSerialText(kMachine, text)) {
    Check(text == RestOf(SucceededOn(taken)) && cw::IsLineText(text) && text.size() <= cw::kMaxTextBytes);
  } else {
    Check(text == "kept");
  }
  if (client.ReadVersionText(kMachine, text)) Check(text == RestOf(SucceededOn(taken)) && cw::IsLineText(text));

  ClockTime time{1, 2, 3, 4, 5, 6};
  if (client.ReadClock(kMachine, time)) {
    Check(cw::FormatClockTime(time) == RestOf(SucceededOn(taken)));
  } else {
    Check(time == (ClockTime{1, 2, 3, 4, 5, 6}));
  }

  if (client.LoadAttendanceLog(kMachine)) {
    const auto announced = cw::ParseInt(RestOf(SucceededOn(taken)));
    Check(announced && *announced >= 0);
    std::int64_t delivered = 0;
    int enrollNumber = 0;
    // Each batch is one reply, so the input bounds the log; the cap only
    // guards against a client that would never stop.
    while (delivered <= *announced && client.NextAttendanceRecord(kMachine, enrollNumber, time)) {
      Check(cw::IsValidClockTime(time));
      ++delivered;
    }
    Check(delivered <= *announced);
    if (!client.LinkLost()) Check(delivered == *announced);
  }

  const auto yesNo = [&](bool result) {
    if (result) Check(RestOf(SucceededOn(taken)).empty());
  };
  yesNo(client.WriteClock(kMachine, ClockTime{2030, 6, 7, 8, 9, 10}));
  yesNo(client.WipeAttendanceLog(kMachine));
  yesNo(client.RemoveFingerEntry(kMachine, 3, 0, kMachine));
  yesNo(client.SetDeviceFlag(kMachine, true));

  // Once the link is lost, nothing more reaches the clock.
  if (client.LinkLost()) {
    const std::size_t requests = taken.size();
    Check(!client.isLinkOpen() && !client.ApplyChanges(kMachine) && !client.WipeManagementLog(kMachine));
    Check(taken.size() == requests);
  }
  client.CloseLink();
  return 0;
}
