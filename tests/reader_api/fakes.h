// SPDX-License-Identifier: MIT
// Stand-ins for the transports, for what a real port cannot show here: that
// nothing at all was sent, and a USB HID reader (no kernel here makes one).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "checks.h"
#include "transport.h"

namespace tagport_test {

// Records every byte written; nothing ever answers.
struct SerialRecord {
  std::vector<std::uint8_t> written;
  int purges = 0;
};

class RecordingSerial final : public tagport::SerialTransport {
 public:
  explicit RecordingSerial(std::shared_ptr<SerialRecord> record) : record_(std::move(record)) {}
  tagport::IoStatus write(std::span<const std::uint8_t> bytes, int) override {
    record_->written.insert(record_->written.end(), bytes.begin(), bytes.end());
    return tagport::IoStatus::Ok;
  }
  void clear_errors() override {}

 protected:
  tagport::IoStatus read_available(std::span<std::uint8_t>, int, std::size_t&) override {
    return tagport::IoStatus::Timeout;
  }
  void drop_waiting() override { ++record_->purges; }

 private:
  std::shared_ptr<SerialRecord> record_;
};

// A HID reader that hands out scripted reply reports, one per read; when
// the script runs dry it answers "not ready" (0x60).
struct HidScript {
  std::size_t report_length = 64;
  std::vector<std::vector<std::uint8_t>> sent;
  std::deque<std::vector<std::uint8_t>> replies;
  int reads = 0;
  bool fail_reads = false;
  // A scripted reply comes as only its own bytes, as a device that sends
  // reports shorter than its descriptor's would; otherwise as a whole report.
  bool short_reports = false;
};

class ScriptedHid final : public tagport::HidTransport {
 public:
  explicit ScriptedHid(std::shared_ptr<HidScript> script) : script_(std::move(script)) {}
  std::size_t feature_report_length() const override { return script_->report_length; }
  bool set_feature(std::span<const std::uint8_t> report) override {
    script_->sent.emplace_back(report.begin(), report.end());
    return true;
  }
  std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) override {
    ++script_->reads;
    if (script_->fail_reads) return std::nullopt;
    std::fill(report.begin(), report.end(), std::uint8_t{0});
    report[0] = 0x06;
    if (script_->replies.empty()) {
      report[1] = 0x60;
      return report.size();
    }
    const std::vector<std::uint8_t> reply = std::move(script_->replies.front());
    script_->replies.pop_front();
    const std::size_t filled = std::min(reply.size(), report.size());
    std::copy_n(reply.begin(), filled, report.begin());
    return script_->short_reports ? filled : report.size();
  }

 private:
  std::shared_ptr<HidScript> script_;
};

// A reply report for the script: ID 6, STX, sequence, status, D (as
// declared, which may differ from the data's length), data, check.
inline std::vector<std::uint8_t> reply_report(std::uint8_t status, const std::vector<std::uint8_t>& data,
                                              std::size_t declared_length) {
  std::vector<std::uint8_t> frame(5 + data.size() + 1);
  frame[0] = 0x06;
  frame[1] = 0x02;
  frame[3] = status;
  frame[4] = static_cast<std::uint8_t>(declared_length);
  std::copy(data.begin(), data.end(), frame.begin() + 5);
  frame.back() = tagport::hid_check(std::span(frame).subspan(2, 3 + data.size()));
  return frame;
}

inline std::vector<std::uint8_t> reply_report(std::uint8_t status, const std::vector<std::uint8_t>& data) {
  return reply_report(status, data, data.size());
}

}  // namespace tagport_test
