// SPDX-License-Identifier: MIT
#include "attendance/clock_client.h"

#include "attendance/clock_protocol.h"

#include <array>
#include <cstddef>
#include <span>

namespace attendance {

namespace cw = clockwire;

namespace {

struct RequestVerb {
  ClockOperation operation;
  const char* name;
};

// The request each operation sends: opening a link greets the clock, closing
// it says goodbye, and the records come in batches.
constexpr std::array<RequestVerb, kClockOperationCount> kRequestVerbs{{
    {ClockOperation::WipeAdministrators, "CLEARADMINS"},
    {ClockOperation::RemoveFingerEntry, "DELFINGER"},
    {ClockOperation::LoadAttendanceLog, "LOADLOG"},
    {ClockOperation::SetDeviceFlag, "ENABLE"},
    {ClockOperation::ReadClock, "GETTIME"},
    {ClockOperation::ReadSerialText, "SERIAL"},
    {ClockOperation::ReadVersionText, "VERSION"},
    {ClockOperation::WipeAttendanceLog, "CLEARLOG"},
    {ClockOperation::OpenSerialLink, "HELLO"},
    {ClockOperation::OpenNetworkLink, "HELLO"},
    {ClockOperation::CloseLink, "BYE"},
    {ClockOperation::ApplyChanges, "APPLY"},
    {ClockOperation::WriteClock, "SETTIME"},
    {ClockOperation::WipeManagementLog, "CLEARMGMT"},
    {ClockOperation::NextAttendanceRecord, "RECORDS"},
}};

static_assert(OneNamePerOperation(kRequestVerbs), "one request verb per operation, in the operations' order");

// The request line of `operation` with its numbers, without the line feed.
std::string Request(ClockOperation operation, std::initializer_list<int> numbers) {
  std::string line(kRequestVerbs[static_cast<std::size_t>(operation)].name);
  for (const int number : numbers) {
    line += ' ';
    line += std::to_string(number);
  }
  return line;
}

// How long a goodbye may take before the link is closed anyway.
constexpr std::chrono::milliseconds kGoodbyeTimeout{200};

}  // namespace

ClockClient::~ClockClient() { CloseLink(); }

ClockChannel::Clock::time_point ClockClient::replyDeadline() const {
  return ClockChannel::Clock::now() + replyTimeout_;
}

void ClockClient::dropLink() {
  if (link_) linkLost_ = true;
  link_.reset();
  logLoaded_ = false;
  logEnded_ = false;
  // Records already received stay deliverable: they were complete lines.
}

std::optional<std::string> ClockClient::exchange(const std::string& request) {
  if (!link_) return std::nullopt;
  if (link_->HasUnreadInput()) {
    dropLink();  // something came in since the last reply
    return std::nullopt;
  }
  if (!link_->WriteAll(request + '\n', replyDeadline())) {
    dropLink();
    return std::nullopt;
  }
  std::string reply;
  if (link_->ReadLine(reply, cw::kMaxReplyLine, replyDeadline()) != ClockChannel::ReadResult::Line ||
      !cw::ParseReplyHead(reply)) {
    dropLink();
    return std::nullopt;
  }
  return reply;
}

bool ClockClient::settle(bool result) {
  if (!link_) return false;
  if (link_->HasUnreadInput()) {
    dropLink();
    return false;
  }
  return result;
}

bool ClockClient::yesNo(const std::string& request) {
  const auto reply = exchange(request);
  if (!reply) return false;
  const auto head = cw::ParseReplyHead(*reply);
  if (head->status == cw::ReplyStatus::Ok && !head->rest.empty()) {
    dropLink();  // a bare OK was due; the two sides no longer agree
    return false;
  }
  return settle(head->status == cw::ReplyStatus::Ok);
}

bool ClockClient::hello(int machine) {
  // A new session: whatever an earlier one left unread is of no interest.
  if (link_) link_->DiscardInput();
  const auto reply = exchange(Request(ClockOperation::OpenSerialLink, {machine, cw::kProtocolVersion}));
  if (reply) {
    const auto head = cw::ParseReplyHead(*reply);
    const auto fields = cw::SplitFields(head->rest);
    if (head->status == cw::ReplyStatus::Ok && fields && cw::ParseInt(fields->front()) == cw::kProtocolVersion) {
      return settle(true);
    }
  }
  dropLink();
  return false;
}

bool ClockClient::OpenNetworkLink(const std::string& address, int port) {
  CloseLink();
  batch_.clear();
  batchNext_ = 0;
  link_ = ClockLink::ConnectTcp(address, port, connectTimeout_);
  // Machine 0: whichever clock answers at that address.
  return link_ && hello(0);
}

bool ClockClient::OpenSerialLink(int comPort, int machine, int baudRate) {
  return OpenChannel(ClockLink::OpenSerial(SerialDevicePath(comPort), baudRate), machine);
}

bool ClockClient::OpenChannel(std::unique_ptr<ClockChannel> channel, int machine) {
  CloseLink();
  batch_.clear();
  batchNext_ = 0;
  link_ = std::move(channel);
  if (!link_) return false;
  // A lone line feed ends whatever half line an earlier session left in the
  // clock; the clock ignores empty lines.
  if (!link_->WriteAll("\n", replyDeadline())) {
    dropLink();
    return false;
  }
  return hello(machine);
}

void ClockClient::CloseLink() {
  if (link_)
    link_->WriteAll(Request(ClockOperation::CloseLink, {0}) + '\n', ClockChannel::Clock::now() + kGoodbyeTimeout);
  link_.reset();
  linkLost_ = false;
  logLoaded_ = false;
  logEnded_ = false;
}

bool ClockClient::WipeAdministrators(int machine) {
  return yesNo(Request(ClockOperation::WipeAdministrators, {machine}));
}

bool ClockClient::RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) {
  return yesNo(Request(ClockOperation::RemoveFingerEntry, {machine, fingerNumber, backupNumber, machine2}));
}

bool ClockClient::SetDeviceFlag(int machine, bool flag) {
  return yesNo(Request(ClockOperation::SetDeviceFlag, {machine, flag ? 1 : 0}));
}

bool ClockClient::WipeAttendanceLog(int machine) {
  logLoaded_ = false;
  batch_.clear();
  batchNext_ = 0;
  return yesNo(Request(ClockOperation::WipeAttendanceLog, {machine}));
}

bool ClockClient::ApplyChanges(int machine) { return yesNo(Request(ClockOperation::ApplyChanges, {machine})); }

bool ClockClient::WipeManagementLog(int machine) {
  return yesNo(Request(ClockOperation::WipeManagementLog, {machine}));
}

bool ClockClient::ReadClock(int machine, ClockTime& time) {
  const auto reply = exchange(Request(ClockOperation::ReadClock, {machine}));
  if (!reply) return false;
  const auto head = cw::ParseReplyHead(*reply);
  if (head->status != cw::ReplyStatus::Ok) return settle(false);
  const auto fields = cw::SplitFields(head->rest);
  const auto read = fields ? cw::ParseClockTime(*fields) : std::nullopt;
  if (!read) {
    dropLink();
    return false;
  }
  if (!settle(true)) return false;
  time = *read;
  return true;
}

bool ClockClient::WriteClock(int machine, const ClockTime& time) {
  if (!cw::IsValidClockTime(time)) return false;
  return yesNo(Request(ClockOperation::WriteClock,
                       {machine, time.year, time.month, time.day, time.hour, time.minute, time.second}));
}

bool ClockClient::readTextReply(const std::string& request, std::string& text) {
  const auto reply = exchange(request);
  if (!reply) return false;
  const auto head = cw::ParseReplyHead(*reply);
  if (head->status != cw::ReplyStatus::Ok) return settle(false);
  if (head->rest.size() > cw::kMaxTextBytes || !cw::IsLineText(head->rest)) {
    dropLink();
    return false;
  }
  if (!settle(true)) return false;
  text.assign(head->rest);
  return true;
}

bool ClockClient::ReadSerialText(int machine, std::string& text) {
  return readTextReply(Request(ClockOperation::ReadSerialText, {machine}), text);
}

bool ClockClient::ReadVersionText(int machine, std::string& text) {
  // In/out: the caller's text stays as it was unless the clock answers.
  return readTextReply(Request(ClockOperation::ReadVersionText, {machine}), text);
}

bool ClockClient::LoadAttendanceLog(int machine) {
  logLoaded_ = false;
  logEnded_ = false;
  batch_.clear();
  batchNext_ = 0;
  announced_ = 0;
  delivered_ = 0;
  const auto reply = exchange(Request(ClockOperation::LoadAttendanceLog, {machine}));
  if (!reply) return false;
  const auto head = cw::ParseReplyHead(*reply);
  if (head->status != cw::ReplyStatus::Ok) return settle(false);
  const auto count = cw::ParseInt(head->rest);
  if (!count || *count < 0) {
    dropLink();
    return false;
  }
  if (!settle(true)) return false;
  logLoaded_ = true;
  loadedMachine_ = machine;
  announced_ = *count;
  return true;
}

bool ClockClient::fetchRecords(int machine) {
  batch_.clear();
  batchNext_ = 0;
  const auto reply = exchange(Request(ClockOperation::NextAttendanceRecord, {machine, kRecordBatch}));
  if (!reply) return false;
  const auto head = cw::ParseReplyHead(*reply);
  const std::int64_t left = announced_ - delivered_;
  if (head->status != cw::ReplyStatus::Ok) {
    // The clock that announced the log refuses to hand out the rest of it:
    // out of step. (Asked with another machine number, a refusal is just
    // an answer.)
    if (machine == loadedMachine_ && left > 0) {
      dropLink();
      return false;
    }
    return settle(false);
  }
  const auto count = cw::ParseInt(head->rest);
  // A batch longer than asked for, or than what is left of the log the
  // clock announced, or a log that ends before its announced count: the
  // clock does not hand out the log it said it holds.
  if (!count || *count < 0 || *count > kRecordBatch || *count > left || (*count == 0 && left > 0)) {
    dropLink();
    return false;
  }
  if (*count == 0) logEnded_ = true;
  batch_.reserve(static_cast<std::size_t>(*count));
  std::string line;
  for (int i = 0; i < *count; ++i) {
    // Each record line has its own time-out: a long batch on a slow serial
    // line is fine as long as it keeps coming.
    if (link_->ReadLine(line, cw::kMaxReplyLine, replyDeadline()) != ClockChannel::ReadResult::Line) {
      dropLink();
      break;
    }
    const auto fields = cw::SplitFields(line);
    const auto enrollNumber = fields && fields->size() == 7 ? cw::ParseInt(fields->front()) : std::nullopt;
    const auto time =
        enrollNumber ? cw::ParseClockTime(std::span<const std::string_view>(*fields).subspan(1)) : std::nullopt;
    if (!time) {
      dropLink();
      break;
    }
    batch_.push_back(Record{*enrollNumber, *time});
  }
  delivered_ += static_cast<std::int64_t>(batch_.size());
  // Records fully received are handed out even when the link then fails
  // (LinkLost() tells the caller that the log did not end there).
  if (link_) settle(true);
  return !batch_.empty();
}

bool ClockClient::NextAttendanceRecord(int machine, int& enrollNumber, ClockTime& time) {
  // A refused batch (NO, ERR) is false now but leaves the log where it was.
  if (batchNext_ >= batch_.size() && (!logLoaded_ || logEnded_ || !fetchRecords(machine))) return false;
  const Record& record = batch_[batchNext_++];
  enrollNumber = record.enrollNumber;
  time = record.time;
  return true;
}

}  // namespace attendance
