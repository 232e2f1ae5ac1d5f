// Stand-ins for the transports, for what a real port cannot show here: that
// nothing at all was sent, and a USB HID reader (no kernel here makes one).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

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
};

class ScriptedHid final : public tagport::HidTransport {
 public:
  explicit ScriptedHid(std::shared_ptr<HidScript> script) : script_(std::move(script)) {}
  std::size_t feature_report_length() const override { return script_->report_length; }
  bool set_feature(std::span<const std::uint8_t> report) override {
    script_->sent.emplace_back(report.begin(), report.end());
    return true;
  }
  bool get_feature(std::span<std::uint8_t> report) override {
    ++script_->reads;
    if (script_->fail_reads) return false;
    std::fill(report.begin(), report.end(), std::uint8_t{0});
    report[0] = 0x06;
    if (script_->replies.empty()) {
      report[1] = 0x60;
      return true;
    }
    const std::vector<std::uint8_t> reply = std::move(script_->replies.front());
    script_->replies.pop_front();
    std::copy_n(reply.begin(), std::min(reply.size(), report.size()), report.begin());
    return true;
  }

 private:
  std::shared_ptr<HidScript> script_;
};

}  // namespace tagport_test
