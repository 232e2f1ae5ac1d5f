// SPDX-License-Identifier: MIT
// What a simulated time clock holds, and its state file: a UTF-8 text file,
// one item per line, that the simulator loads at start and rewrites (whole,
// atomically) after every change. Tests read the same file back.
//
//   clocksim-state 1
//   serial-number CLOCKSIM-0001
//   version-text Ver 6.60 Apr 2 2024
//   clock-offset -3600            seconds the clock runs ahead of local time
//   enabled 1
//   user 1 张伟                    enroll number, name
//   admin 1                       enroll number of an administrator
//   finger 1 6                    enroll number, finger index (0-9)
//   management 1 6 2024 3 1 9 0 0 administrator, operation code, time
//   record 15 2024 3 7 8 5 9      enroll number, time
//
// Records keep the order in which the clock took them. Lines starting with
// '#' and empty lines are ignored.
#pragma once

#include "attendance/device.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clocksim {

using attendance::ClockTime;

struct AttendanceRecord {
  std::int32_t enrollNumber = 0;
  ClockTime time;

  bool operator==(const AttendanceRecord&) const = default;
};

struct User {
  std::int32_t enrollNumber = 0;
  std::string name;
};

struct Fingerprint {
  std::int32_t enrollNumber = 0;
  std::int32_t fingerIndex = 0;

  bool operator==(const Fingerprint&) const = default;
};

struct ManagementRecord {
  std::int32_t administrator = 0;
  std::int32_t operation = 0;
  ClockTime time;
};

struct ClockState {
  std::string serialNumber = "CLOCKSIM-0001";
  std::string versionText = "Ver 6.60 Apr 2 2024";
  std::int64_t clockOffsetSeconds = 0;
  bool enabled = true;
  std::vector<User> users;
  std::vector<std::int32_t> administrators;
  std::vector<Fingerprint> fingerprints;
  std::vector<ManagementRecord> managementRecords;
  std::vector<AttendanceRecord> records;
};

std::string FormatState(const ClockState& state);
// nullopt, with a reason naming the line, for a file that is not a state.
std::optional<ClockState> ParseState(std::string_view text, std::string* error = nullptr);

std::optional<ClockState> LoadState(const std::string& path, std::string* error = nullptr);
// Writes a temporary file beside `path`, syncs it and renames it over `path`:
// a reader sees the old state or the new one, never half of one.
bool SaveState(const std::string& path, const ClockState& state, std::string* error = nullptr);

// The workstation's local wall-clock time, read as the clock's own calendar
// (see attendance::clockwire::ToEpochSeconds).
std::int64_t LocalNowSeconds();
// What the clock shows now.
ClockTime ClockNow(const ClockState& state);

}  // namespace clocksim
