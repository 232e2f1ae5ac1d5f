// SPDX-License-Identifier: MIT
// The time clock over the project's clock protocol (tools/clocksim/PROTOCOL.md),
// on a TCP connection or a serial line. One request, one reply; every reply
// must come within the reply time-out.
//
// Serial ports are numbered as the Windows component numbers them: COM1 is
// port 1. Port n opens the device named by the environment variable
// MEMBERDESK_CLOCK_COM<n> when it is set, else /dev/ttyS<n-1>.
//
// A link that times out, closes, answers something that is not a reply, or
// sends more than the reply, is closed at once: that operation and every
// later one return false until the next OpenNetworkLink or OpenSerialLink,
// and LinkLost() says so. A late reply can then never be taken for the
// answer to a later request (a late "OK" to an erase must not confirm the
// next one). So is a link whose clock hands out its attendance log other
// than it announced it (more or fewer records, a batch longer than its
// head): what was read of that log is not all the clock holds.
#pragma once

#include "attendance/clock_link.h"
#include "attendance/device.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace attendance {

class ClockClient final : public TCZKEM {
 public:
  static constexpr std::chrono::milliseconds kDefaultReplyTimeout{3000};
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{3000};
  // Records asked for per request while NextAttendanceRecord hands them out.
  static constexpr int kRecordBatch = 500;

  ClockClient() = default;
  ~ClockClient() override;

  // How long one reply line (and a connect) may take.
  void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }
  void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
  bool isLinkOpen() const { return link_ != nullptr; }

  // Takes a link that is already open (a stand-in for the clock's link, as
  // tests and the fuzzer have one) and greets the clock on it as
  // OpenSerialLink does.
  bool OpenChannel(std::unique_ptr<ClockChannel> channel, int machine);

  bool WipeAdministrators(int machine) override;
  bool RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) override;
  bool LoadAttendanceLog(int machine) override;
  bool SetDeviceFlag(int machine, bool flag) override;
  bool ReadClock(int machine, ClockTime& time) override;
  bool ReadSerialText(int machine, std::string& text) override;
  bool ReadVersionText(int machine, std::string& text) override;
  bool WipeAttendanceLog(int machine) override;
  bool OpenSerialLink(int comPort, int machine, int baudRate) override;
  bool OpenNetworkLink(const std::string& address, int port) override;
  void CloseLink() override;
  bool ApplyChanges(int machine) override;
  bool WriteClock(int machine, const ClockTime& time) override;
  bool WipeManagementLog(int machine) override;
  bool NextAttendanceRecord(int machine, int& enrollNumber, ClockTime& time) override;
  bool LinkLost() const override { return linkLost_; }

 private:
  struct Record {
    std::int32_t enrollNumber;
    ClockTime time;
  };

  // Sends one request line and reads the head line of the reply. nullopt,
  // with the link dropped, on any failure of the link or a line that is not
  // a reply.
  std::optional<std::string> exchange(const std::string& request);
  // Ends an exchange whose reply has been read in full: bytes beyond it
  // mean the clock is out of step, and the link is dropped. Gives `result`,
  // or false after a drop.
  bool settle(bool result);
  // A request whose reply is a bare OK (true) or NO (false).
  bool yesNo(const std::string& request);
  bool hello(int machine);
  // The next batch of the loaded log into batch_; false when there is none
  // (the log ended, the clock refused, or the link was dropped).
  bool fetchRecords(int machine);
  bool readTextReply(const std::string& request, std::string& text);
  // Closes a link that failed; LinkLost() is true until the next open.
  void dropLink();
  ClockChannel::Clock::time_point replyDeadline() const;

  std::unique_ptr<ClockChannel> link_;
  bool linkLost_ = false;
  std::chrono::milliseconds replyTimeout_ = kDefaultReplyTimeout;
  std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;

  // The attendance log as loaded by LoadAttendanceLog, one batch at a time.
  bool logLoaded_ = false;
  bool logEnded_ = false;
  int loadedMachine_ = 0;       // the machine number the log was loaded with
  std::int64_t announced_ = 0;  // records the clock said its log holds
  std::int64_t delivered_ = 0;  // records of that log received so far
  std::vector<Record> batch_;
  std::size_t batchNext_ = 0;
};

}  // namespace attendance
