// SPDX-License-Identifier: MIT
// The fingerprint time clock, as the attendance dialog sees it: fifteen
// operations, each handing back a boolean. On Windows the clock's COM
// component stands behind this; elsewhere the project's own clock protocol
// (TCP or serial) does. Plain C++ so that the Windows adapter builds without Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace attendance {

// A failure below the fifteen operations (component missing, call failed):
// shown to the operator as a plain message.
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClockTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  bool operator==(const ClockTime&) const = default;
};

// The fifteen operations, in the order TCZKEM declares them. Each clock
// names them in a table of its own (the component's method names, the clock
// protocol's verbs), one row per operation in this order.
enum class ClockOperation : std::size_t {
  WipeAdministrators,
  RemoveFingerEntry,
  LoadAttendanceLog,
  SetDeviceFlag,
  ReadClock,
  ReadSerialText,
  ReadVersionText,
  WipeAttendanceLog,
  OpenSerialLink,
  OpenNetworkLink,
  CloseLink,
  ApplyChanges,
  WriteClock,
  WipeManagementLog,
  NextAttendanceRecord,
};

inline constexpr std::size_t kClockOperationCount = 15;

// True when `table` has one row per operation, in the operations' order,
// each with a name: rows of {ClockOperation operation; name}.
template <typename Table>
constexpr bool OneNamePerOperation(const Table& table) {
  if (table.size() != kClockOperationCount) return false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (static_cast<std::size_t>(table[i].operation) != i || table[i].name == nullptr) return false;
  }
  return true;
}

class TCZKEM {
 public:
  virtual ~TCZKEM() = default;

  virtual bool WipeAdministrators(int machine) = 0;
  virtual bool RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) = 0;
  virtual bool LoadAttendanceLog(int machine) = 0;
  virtual bool SetDeviceFlag(int machine, bool flag) = 0;
  virtual bool ReadClock(int machine, ClockTime& time) = 0;
  virtual bool ReadSerialText(int machine, std::string& text) = 0;   // UTF-8
  virtual bool ReadVersionText(int machine, std::string& text) = 0;  // UTF-8, in/out
  virtual bool WipeAttendanceLog(int machine) = 0;
  virtual bool OpenSerialLink(int comPort, int machine, int baudRate) = 0;
  virtual bool OpenNetworkLink(const std::string& address, int port) = 0;
  virtual void CloseLink() = 0;
  virtual bool ApplyChanges(int machine) = 0;
  virtual bool WriteClock(int machine, const ClockTime& time) = 0;
  virtual bool WipeManagementLog(int machine) = 0;
  // One record: enroll number and its time; the four unnamed integers of the
  // component are dropped.
  virtual bool NextAttendanceRecord(int machine, int& enrollNumber, ClockTime& time) = 0;

  // Not one of the component's operations: true once the link to the clock
  // broke since it was opened (the clock stopped answering, hung up, or
  // answered out of step), so that a false above was no answer of the
  // clock's. Then NextAttendanceRecord's false is no end of the log, and
  // LoadAttendanceLog's is no empty clock. A component that cannot tell
  // says false.
  virtual bool LinkLost() const { return false; }
};

// A new instance of the platform's time clock; throws DeviceError when none
// can be created.
std::unique_ptr<TCZKEM> CreateTimeClock();

}  // namespace attendance
