// SPDX-License-Identifier: MIT
#include "attendance/clock_protocol.h"

#include <array>
#include <limits>

namespace attendance::clockwire {

// Walks the line blank by blank, and each field is a view into `line`, so the line must outlive
// the result. "RECORDS 10" gives two fields. "RECORDS  10" yields an empty second field and so
// nullopt, as do "" and " RECORDS".
std::optional<std::vector<std::string_view>> SplitFields(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = line.find(' ', start);
    const std::string_view field =
        line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (field.empty()) return std::nullopt;
    fields.push_back(field);
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return fields;
}

// At most ten digits are summed in 64 bits, so even "9999999999" cannot overflow before the range
// test. "-2147483648" passes, while "2147483648" and "007" do not.
std::optional<std::int32_t> ParseInt(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // A lone "0" is allowed, but "00" or "012" is not.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  if (digits.size() != text.size() && digits == "0") return std::nullopt;  // "-0"
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  // The sign is applied only after the digits are summed, which lets the int32 minimum through
  // unharmed.
  if (digits.size() != text.size()) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Callers check that month is in 1..12 first, because it indexes the table directly.
int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, so the leap day falls at the end of a year. For 1970-01-01 this
  // gives era 4, year 369 of the era, day 306 of that year and day 135080 of the era, and 4*146097
  // + 135080 - 719468 gives 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool IsValidClockTime(const ClockTime& time) {
  if (time.year < kMinYear || time.year > kMaxYear) return false;
  if (time.month < 1 || time.month > 12) return false;
  // The month has to be checked before the day, since DaysInMonth reads its table by month.
  if (time.day < 1 || time.day > DaysInMonth(time.year, time.month)) return false;
  return time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 59;
}

// All six fields must be strict integers before their combination is judged. So "2024 2 30 0 0 0"
// fails only at IsValidClockTime.
std::optional<ClockTime> ParseClockTime(std::span<const std::string_view> fields) {
  if (fields.size() != 6) return std::nullopt;
  std::array<int, 6> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto value = ParseInt(fields[i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  const ClockTime time{values[0], values[1], values[2], values[3], values[4], values[5]};
  if (!IsValidClockTime(time)) return std::nullopt;
  return time;
}

// to_string writes no leading zeros, so ParseClockTime accepts the output again: {2024,3,5,8,0,9}
// becomes "2024 3 5 8 0 9".
std::string FormatClockTime(const ClockTime& time) {
  std::string text;
  for (const int value : {time.year, time.month, time.day, time.hour, time.minute, time.second}) {
    if (!text.empty()) text += ' ';
    text += std::to_string(value);
  }
  return text;
}

// No range check is done here, so a time outside the clock's years still maps to seconds.
std::int64_t ToEpochSeconds(const ClockTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * 86400 + std::int64_t{time.hour} * 3600 +
         std::int64_t{time.minute} * 60 + time.second;
}

ClockTime FromEpochSeconds(std::int64_t seconds) {
  // Division truncates toward zero, so a negative remainder moves into the previous day. For
  // example, -1 gives day -1 with 86399 seconds, which is 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (inverse of DaysFromCivil).
  const std::int64_t shifted = days + 719468;
  // Floor division into 400-year eras of 146097 days, the same split that DaysFromCivil uses.
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  // The month index counts from March, so indexes 10 and 11 are January and February, which belong
  // to the following year.
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return ClockTime{static_cast<int>(year),        static_cast<int>(month),          static_cast<int>(day),
                   static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when there is
// none (overlong forms, surrogates and values past U+10FFFF are invalid).
std::size_t Utf8SequenceLength(std::string_view text) {
  // `text` must not be empty, because byte(0) is read unchecked. Both callers call only while
  // bytes remain.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t value = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF can only begin overlong or out-of-range forms, so they
  // fall through to the final branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut short by the end of `text` counts as invalid.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  // E2 82 AC decodes to 0x20AC and passes with length 3. E0 80 80 decodes to 0 and is refused as
  // overlong.
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  return length;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

// Stops at the first invalid sequence or one-byte control character. Characters of two or more
// bytes are never treated as controls.
bool IsLineText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    if (length == 1 && IsControl(static_cast<unsigned char>(text.front()))) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string ToLineText(std::string_view text) {
  std::string clean;
  while (!text.empty()) {
    std::size_t length = Utf8SequenceLength(text);
    std::string_view piece;
    if (length == 0) {
      // Each invalid byte becomes its own '?', and scanning resumes at the very next byte.
      length = 1;
      piece = "?";
    } else if (length == 1 && IsControl(static_cast<unsigned char>(text.front()))) {
      piece = " ";
    } else {
      piece = text.substr(0, length);
    }
    // Stops rather than split a character: with 199 bytes kept and a two-byte character next, the
    // result stays at 199 bytes.
    if (clean.size() + piece.size() > kMaxTextBytes) break;
    clean += piece;
    text.remove_prefix(length);
  }
  return clean;
}

// `rest` is a view into `line`. "OK" alone gives an empty rest, and "OK 5" gives "5". "OK " and
// "OKAY" match no word and give nullopt.
std::optional<ReplyHead> ParseReplyHead(std::string_view line) {
  struct Word {
    std::string_view text;
    ReplyStatus status;
  };
  static constexpr std::array<Word, 3> kWords{
      {{"OK", ReplyStatus::Ok}, {"NO", ReplyStatus::No}, {"ERR", ReplyStatus::Err}}};
  for (const Word& word : kWords) {
    if (line == word.text) return ReplyHead{word.status, {}};
    // Requiring more than the word plus one blank means the rest after the blank is never empty.
    if (line.size() > word.text.size() + 1 && line.starts_with(word.text) && line[word.text.size()] == ' ') {
      return ReplyHead{word.status, line.substr(word.text.size() + 1)};
    }
  }
  return std::nullopt;
}

}  // namespace attendance::clockwire
