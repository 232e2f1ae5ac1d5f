// SPDX-License-Identifier: MIT
// The simulated clock's side of the clock protocol: one request line in, one
// reply out, against the clock's state, with the faults switched on at start.
#pragma once

#include "clock_state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace clocksim {

// The faults switched on at start, by name (see README.md). A fault that
// spoils one kind of reply names its request by its verb ("RECORDS").
struct Faults {
  bool refuse = false;                    // no connection is taken; the serial line stays silent
  bool noRecords = false;                 // LOADLOG answers NO whatever the clock holds
  bool emptyLoad = false;                 // LOADLOG answers OK but delivers no record
  bool equalTimes = false;                // seeded records come in pairs with one time
  bool clockReadonly = false;             // SETTIME answers NO
  bool unordered = false;                 // the log comes with each pair of neighbours swapped
  bool duplicated = false;                // the log comes twice over, every record twice
  bool outsideYears = false;              // GETTIME and the log's last record lie outside 2000-2099
  bool textNotUtf8 = false;               // SERIAL and VERSION texts are not valid UTF-8
  bool textControl = false;               // SERIAL and VERSION texts hold a control character
  std::optional<std::int64_t> dropAfter;  // the link drops after this many records
  // The clock answers this many requests of a connection, then the line
  // breaks: the next request is neither carried out nor answered.
  std::optional<std::int64_t> hangupAfter;
  int slowMilliseconds = 0;     // every reply waits this long
  std::int64_t loadMore = 0;    // LOADLOG announces this many records more than it holds
  std::int64_t loadFewer = 0;   // ... this many fewer
  std::int64_t batchMore = 0;   // every RECORDS head announces this many more than follow
  std::int64_t batchFewer = 0;  // ... this many fewer
  std::string megaline;         // this request's reply: a megabyte without a line feed
  std::string drip;             // this request's reply goes out one byte a second
};

// Parses one --fault value ("slow=200", "refuse"); false for an unknown name
// or a bad argument.
bool AddFault(Faults& faults, std::string_view setting, std::string* error);

// The length of the line the megaline fault sends, and the pause between
// the bytes of a dripping reply.
inline constexpr std::size_t kMegalineBytes = 1 << 20;
inline constexpr int kDripMilliseconds = 1000;

// One client's view: the log it loaded and how far it has read.
struct Session {
  bool logLoaded = false;
  std::vector<AttendanceRecord> log;
  std::size_t logNext = 0;
  // Counted per link, whatever the client's greetings and loads start anew.
  std::int64_t recordsDelivered = 0;
  std::int64_t requests = 0;
};

struct Reply {
  std::string text;          // the whole reply, line feeds included; empty for none
  bool dropLink = false;     // the link goes down once `text` is out
  bool endSession = false;   // the client said goodbye
  int dripMilliseconds = 0;  // the pause before each byte of `text`
};

class ClockService {
 public:
  // `changed` is called after every change of `state` (to save it).
  ClockService(ClockState& state, std::int32_t machine, const Faults& faults, std::function<void()> changed);

  // `line` without its line feed: the clock's answer, spoiled by the faults.
  Reply handle(std::string_view line, Session& session);

 private:
  struct Request;

  // What a sound clock answers; `verb` receives the request's verb.
  Reply answer(std::string_view line, Session& session, std::string_view& verb);
  // The request in `line`, or the ERR reply a malformed one gets; `verb`
  // receives the request's verb once it is known.
  static std::variant<Request, Reply> parse(std::string_view line, std::string_view& verb);
  // Carries out a request for this clock, one step for each verb.
  Reply carryOut(const Request& request, Session& session);
  Reply hello(std::int32_t version, Session& session);
  Reply bye(Session& session);
  // Empties a list the clock holds; NO when there is nothing to erase.
  template <typename List>
  Reply erase(List& list);
  Reply deleteFingers(std::int32_t enrollNumber);
  Reply loadLog(Session& session);
  Reply enable(std::int32_t on);
  // `fields`: year, month, day, hour, minute, second.
  Reply setTime(const std::vector<std::int32_t>& fields);
  // What the faults make of the answer to a request with `verb`.
  void spoil(Reply& reply, std::string_view verb) const;
  // The log as LOADLOG hands it out.
  std::vector<AttendanceRecord> snapshot() const;
  Reply records(std::int64_t maximum, Session& session);

  ClockState& state_;
  std::int32_t machine_;
  Faults faults_;
  std::function<void()> changed_;
};

}  // namespace clocksim
