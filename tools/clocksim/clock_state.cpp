// SPDX-License-Identifier: MIT
#include "clock_state.h"

#include "attendance/clock_protocol.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <span>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace clocksim {

namespace cw = attendance::clockwire;

namespace {

// The header must be the first line that is neither blank nor a '#' comment; ParseState refuses a
// file that does not start with it.
constexpr std::string_view kHeader = "clocksim-state 1";

// std::from_chars takes no blanks and no '+', and reports a value out of range as an error, so
// "-3600" gives -3600 while "12x", " 5" and an empty text give nullopt.
std::optional<std::int64_t> ParseInt64(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The text after "key ", or empty for a bare "key".
std::optional<std::string_view> TextValue(std::string_view line, std::string_view key) {
  // The key must be followed by exactly one blank, so "serial-numberX" does not match; any further
  // blanks stay in the value. A bare key reads as an empty text.
  if (line == key) return std::string_view{};
  if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ') {
    return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// Numbers after the key; nullopt unless there are exactly `count` of them.
std::optional<std::vector<std::int32_t>> Numbers(std::span<const std::string_view> fields, std::size_t count) {
  // A wrong count fails before any field is parsed, and one bad field fails the whole list.
  if (fields.size() != count) return std::nullopt;
  std::vector<std::int32_t> values;
  for (const std::string_view field : fields) {
    const auto value = cw::ParseInt(field);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

std::optional<ClockTime> TimeAt(std::span<const std::string_view> fields) { return cw::ParseClockTime(fields); }

}  // namespace

std::string FormatState(const ClockState& state) {
  std::string text;
  text.reserve(64 + state.records.size() * 32);
  // An empty rest writes the bare key, which TextValue reads back as an empty text, so an empty
  // serial number survives a save and a load.
  const auto line = [&](std::string_view key, std::string_view rest) {
    text += key;
    if (!rest.empty()) {
      text += ' ';
      text += rest;
    }
    text += '\n';
  };
  text += kHeader;
  text += '\n';
  line("serial-number", cw::ToLineText(state.serialNumber));
  line("version-text", cw::ToLineText(state.versionText));
  line("clock-offset", std::to_string(state.clockOffsetSeconds));
  line("enabled", state.enabled ? "1" : "0");
  for (const User& user : state.users) {
    // An unnamed user is written as the number alone; ReadItem reads a line with no blank after
    // the number as an empty name.
    line("user", std::to_string(user.enrollNumber) + (user.name.empty() ? "" : " " + cw::ToLineText(user.name)));
  }
  for (const std::int32_t administrator : state.administrators) line("admin", std::to_string(administrator));
  for (const Fingerprint& finger : state.fingerprints) {
    line("finger", std::to_string(finger.enrollNumber) + ' ' + std::to_string(finger.fingerIndex));
  }
  for (const ManagementRecord& record : state.managementRecords) {
    line("management", std::to_string(record.administrator) + ' ' + std::to_string(record.operation) + ' ' +
                           cw::FormatClockTime(record.time));
  }
  // Records go out in vector order, which ParseState keeps by appending, so the order in which the
  // clock took them survives a round trip.
  for (const AttendanceRecord& record : state.records) {
    line("record", std::to_string(record.enrollNumber) + ' ' + cw::FormatClockTime(record.time));
  }
  return text;
}

namespace {

// One item line of the state file into `state`; why it is refused, if it is.
std::optional<std::string_view> ReadItem(std::string_view line, ClockState& state) {
  // Text items are matched before the line is split into fields, because their values may hold
  // blanks.
  if (const auto serial = TextValue(line, "serial-number")) {
    state.serialNumber = *serial;
    return std::nullopt;
  }
  if (const auto version = TextValue(line, "version-text")) {
    state.versionText = *version;
    return std::nullopt;
  }
  // Only the first blank ends the number: "user 1 Ann Lee" gives enroll number 1 and the name "Ann
  // Lee".
  if (const auto user = TextValue(line, "user")) {
    // The name is free text after the number and may hold blanks.
    const std::size_t nameAt = user->find(' ');
    const auto number = cw::ParseInt(user->substr(0, nameAt));
    if (!number) return "bad user";
    state.users.push_back(
        User{*number, nameAt == std::string_view::npos ? std::string() : std::string(user->substr(nameAt + 1))});
    return std::nullopt;
  }
  // A line whose key matches nothing else must split into fields, with the key as the first of
  // them.
  const auto fields = cw::SplitFields(line);
  if (!fields) return "malformed line";
  const std::string_view key = fields->front();
  const auto values = std::span<const std::string_view>(*fields).subspan(1);
  if (key == "clock-offset") {
    const auto offset = values.size() == 1 ? ParseInt64(values[0]) : std::nullopt;
    if (!offset) return "bad clock-offset";
    state.clockOffsetSeconds = *offset;
  } else if (key == "enabled") {
    if (values.size() != 1 || (values[0] != "0" && values[0] != "1")) return "bad enabled";
    state.enabled = values[0] == "1";
  } else if (key == "admin") {
    const auto numbers = Numbers(values, 1);
    if (!numbers) return "bad admin";
    state.administrators.push_back(numbers->at(0));
  } else if (key == "finger") {
    const auto numbers = Numbers(values, 2);
    if (!numbers) return "bad finger";
    state.fingerprints.push_back(Fingerprint{numbers->at(0), numbers->at(1)});
  } else if (key == "management") {
    // Eight values: administrator, operation and the six time fields, as in "management 1 6 2024 3
    // 1 9 0 0".
    const auto numbers = values.size() == 8 ? Numbers(values.first(2), 2) : std::nullopt;
    const auto time = numbers ? TimeAt(values.subspan(2)) : std::nullopt;
    if (!time) return "bad management record";
    state.managementRecords.push_back(ManagementRecord{numbers->at(0), numbers->at(1), *time});
  } else if (key == "record") {
    // Seven values: the enroll number, then year, month, day, hour, minute and second.
    const auto enroll = values.size() == 7 ? cw::ParseInt(values[0]) : std::nullopt;
    const auto time = enroll ? TimeAt(values.subspan(1)) : std::nullopt;
    if (!time) return "bad record";
    state.records.push_back(AttendanceRecord{*enroll, *time});
  } else {
    // A single unknown key fails the whole file rather than being skipped.
    return "unknown item";
  }
  return std::nullopt;
}

}  // namespace

// Items are laid over a default ClockState, so a missing scalar item keeps its default and a
// repeated one takes its last value, while list items append. Every physical line is counted,
// blanks and comments included, so the error names the file's own line.
std::optional<ClockState> ParseState(std::string_view text, std::string* error) {
  ClockState state;
  bool sawHeader = false;
  std::size_t lineNumber = 0;
  const auto fail = [&](std::string_view why) -> std::optional<ClockState> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + std::string(why);
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed is still read, and removing it ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // CRLF files are accepted by dropping the carriage return before any check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!sawHeader) {
      if (line != kHeader) return fail("not a clocksim state file");
      sawHeader = true;
      continue;
    }
    if (const auto why = ReadItem(line, state)) return fail(*why);
  }
  // A file holding only blanks and comments never showed its header.
  if (!sawHeader) return fail("empty file");
  return state;
}

std::optional<ClockState> LoadState(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error != nullptr) *error = "cannot open " + path;
    return std::nullopt;
  }
  std::ostringstream content;
  content << file.rdbuf();
  return ParseState(content.str(), error);
}

bool SaveState(const std::string& path, const ClockState& state, std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  // The temporary file lies beside `path`, so the rename stays within one file system; the process
  // id keeps two simulators from writing the same temporary.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return fail("cannot create " + temporary);
  const std::string text = FormatState(state);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = write(descriptor, rest.data(), rest.size());
    // An interrupted write is retried. A write of zero bytes counts as failure, so the loop cannot
    // spin forever.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(descriptor);
      unlink(temporary.c_str());
      return fail("cannot write " + temporary);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // Syncing before the rename means the new name never points at contents that were not yet
  // written.
  if (fsync(descriptor) != 0 || close(descriptor) != 0) {
    unlink(temporary.c_str());
    return fail("cannot sync " + temporary);
  }
  // On POSIX, rename replaces an existing `path` in one step, which gives the old-or-new
  // guarantee.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return fail("cannot replace " + path);
  }
  return true;
}

std::int64_t LocalNowSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The tm fields count years from 1900 and months from 0, hence the +1900 and +1.
  return cw::ToEpochSeconds(
      ClockTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

ClockTime ClockNow(const ClockState& state) {
  // The clock shows local time plus its offset: at local 09:00:00 with clock-offset 3600, it shows
  // 10:00:00.
  return cw::FromEpochSeconds(LocalNowSeconds() + state.clockOffsetSeconds);
}

}  // namespace clocksim
