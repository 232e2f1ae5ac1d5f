// SPDX-License-Identifier: MIT
// The reader's side of the USB HID link: one feature report (ID 6) carries a
// command frame 02 seq cmd L payload check 10 03; reading the feature report
// answers 0x60 in byte 1 until the reply is ready, then the reply frame
// 02 seq status D data check.
#include <algorithm>

#include "checks.h"
#include "tagsim/tagsim.h"

namespace tagsim {

namespace {

// Put in byte 0 when HidBadId fires, so the host gets a report whose ID isn't kHidReportId.
constexpr std::uint8_t kWrongReportId = 0x05;
using tagport::kDle;
using tagport::kEtx;
using tagport::kHidNotReady;
using tagport::kHidReportId;
using tagport::kStx;
// XORed into the reply's check when BadCheck fires; being nonzero, it always makes the check
// wrong.
constexpr std::uint8_t kCheckCorruption = 0x5A;

}  // namespace

// State shared by the HidReader, every handle and every finder: the reader model, its faults, the
// exchange log and the one reply waiting to be read. mutex guards alive, exchanges, pending and
// polls.
struct HidReader::Device {
  explicit Device(Options opts) : options(opts) {}

  // A reply built by set_feature and handed out by get_feature; busy_polls counts the not-ready
  // answers still owed before it.
  struct Pending {
    std::uint8_t sequence;
    std::uint8_t status;
    std::vector<std::uint8_t> data;
    int busy_polls;
  };

  const Options options;
  ReaderModel model;
  Faults faults;

  mutable std::mutex mutex;
  // Cleared by ~HidReader, so handles that outlive the reader fail every call.
  bool alive = true;
  std::vector<Exchange> exchanges;
  // At most one reply waits; each accepted command replaces it, read or not.
  std::optional<Pending> pending;
  // Counts every get_feature call that got past the alive and length checks, not-ready answers
  // included.
  int polls = 0;

  bool set_feature(std::span<const std::uint8_t> report);
  bool get_feature(std::span<std::uint8_t> report);
};

namespace {

// The client's transport. Its shared_ptr keeps the Device valid after the HidReader is gone, and
// alive then decides whether calls succeed.
class HidHandle final : public tagport::HidTransport {
 public:
  explicit HidHandle(std::shared_ptr<HidReader::Device> device) : device_(std::move(device)) {}
  std::size_t feature_report_length() const override;
  bool set_feature(std::span<const std::uint8_t> report) override { return device_->set_feature(report); }
  std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) override {
    if (!device_->get_feature(report)) return std::nullopt;
    // A successful read fills the whole buffer, so its size is the length read.
    return report.size();
  }

 private:
  std::shared_ptr<HidReader::Device> device_;
};

std::size_t HidHandle::feature_report_length() const { return device_->options.report_length; }

}  // namespace

// Expects [6, 02, seq, cmd, L, L payload bytes, check, 10, 03], with the check over seq, cmd, L
// and payload. For example, L=2 needs 10 bytes, with the check at 7, DLE at 8 and ETX at 9. While
// alive, each call appends an exchange, rejected or not.
bool HidReader::Device::set_feature(std::span<const std::uint8_t> report) {
  std::lock_guard lock(mutex);
  if (!alive) return false;
  Exchange exchange;
  exchange.wire.assign(report.begin(), report.end());
  // The operating system refuses reports of another length or ID.
  if (report.size() != options.report_length || report.empty() || report[0] != kHidReportId) {
    exchange.complete = true;
    exchanges.push_back(std::move(exchange));
    return false;
  }
  // A report that is accepted but badly framed still gets a reply, with kFrameError status,
  // instead of a refusal.
  bool frame_ok = report.size() >= 8 && report[1] == kStx;
  if (frame_ok) {
    const std::size_t length = report[4];
    frame_ok = 8 + length <= report.size();
    if (frame_ok) {
      // body holds seq, cmd, L and payload, i.e. bytes 2 to 5+L.
      exchange.body.assign(report.begin() + 2, report.begin() + 6 + static_cast<std::ptrdiff_t>(length));
      frame_ok = report[6 + length] == kDle && report[7 + length] == kEtx &&
                 tagport::hid_check(report.subspan(2, 3 + length)) == report[5 + length];
    }
  }
  exchange.frame_ok = frame_ok;
  // Sequence and command are recorded even from a bad frame, and the reply echoes that sequence.
  if (report.size() > 3) {
    exchange.sequence = report[2];
    exchange.command = report[3];
  }
  Response response{status::kFrameError, {}, std::nullopt};
  if (frame_ok) {
    exchange.payload.assign(report.begin() + 5, report.begin() + 5 + report[4]);
    response = model.execute(exchange.command, exchange.payload);
    // The new check mode applies only from the next command on.
    if (response.next_check_mode) model.set_check_mode(*response.next_check_mode);
  }
  exchange.reply_status = response.status;
  exchange.reply_data = response.data;
  // Cleared before the NoReply test, so a dropped reply also discards any earlier unread one.
  pending.reset();
  if (faults.take(Fault::NoReply)) {
    exchange.complete = true;
  } else {
    // reply_data keeps the model's answer as it was; the faults reshape only the bytes that go
    // out.
    faults.reshape_reply(response.data);
    pending = Pending{exchange.sequence, response.status, std::move(response.data), options.busy_polls};
  }
  exchanges.push_back(std::move(exchange));
  return true;
}

// Byte 1 answers kHidNotReady until the reply has served its busy polls; then the reply frame
// starts at byte 1. A dead reader or a wrong buffer length returns false and isn't counted as a
// poll.
bool HidReader::Device::get_feature(std::span<std::uint8_t> report) {
  std::lock_guard lock(mutex);
  if (!alive || report.size() != options.report_length || report.size() < 2) return false;
  ++polls;
  std::fill(report.begin(), report.end(), 0);
  // A poll is charged to the latest exchange only while a reply waits.
  if (pending && !exchanges.empty()) ++exchanges.back().polls;
  // Bad-ID and busy answers leave pending and busy_polls alone, so they lengthen the wait.
  if (faults.take(Fault::HidBadId)) {
    report[0] = kWrongReportId;
    report[1] = kHidNotReady;
    return true;
  }
  report[0] = kHidReportId;
  if (!pending || faults.take(Fault::HidBusy)) {
    report[1] = kHidNotReady;
    return true;
  }
  if (pending->busy_polls > 0) {
    --pending->busy_polls;
    report[1] = kHidNotReady;
    return true;
  }
  // The frame from byte 1: 02 seq status D data check.
  const std::size_t room = report.size() - 1;
  std::vector<std::uint8_t>& data = pending->data;
  std::size_t length = data.size();
  // Byte 0 holds the report ID, so room is one byte less than the report. Without the overrun
  // fault, data too long to fit beside 02, seq, status, D and check is cut: with room 63, 70 data
  // bytes send 58. The overrun fault instead claims up to 255 bytes and lets the copy below cut
  // off the tail, check included.
  if (faults.take(Fault::HidOverrun)) {
    // The length byte claims more than the report holds.
    length = std::min<std::size_t>(255, room);
  } else if (5 + length > room) {
    // A room below 5 sends no data at all.
    length = room >= 5 ? room - 5 : 0;
  }
  // Grows data, with 0xEE padding, only when the overrun claims more bytes than the reply holds.
  data.resize(std::max(data.size(), length), 0xEE);
  std::vector<std::uint8_t> frame(4 + length);
  frame[0] = kStx;
  frame[1] = pending->sequence;
  frame[2] = pending->status;
  frame[3] = static_cast<std::uint8_t>(length);
  std::copy_n(data.begin(), length, frame.begin() + 4);
  // The check covers seq, status, D and data, but not STX.
  std::uint8_t check = tagport::hid_check(std::span(frame).subspan(1));
  if (faults.take(Fault::BadCheck)) check ^= kCheckCorruption;
  frame.push_back(check);
  std::copy_n(frame.begin(), std::min(frame.size(), room), report.begin() + 1);
  // Each reply goes out once; later polls answer not-ready.
  pending.reset();
  if (!exchanges.empty()) exchanges.back().complete = true;
  return true;
}

HidReader::HidReader() : HidReader(Options{}) {}

HidReader::HidReader(Options options) : device_(std::make_shared<Device>(options)) {}

// Handles and finders keep the Device alive; marking it dead makes their calls fail or return
// nullptr.
HidReader::~HidReader() {
  std::lock_guard lock(device_->mutex);
  device_->alive = false;
}

std::unique_ptr<tagport::HidTransport> HidReader::open() { return std::make_unique<HidHandle>(device_); }

// Each call of the returned finder makes a new handle while the reader lives, and returns nullptr
// after it is destroyed.
tagport::HidFinder HidReader::finder() {
  return [device = device_]() -> std::unique_ptr<tagport::HidTransport> {
    {
      std::lock_guard lock(device->mutex);
      if (!device->alive) return nullptr;
    }
    return std::make_unique<HidHandle>(device);
  };
}

// Returned without taking the device mutex.
ReaderModel& HidReader::model() { return device_->model; }
Faults& HidReader::faults() { return device_->faults; }

// A copy, so the caller can inspect it while the client keeps talking.
std::vector<Exchange> HidReader::exchanges() const {
  std::lock_guard lock(device_->mutex);
  return device_->exchanges;
}

void HidReader::clear_exchanges() {
  std::lock_guard lock(device_->mutex);
  device_->exchanges.clear();
}

int HidReader::polls() const {
  std::lock_guard lock(device_->mutex);
  return device_->polls;
}

}  // namespace tagsim
