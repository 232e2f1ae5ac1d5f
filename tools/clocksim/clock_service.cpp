#include "clock_service.h"

#include "attendance/clock_protocol.h"

#include <algorithm>
#include <array>
#include <span>

namespace clocksim {

namespace cw = attendance::clockwire;

bool AddFault(Faults& faults, std::string_view spec, std::string* error) {
  const std::size_t equals = spec.find('=');
  const std::string_view name = spec.substr(0, equals);
  const std::optional<std::string_view> argument =
      equals == std::string_view::npos ? std::nullopt : std::optional(spec.substr(equals + 1));
  const auto fail = [&](std::string_view why) {
    if (error != nullptr) *error = "--fault " + std::string(spec) + ": " + std::string(why);
    return false;
  };
  struct Flag {
    std::string_view name;
    bool Faults::*member;
  };
  static constexpr std::array<Flag, 5> kFlags{{{"refuse", &Faults::refuse},
                                               {"no-records", &Faults::noRecords},
                                               {"empty-load", &Faults::emptyLoad},
                                               {"equal-times", &Faults::equalTimes},
                                               {"clock-readonly", &Faults::clockReadonly}}};
  for (const Flag& flag : kFlags) {
    if (name != flag.name) continue;
    if (argument) return fail("takes no argument");
    faults.*flag.member = true;
    return true;
  }
  const std::int32_t number = argument ? cw::ParseInt(*argument).value_or(-1) : -1;
  if (name == "drop-after") {
    if (number < 0) return fail("needs a record count, 0 or more");
    faults.dropAfter = number;
    return true;
  }
  if (name == "slow") {
    if (number < 0 || number > 600'000) return fail("needs milliseconds, 0 to 600000");
    faults.slowMilliseconds = number;
    return true;
  }
  return fail("unknown fault");
}

namespace {

enum class Verb {
  Hello,
  Bye,
  ClearAdmins,
  DelFinger,
  LoadLog,
  Records,
  Enable,
  GetTime,
  SetTime,
  Serial,
  Version,
  ClearLog,
  ClearMgmt,
  Apply
};

struct VerbRow {
  std::string_view name;
  Verb verb;
  std::size_t arguments;  // numbers after the machine number
};

constexpr std::array<VerbRow, 14> kVerbs{{{"HELLO", Verb::Hello, 1},
                                          {"BYE", Verb::Bye, 0},
                                          {"CLEARADMINS", Verb::ClearAdmins, 0},
                                          {"DELFINGER", Verb::DelFinger, 3},
                                          {"LOADLOG", Verb::LoadLog, 0},
                                          {"RECORDS", Verb::Records, 1},
                                          {"ENABLE", Verb::Enable, 1},
                                          {"GETTIME", Verb::GetTime, 0},
                                          {"SETTIME", Verb::SetTime, 6},
                                          {"SERIAL", Verb::Serial, 0},
                                          {"VERSION", Verb::Version, 0},
                                          {"CLEARLOG", Verb::ClearLog, 0},
                                          {"CLEARMGMT", Verb::ClearMgmt, 0},
                                          {"APPLY", Verb::Apply, 0}}};

Reply Line(std::string text) { return Reply{std::move(text) + '\n'}; }
Reply Ok() { return Line("OK"); }
Reply No() { return Line("NO"); }
Reply Err(std::string_view reason) { return Line("ERR " + std::string(reason)); }
Reply YesNo(bool yes) { return yes ? Ok() : No(); }

}  // namespace

ClockService::ClockService(ClockState& state, std::int32_t machine, const Faults& faults, std::function<void()> changed)
    : state_(state), machine_(machine), faults_(faults), changed_(std::move(changed)) {}

Reply ClockService::handle(std::string_view line, Session& session) {
  if (line.empty()) return {};  // a resynchronising line feed
  if (line.size() >= cw::kMaxRequestLine) return Err("toolong");
  if (!cw::IsLineText(line)) return Err("syntax");
  const auto fields = cw::SplitFields(line);
  if (!fields || fields->size() < 2) return Err("syntax");
  const auto row =
      std::find_if(kVerbs.begin(), kVerbs.end(), [&](const VerbRow& r) { return r.name == fields->front(); });
  if (row == kVerbs.end()) return Err("verb");
  const auto machine = cw::ParseInt((*fields)[1]);
  const auto argumentFields = std::span<const std::string_view>(*fields).subspan(2);
  if (!machine || argumentFields.size() != row->arguments) return Err("syntax");
  std::vector<std::int32_t> arguments;
  for (const std::string_view field : argumentFields) {
    const auto value = cw::ParseInt(field);
    if (!value) return Err("syntax");
    arguments.push_back(*value);
  }
  // Machine 0 reaches whichever clock is on the link, for greeting only.
  const bool anyMachine = (row->verb == Verb::Hello || row->verb == Verb::Bye) && *machine == 0;
  if (*machine != machine_ && !anyMachine) return Err("machine");

  switch (row->verb) {
    case Verb::Hello:
      if (arguments[0] != cw::kProtocolVersion) return Err("version");
      session = Session{};
      return Line("OK " + std::to_string(cw::kProtocolVersion) + " clocksim");
    case Verb::Bye: {
      session = Session{};
      Reply reply;
      reply.endSession = true;
      return reply;
    }
    case Verb::ClearAdmins:
      if (state_.administrators.empty()) return No();
      state_.administrators.clear();
      changed_();
      return Ok();
    case Verb::DelFinger: {
      // Fingerprints are deleted by enroll number; the backup number and the
      // second machine number are taken but do not narrow the deletion.
      const auto removed = std::erase_if(
          state_.fingerprints, [&](const Fingerprint& finger) { return finger.enrollNumber == arguments[0]; });
      if (removed == 0) return No();
      changed_();
      return Ok();
    }
    case Verb::LoadLog: {
      const std::int64_t delivered = session.recordsDelivered;  // the drop counts per link
      session = Session{};
      session.recordsDelivered = delivered;
    }
      if (faults_.noRecords) return No();
      if (faults_.emptyLoad) {
        session.logLoaded = true;
        return Line("OK 0");
      }
      if (state_.records.empty()) return No();
      session.logLoaded = true;
      session.log = state_.records;
      return Line("OK " + std::to_string(session.log.size()));
    case Verb::Records:
      if (arguments[0] < 1 || arguments[0] > cw::kMaxRecordsPerBatch) return Err("range");
      if (!session.logLoaded) return Err("state");
      return records(arguments[0], session);
    case Verb::Enable:
      if (arguments[0] != 0 && arguments[0] != 1) return Err("range");
      if (state_.enabled != (arguments[0] == 1)) {
        state_.enabled = arguments[0] == 1;
        changed_();
      }
      return Ok();
    case Verb::GetTime: return Line("OK " + cw::FormatClockTime(ClockNow(state_)));
    case Verb::SetTime: {
      const attendance::ClockTime time{arguments[0], arguments[1], arguments[2],
                                       arguments[3], arguments[4], arguments[5]};
      if (!cw::IsValidClockTime(time)) return Err("range");
      if (faults_.clockReadonly) return No();
      state_.clockOffsetSeconds = cw::ToEpochSeconds(time) - LocalNowSeconds();
      changed_();
      return Ok();
    }
    case Verb::Serial: {
      const std::string text = cw::ToLineText(state_.serialNumber);
      return text.empty() ? No() : Line("OK " + text);
    }
    case Verb::Version: {
      const std::string text = cw::ToLineText(state_.versionText);
      return text.empty() ? No() : Line("OK " + text);
    }
    case Verb::ClearLog:
      if (state_.records.empty()) return No();
      state_.records.clear();
      changed_();
      return Ok();
    case Verb::ClearMgmt:
      if (state_.managementRecords.empty()) return No();
      state_.managementRecords.clear();
      changed_();
      return Ok();
    case Verb::Apply: return YesNo(true);
  }
  return Err("verb");
}

Reply ClockService::records(std::int64_t maximum, Session& session) {
  const auto count = std::min<std::int64_t>(maximum, static_cast<std::int64_t>(session.log.size() - session.logNext));
  std::int64_t sent = count;
  bool drop = false;
  if (faults_.dropAfter && session.recordsDelivered + count > *faults_.dropAfter) {
    sent = std::max<std::int64_t>(0, *faults_.dropAfter - session.recordsDelivered);
    drop = true;
  }
  Reply reply;
  reply.text.reserve(16 + static_cast<std::size_t>(sent) * 32);
  // The head announces the whole batch; a dropped link cuts it short.
  reply.text += "OK " + std::to_string(count) + '\n';
  for (std::int64_t i = 0; i < sent; ++i) {
    const AttendanceRecord& record = session.log[session.logNext++];
    reply.text += std::to_string(record.enrollNumber);
    reply.text += ' ';
    reply.text += cw::FormatClockTime(record.time);
    reply.text += '\n';
  }
  session.recordsDelivered += sent;
  reply.dropLink = drop;
  if (session.logNext == session.log.size()) {
    session.log = {};  // read to the end: let the memory go
    session.logNext = 0;
  }
  return reply;
}

}  // namespace clocksim
