// SPDX-License-Identifier: MIT
#include "clock_service.h"

#include "attendance/clock_protocol.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>
#include <variant>

namespace clocksim {

namespace cw = attendance::clockwire;

namespace {

// The requests the simulated clock understands; carryOut dispatches on these values, one case
// each.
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

// Ties a request's wire name to its Verb and to how many numbers must follow the machine number;
// parse refuses a line whose count differs, so carryOut can index the arguments without checking.
struct VerbRow {
  std::string_view name;
  Verb verb;
  std::size_t arguments;  // numbers after the machine number
};

// For example "SETTIME 1 2024 6 17 8 0 0" is machine 1 followed by the six numbers SETTIME needs,
// while "RECORDS 1" lacks the one number RECORDS needs and is refused as syntax.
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

// Linear search with an exact, case-sensitive comparison; null for an unknown name. Used both for
// incoming requests and to check the verb named by a verb fault.
const VerbRow* FindVerb(std::string_view name) {
  const auto row = std::find_if(kVerbs.begin(), kVerbs.end(), [&](const VerbRow& r) { return r.name == name; });
  return row == kVerbs.end() ? nullptr : &*row;
}

// The faults, by name: those that take no argument, those that take a
// number, and those that name the request whose reply they spoil.
struct FlagFault {
  std::string_view name;
  // The Faults flag that is set to true when this fault is named.
  bool Faults::*member;
};

constexpr std::array<FlagFault, 10> kFlagFaults{{{"refuse", &Faults::refuse},
                                                 {"no-records", &Faults::noRecords},
                                                 {"empty-load", &Faults::emptyLoad},
                                                 {"equal-times", &Faults::equalTimes},
                                                 {"clock-readonly", &Faults::clockReadonly},
                                                 {"unordered", &Faults::unordered},
                                                 {"duplicated", &Faults::duplicated},
                                                 {"outside-years", &Faults::outsideYears},
                                                 {"text-not-utf8", &Faults::textNotUtf8},
                                                 {"text-control", &Faults::textControl}}};

// A fault that takes a number: the setting must parse and lie in 0..highest, and `needs` is the
// wording of the error otherwise.
struct NumberFault {
  std::string_view name;
  std::int32_t highest;
  std::string_view needs;
  void (*set)(Faults&, std::int32_t);
};

// The int32 maximum, so any non-negative number that parses passes the upper bound.
constexpr std::int32_t kAnyCount = std::numeric_limits<std::int32_t>::max();

// clang-format off
constexpr std::array<NumberFault, 7> kNumberFaults{{
    {"drop-after", kAnyCount, "a record count, 0 or more", [](Faults& f, std::int32_t n) { f.dropAfter = n; }},
    {"hangup-after", kAnyCount, "a request count, 0 or more", [](Faults& f, std::int32_t n) { f.hangupAfter = n; }},
    {"slow", 600'000, "milliseconds, 0 to 600000", [](Faults& f, std::int32_t n) { f.slowMilliseconds = n; }},
    {"load-more", kAnyCount, "a record count, 0 or more", [](Faults& f, std::int32_t n) { f.loadMore = n; }},
    {"load-fewer", kAnyCount, "a record count, 0 or more", [](Faults& f, std::int32_t n) { f.loadFewer = n; }},
    {"batch-more", kAnyCount, "a record count, 0 or more", [](Faults& f, std::int32_t n) { f.batchMore = n; }},
    {"batch-fewer", kAnyCount, "a record count, 0 or more", [](Faults& f, std::int32_t n) { f.batchFewer = n; }},
}};
// clang-format on

struct VerbFault {
  std::string_view name;
  // The Faults field that receives the name of the verb whose reply is spoiled.
  std::string Faults::*member;
};

constexpr std::array<VerbFault, 2> kVerbFaults{{{"megaline", &Faults::megaline}, {"drip", &Faults::drip}}};

// The request a verb fault spoils when none is named.
constexpr std::string_view kDefaultSpoiledVerb = "RECORDS";

}  // namespace

// Splits the setting at its first '=' and tries the flag, number and verb tables in that order;
// the first name that matches decides. For example "slow=250" sets slowMilliseconds to 250, and
// "slow=700000" fails with "needs milliseconds, 0 to 600000". Returns false on any refusal,
// writing the reason only when error is non-null.
bool AddFault(Faults& faults, std::string_view setting, std::string* error) {
  const std::size_t equals = setting.find('=');
  const std::string_view name = setting.substr(0, equals);
  // The argument exists whenever '=' is present, even if nothing follows it, so "refuse=" counts
  // as an argument and is refused.
  const std::optional<std::string_view> argument =
      equals == std::string_view::npos ? std::nullopt : std::optional(setting.substr(equals + 1));
  const auto fail = [&](std::string_view why) {
    if (error != nullptr) *error = "--fault " + std::string(setting) + ": " + std::string(why);
    return false;
  };
  for (const FlagFault& flag : kFlagFaults) {
    if (name != flag.name) continue;
    if (argument) return fail("takes no argument");
    faults.*flag.member = true;
    return true;
  }
  for (const NumberFault& fault : kNumberFaults) {
    if (name != fault.name) continue;
    // A missing or unparsable number becomes -1, so it fails through the same check as a negative
    // one.
    const std::int32_t number = argument ? cw::ParseInt(*argument).value_or(-1) : -1;
    if (number < 0 || number > fault.highest) return fail("needs " + std::string(fault.needs));
    fault.set(faults, number);
    return true;
  }
  for (const VerbFault& fault : kVerbFaults) {
    if (name != fault.name) continue;
    // With no '=' the fault spoils RECORDS; "drip=" gives an empty verb, which FindVerb does not
    // know, so it fails.
    const std::string_view verb = argument.value_or(kDefaultSpoiledVerb);
    if (FindVerb(verb) == nullptr) return fail("needs a request's verb, such as RECORDS");
    faults.*fault.member = std::string(verb);
    return true;
  }
  return fail("unknown fault");
}

namespace {

// Every reply line ends in a single line feed.
Reply Line(std::string text) { return Reply{std::move(text) + '\n'}; }
Reply Ok() { return Line("OK"); }
Reply No() { return Line("NO"); }
Reply Err(std::string_view reason) { return Line("ERR " + std::string(reason)); }
Reply YesNo(bool yes) { return yes ? Ok() : No(); }

// The clock's serial number or version text; NO when it has none.
Reply TextAnswer(const std::string& held) {
  // When the held text converts to nothing the clock answers NO, so an absent serial number and a
  // blank one look the same on the wire.
  const std::string text = cw::ToLineText(held);
  return text.empty() ? No() : Line("OK " + text);
}

// A greeting, a goodbye or a load starts the client's view of the log anew;
// what counts per link stays.
void StartAfresh(Session& session) {
  session.logLoaded = false;
  session.log = {};
  session.logNext = 0;
}

// A time the clock cannot hold, for the outside-years fault.
constexpr std::string_view kTimeOutsideYears = "1999 12 31 23 59 59";
// The year snapshot writes into the last record handed out under the outside-years fault.
constexpr int kYearOutsideYears = 2100;

}  // namespace

// changed is invoked without a check after each request that alters the clock state, so it must
// hold a target.
ClockService::ClockService(ClockState& state, std::int32_t machine, const Faults& faults, std::function<void()> changed)
    : state_(state), machine_(machine), faults_(faults), changed_(std::move(changed)) {}

// An empty line is not counted and produces no reply. Each other line is counted before the
// hang-up check, so with hangup-after=2 the first two requests are answered and the third drops
// the link; hangup-after=0 drops the very first.
Reply ClockService::handle(std::string_view line, Session& session) {
  if (line.empty()) return {};  // a resynchronising line feed
  ++session.requests;
  if (faults_.hangupAfter && session.requests > *faults_.hangupAfter) {
    // The line breaks before this request reaches the clock.
    Reply broken;
    broken.dropLink = true;
    return broken;
  }
  std::string_view verb;
  // answer fills verb as soon as the verb is recognised, which lets spoil act on error replies
  // too.
  Reply reply = answer(line, session, verb);
  spoil(reply, verb);
  return reply;
}

// A well-formed request: its verb's row, the machine it is for and the
// numbers after that.
struct ClockService::Request {
  const VerbRow* row = nullptr;
  std::int32_t machine = 0;
  std::vector<std::int32_t> arguments;
};

std::variant<ClockService::Request, Reply> ClockService::parse(std::string_view line, std::string_view& verb) {
  // A line of exactly kMaxRequestLine bytes is already too long.
  if (line.size() >= cw::kMaxRequestLine) return Err("toolong");
  if (!cw::IsLineText(line)) return Err("syntax");
  const auto fields = cw::SplitFields(line);
  // At least a verb and a machine number are needed before any table lookup.
  if (!fields || fields->size() < 2) return Err("syntax");
  Request request;
  request.row = FindVerb(fields->front());
  if (request.row == nullptr) return Err("verb");
  // Known from here on, also when the rest of the line is wrong: the faults
  // spoil the reply to a verb whatever it is.
  verb = request.row->name;
  const auto machine = cw::ParseInt((*fields)[1]);
  // Safe because the line is known to have at least two fields.
  const auto argumentFields = std::span<const std::string_view>(*fields).subspan(2);
  if (!machine || argumentFields.size() != request.row->arguments) return Err("syntax");
  request.machine = *machine;
  for (const std::string_view field : argumentFields) {
    const auto value = cw::ParseInt(field);
    if (!value) return Err("syntax");
    request.arguments.push_back(*value);
  }
  return request;
}

Reply ClockService::answer(std::string_view line, Session& session, std::string_view& verb) {
  std::variant<Request, Reply> parsed = parse(line, verb);
  if (Reply* refused = std::get_if<Reply>(&parsed)) return std::move(*refused);
  const Request& request = std::get<Request>(parsed);
  // Machine 0 reaches whichever clock is on the link, for greeting only.
  const Verb kind = request.row->verb;
  // Machine 0 is accepted for HELLO and BYE only; every other verb must name this clock's own
  // machine number.
  const bool anyMachine = (kind == Verb::Hello || kind == Verb::Bye) && request.machine == 0;
  if (request.machine != machine_ && !anyMachine) return Err("machine");
  return carryOut(request, session);
}

Reply ClockService::carryOut(const Request& request, Session& session) {
  const std::vector<std::int32_t>& arguments = request.arguments;
  switch (request.row->verb) {
    case Verb::Hello: return hello(arguments[0], session);
    case Verb::Bye: return bye(session);
    case Verb::ClearAdmins: return erase(state_.administrators);
    case Verb::DelFinger: return deleteFingers(arguments[0]);
    case Verb::LoadLog: return loadLog(session);
    case Verb::Records:
      // The range is checked before the state, so an out-of-range count gets ERR range even before
      // any LOADLOG.
      if (arguments[0] < 1 || arguments[0] > cw::kMaxRecordsPerBatch) return Err("range");
      if (!session.logLoaded) return Err("state");
      return records(arguments[0], session);
    case Verb::Enable: return enable(arguments[0]);
    case Verb::GetTime: return Line("OK " + cw::FormatClockTime(ClockNow(state_)));
    case Verb::SetTime: return setTime(arguments);
    case Verb::Serial: return TextAnswer(state_.serialNumber);
    case Verb::Version: return TextAnswer(state_.versionText);
    case Verb::ClearLog: return erase(state_.records);
    case Verb::ClearMgmt: return erase(state_.managementRecords);
    case Verb::Apply: return YesNo(true);
  }
  // Reached only for a Verb value the switch does not list.
  return Err("verb");
}

Reply ClockService::hello(std::int32_t version, Session& session) {
  // A wrong version leaves the session's log as it was.
  if (version != cw::kProtocolVersion) return Err("version");
  StartAfresh(session);
  return Line("OK " + std::to_string(cw::kProtocolVersion) + " clocksim");
}

Reply ClockService::bye(Session& session) {
  StartAfresh(session);
  Reply reply;
  // Carries no text: the reply only tells the caller to end the session.
  reply.endSession = true;
  return reply;
}

// Answers NO when there was nothing to clear, and reports a change only when something was
// removed.
template <typename List>
Reply ClockService::erase(List& list) {
  if (list.empty()) return No();
  list.clear();
  changed_();
  return Ok();
}

Reply ClockService::deleteFingers(std::int32_t enrollNumber) {
  // Fingerprints are deleted by enroll number; the backup number and the
  // second machine number are taken but do not narrow the deletion.
  const auto removed = std::erase_if(state_.fingerprints,
                                     [&](const Fingerprint& finger) { return finger.enrollNumber == enrollNumber; });
  if (removed == 0) return No();
  changed_();
  return Ok();
}

// The session is reset before any check, so even a refused load forgets the log loaded earlier.
// With five stored records, load-more=2 announces "OK 7", while load-fewer=9 is clamped to "OK 0".
Reply ClockService::loadLog(Session& session) {
  StartAfresh(session);
  if (faults_.noRecords) return No();
  if (faults_.emptyLoad) {
    // The log stays empty, so the following RECORDS answers "OK 0".
    session.logLoaded = true;
    return Line("OK 0");
  }
  if (state_.records.empty()) return No();
  session.logLoaded = true;
  session.log = snapshot();
  const auto held = static_cast<std::int64_t>(session.log.size());
  const std::int64_t announced = std::max<std::int64_t>(0, held + faults_.loadMore - faults_.loadFewer);
  return Line("OK " + std::to_string(announced));
}

Reply ClockService::enable(std::int32_t on) {
  if (on != 0 && on != 1) return Err("range");
  // changed fires only when the setting actually flips; enabling an enabled clock still answers
  // OK.
  if (state_.enabled != (on == 1)) {
    state_.enabled = on == 1;
    changed_();
  }
  return Ok();
}

Reply ClockService::setTime(const std::vector<std::int32_t>& fields) {
  const attendance::ClockTime time{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  // Validation comes before the read-only fault, so a bad time gets ERR range even on a read-only
  // clock.
  if (!cw::IsValidClockTime(time)) return Err("range");
  if (faults_.clockReadonly) return No();
  // Only the offset from local time is kept, so the clock keeps running from the time it was set
  // to.
  state_.clockOffsetSeconds = cw::ToEpochSeconds(time) - LocalNowSeconds();
  changed_();
  return Ok();
}

// Faults are applied in order, each seeing the result of the ones before. With both text faults
// BEL is inserted last at the same position, so it ends up before 0xFF. megaline replaces the
// whole reply, error or not, with bytes and no line feed.
void ClockService::spoil(Reply& reply, std::string_view verb) const {
  const bool ok = reply.text.starts_with("OK");
  if (ok && (verb == "SERIAL" || verb == "VERSION")) {
    // Right after "OK ": a byte that starts no UTF-8 character, or BEL.
    if (faults_.textNotUtf8) reply.text.insert(3, "\xFF");
    if (faults_.textControl) reply.text.insert(3, "\x07");
  }
  if (ok && verb == "GETTIME" && faults_.outsideYears) reply = Line("OK " + std::string(kTimeOutsideYears));
  if (!verb.empty() && verb == faults_.megaline) reply.text.assign(kMegalineBytes, 'M');
  if (!verb.empty() && verb == faults_.drip) reply.dripMilliseconds = kDripMilliseconds;
}

// Works on a copy, so the stored records never change. With records a b c d e, unordered gives b a
// d c e; duplicated then appends a b c d e in stored order; outside-years moves the year of the
// final e.
std::vector<AttendanceRecord> ClockService::snapshot() const {
  std::vector<AttendanceRecord> log = state_.records;
  if (faults_.unordered) {
    // Neighbours swapped: a later punch first, its time going backwards.
    for (std::size_t i = 1; i < log.size(); i += 2) std::swap(log[i - 1], log[i]);
  }
  if (faults_.duplicated) log.insert(log.end(), state_.records.begin(), state_.records.end());
  if (faults_.outsideYears && !log.empty()) log.back().time.year = kYearOutsideYears;
  return log;
}

// Sends at most what is left of the loaded log: with 10 records, 8 already sent and a request for
// 5, count is 2. Under drop-after=6 with 3 delivered on this link and count 5, only 3 records are
// written before the link drops.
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
  // The head announces the whole batch; a dropped link cuts it short, and
  // the batch faults make it lie.
  const std::int64_t announced = std::max<std::int64_t>(0, count + faults_.batchMore - faults_.batchFewer);
  reply.text += "OK " + std::to_string(announced) + '\n';
  for (std::int64_t i = 0; i < sent; ++i) {
    const AttendanceRecord& record = session.log[session.logNext++];
    reply.text += std::to_string(record.enrollNumber);
    reply.text += ' ';
    reply.text += cw::FormatClockTime(record.time);
    reply.text += '\n';
  }
  // recordsDelivered is not reset by StartAfresh, so drop-after counts across loads on one link.
  session.recordsDelivered += sent;
  reply.dropLink = drop;
  // Once the log is exhausted it is released; logLoaded stays true, so a further RECORDS answers
  // "OK 0".
  if (session.logNext == session.log.size()) {
    session.log = {};  // read to the end: let the memory go
    session.logNext = 0;
  }
  return reply;
}

}  // namespace clocksim
