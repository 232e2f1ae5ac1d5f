// SPDX-License-Identifier: MIT
// The clock protocol's wire rules, shared by the clock client and the clock
// simulator: line limits, field splitting, strict numbers, clock times and
// text checks. Pure functions, no I/O. The protocol itself is described in
// tools/clocksim/PROTOCOL.md.
#pragma once

#include "attendance/device.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace attendance::clockwire {

inline constexpr int kProtocolVersion = 1;

// Longest lines, the line feed included. A request carries at most a verb and
// seven numbers; a reply line may carry a text of the clock.
inline constexpr std::size_t kMaxRequestLine = 256;
inline constexpr std::size_t kMaxReplyLine = 1024;
// Longest text a clock hands out (serial number, version), in bytes.
inline constexpr std::size_t kMaxTextBytes = 200;

// Records per RECORDS request; the clock answers with at most this many.
inline constexpr int kMaxRecordsPerBatch = 1000;

// The years a clock can hold. Outside them a clock time is refused.
inline constexpr int kMinYear = 2000;
inline constexpr int kMaxYear = 2099;

// Splits a line into fields separated by single blanks. An empty line, a
// leading or trailing blank, or two blanks in a row give nullopt: the
// protocol never sends empty fields.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view line);

// A decimal 32-bit integer: optional '-', then digits only, no '+', no
// blanks, no leading zeros beyond a single "0".
std::optional<std::int32_t> ParseInt(std::string_view text);

bool IsValidClockTime(const ClockTime& time);

// Six fields year, month, day, hour, minute, second; nullopt unless each is a
// number and the whole is a valid clock time.
std::optional<ClockTime> ParseClockTime(std::span<const std::string_view> fields);

// "year month day hour minute second", numbers without leading zeros.
std::string FormatClockTime(const ClockTime& time);

// Seconds since 1970-01-01 00:00:00 of the clock's own calendar (no zone, no
// daylight saving), and back. Lets the simulator keep its clock as an offset.
std::int64_t ToEpochSeconds(const ClockTime& time);
ClockTime FromEpochSeconds(std::int64_t seconds);

// True when `text` is valid UTF-8 without control characters (U+0000 to
// U+001F and U+007F), so it fits on one protocol line.
bool IsLineText(std::string_view text);

// Makes any byte string fit for a protocol line: control characters become
// blanks, bytes that are not valid UTF-8 become '?', and the result is cut at
// a character boundary to at most kMaxTextBytes.
std::string ToLineText(std::string_view text);

// How a reply line begins.
enum class ReplyStatus { Ok, No, Err };

struct ReplyHead {
  ReplyStatus status = ReplyStatus::Err;
  // What follows "OK " / "NO " / "ERR ", empty when nothing does.
  std::string_view rest;
};

// nullopt for a line that is not a reply at all.
std::optional<ReplyHead> ParseReplyHead(std::string_view line);

}  // namespace attendance::clockwire
