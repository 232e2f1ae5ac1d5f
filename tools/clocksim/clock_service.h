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
#include <vector>

namespace clocksim {

struct Faults {
  bool refuse = false;                    // no connection is taken; the serial line stays silent
  bool noRecords = false;                 // LOADLOG answers NO whatever the clock holds
  bool emptyLoad = false;                 // LOADLOG answers OK but delivers no record
  bool equalTimes = false;                // seeded records come in pairs with one time
  bool clockReadonly = false;             // SETTIME answers NO
  std::optional<std::int64_t> dropAfter;  // the link drops after this many records
  int slowMilliseconds = 0;               // every reply waits this long
};

// Parses one --fault value ("slow=200", "refuse"); false for an unknown name
// or a bad argument.
bool AddFault(Faults& faults, std::string_view spec, std::string* error);

// One client's view: the log it loaded and how far it has read.
struct Session {
  bool logLoaded = false;
  std::vector<AttendanceRecord> log;
  std::size_t logNext = 0;
  std::int64_t recordsDelivered = 0;
};

struct Reply {
  std::string text;         // the whole reply, line feeds included; empty for none
  bool dropLink = false;    // the link goes down once `text` is out
  bool endSession = false;  // the client said goodbye
};

class ClockService {
 public:
  // `changed` is called after every change of `state` (to save it).
  ClockService(ClockState& state, std::int32_t machine, const Faults& faults, std::function<void()> changed);

  // `line` without its line feed.
  Reply handle(std::string_view line, Session& session);

 private:
  Reply records(std::int64_t maximum, Session& session);

  ClockState& state_;
  std::int32_t machine_;
  Faults faults_;
  std::function<void()> changed_;
};

}  // namespace clocksim
