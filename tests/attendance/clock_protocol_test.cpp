// SPDX-License-Identifier: MIT
// The wire rules shared by the clock client and the simulator, the lines of
// the byte stream, and the simulator's state file.
#include "attendance/clock_protocol.h"
#include "attendance/clock_link.h"
#include "clock_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace attendance::clockwire {
namespace {

// One row of the ParseInt table: the text given and the int32 it must yield, or nullopt where it
// must be refused. The rows cover both int32 limits and one past each, signs, leading zeros,
// blanks, trailing letters, hex and a non-ASCII digit. The lowest value is written as -2147483647
// - 1 so that the expression stays an int.
struct IntCase {
  std::string text;
  std::optional<std::int32_t> value;
};

// GoogleTest calls this to name a failing row; the quotes keep empty and blank-padded texts
// visible.
void PrintTo(const IntCase& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class ParseIntTable : public ::testing::TestWithParam<IntCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseIntTable,
    ::testing::Values(IntCase{"0", 0}, IntCase{"7", 7}, IntCase{"-15", -15}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", -2147483647 - 1}, IntCase{"2147483648", std::nullopt},
                      IntCase{"-2147483649", std::nullopt}, IntCase{"99999999999", std::nullopt},
                      IntCase{"", std::nullopt}, IntCase{"-", std::nullopt}, IntCase{"-0", std::nullopt},
                      IntCase{"+1", std::nullopt}, IntCase{"007", std::nullopt}, IntCase{" 1", std::nullopt},
                      IntCase{"1 ", std::nullopt}, IntCase{"1a", std::nullopt}, IntCase{"0x10", std::nullopt},
                      IntCase{"１", std::nullopt}));
// clang-format on

TEST_P(ParseIntTable, AcceptsOnlyPlainDecimals) { EXPECT_EQ(ParseInt(GetParam().text), GetParam().value); }

// The table expects SplitFields to yield views into its argument, split on single blanks, and to
// refuse the whole line when any field would be empty: a leading, trailing or doubled blank, or an
// empty line.
TEST(SplitFields, SplitsOnSingleBlanksAndRefusesEmptyFields) {
  EXPECT_EQ(SplitFields("OK 1 clocksim"), (std::vector<std::string_view>{"OK", "1", "clocksim"}));
  EXPECT_EQ(SplitFields("NO"), (std::vector<std::string_view>{"NO"}));
  for (const std::string_view bad : {"", " ", "OK  1", " OK", "OK "}) {
    EXPECT_FALSE(SplitFields(bad)) << '"' << bad << '"';
  }
}

// A date and time with the answer both IsValidClockTime and ParseClockTime must give; by the rows,
// years run from 2000 to 2099 and February 29 counts only in leap years, 2000 included.
struct TimeCase {
  const char* name;
  ClockTime time;
  bool valid;
};

void PrintTo(const TimeCase& row, std::ostream* out) { *out << row.name; }

class ClockTimeTable : public ::testing::TestWithParam<TimeCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Times, ClockTimeTable,
                         ::testing::Values(TimeCase{"First", {2000, 1, 1, 0, 0, 0}, true},
                                           TimeCase{"Last", {2099, 12, 31, 23, 59, 59}, true},
                                           TimeCase{"LeapDay2024", {2024, 2, 29, 12, 0, 0}, true},
                                           TimeCase{"LeapDay2000", {2000, 2, 29, 12, 0, 0}, true},
                                           TimeCase{"NoLeapDay2023", {2023, 2, 29, 12, 0, 0}, false},
                                           TimeCase{"April31", {2024, 4, 31, 0, 0, 0}, false},
                                           TimeCase{"Year1999", {1999, 12, 31, 23, 59, 59}, false},
                                           TimeCase{"Year2100", {2100, 1, 1, 0, 0, 0}, false},
                                           TimeCase{"Month0", {2024, 0, 1, 0, 0, 0}, false},
                                           TimeCase{"Day0", {2024, 1, 0, 0, 0, 0}, false},
                                           TimeCase{"Minute60", {2024, 1, 1, 0, 60, 0}, false},
                                           TimeCase{"NegativeSecond", {2024, 1, 1, 0, 0, -1}, false}),
                         [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(ClockTimeTable, ValidityAndTextRoundTrip) {
  // Invalid times are formatted too: the text must still split, and ParseClockTime must refuse
  // exactly the times IsValidClockTime refuses.
  const ClockTime& time = GetParam().time;
  EXPECT_EQ(IsValidClockTime(time), GetParam().valid);
  const std::string text = FormatClockTime(time);
  // The fields are views into text, which stays alive until the parse below is done.
  const auto fields = SplitFields(text);
  ASSERT_TRUE(fields);
  const auto parsed = ParseClockTime(*fields);
  EXPECT_EQ(parsed.has_value(), GetParam().valid);
  // Only an accepted time is compared, and it must come back field for field.
  if (parsed) {
    EXPECT_EQ(*parsed, time);
  }
}

// No leading zeros, which matches ParseInt refusing "007", so every formatted field parses back.
TEST(ClockTimeText, HasNoLeadingZeros) { EXPECT_EQ(FormatClockTime({2014, 3, 7, 8, 5, 9}), "2014 3 7 8 5 9"); }

// Seconds since 1970-01-01 UTC: 2000-01-01 is 10957 days, that is 30 years of 365 days plus 7 leap
// days, times 86400, giving 946684800. The last second of 2099 is beyond 32 bits, so the result
// needs a 64-bit type.
TEST(EpochSeconds, KnownAnswers) {
  EXPECT_EQ(ToEpochSeconds({2024, 3, 7, 8, 5, 9}), 1709798709);
  EXPECT_EQ(ToEpochSeconds({2000, 1, 1, 0, 0, 0}), 946684800);
  EXPECT_EQ(ToEpochSeconds({2099, 12, 31, 23, 59, 59}), 4102444799);
  EXPECT_EQ(FromEpochSeconds(1709798709), (ClockTime{2024, 3, 7, 8, 5, 9}));
}

// The step of 25213 seconds does not divide a day, so the time of day drifts across about 125
// thousand samples; ASSERT stops at the first mismatch instead of flooding the output.
TEST(EpochSeconds, RoundTripsOverTheClocksYears) {
  // Every 7 hours and 13 seconds from 2000 to 2099: crosses every month end
  // and leap day at many times of day.
  for (std::int64_t seconds = 946684800; seconds <= 4102444799; seconds += 7 * 3600 + 13) {
    const ClockTime time = FromEpochSeconds(seconds);
    ASSERT_TRUE(IsValidClockTime(time)) << seconds;
    ASSERT_EQ(ToEpochSeconds(time), seconds);
  }
}

// One text with the answer IsLineText must give and what ToLineText must make of it. By the rows,
// each control byte becomes one blank, each byte of a malformed UTF-8 sequence becomes one '?',
// and valid multi-byte characters and the empty text are kept.
struct TextCase {
  const char* name;
  std::string text;
  bool lineText;
  std::string cleaned;
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

class LineTextTable : public ::testing::TestWithParam<TextCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, LineTextTable,
    ::testing::Values(TextCase{"Ascii", "Ver 6.60", true, "Ver 6.60"},
                      TextCase{"Chinese", "考勤机", true, "考勤机"},
                      TextCase{"FourByte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
                      TextCase{"Empty", "", true, ""},
                      TextCase{"LineFeed", "a\nb", false, "a b"},
                      TextCase{"Tab", "a\tb", false, "a b"},
                      TextCase{"Delete", "a\x7F", false, "a "},
                      TextCase{"Nul", std::string("a\0b", 3), false, "a b"},
                      TextCase{"LoneContinuation", "a\x80", false, "a?"},
                      TextCase{"CutSequence", "\xE8\x80", false, "??"},
                      TextCase{"Overlong", "\xC0\xAF", false, "??"},
                      TextCase{"Surrogate", "\xED\xA0\x80", false, "???"},
                      TextCase{"BeyondUnicode", "\xF4\x90\x80\x80", false, "????"},
                      TextCase{"GbkBytes", "\xBF\xBC\xC7\xDA", false, "????"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(LineTextTable, ChecksAndCleans) {
  EXPECT_EQ(IsLineText(GetParam().text), GetParam().lineText);
  EXPECT_EQ(ToLineText(GetParam().text), GetParam().cleaned);
  // Whatever the input, cleaning must yield text that IsLineText accepts.
  EXPECT_TRUE(IsLineText(ToLineText(GetParam().text)));
}

// 100 characters of three bytes each make 300 bytes, which the test requires to be cut to at most
// kMaxTextBytes.
TEST(LineText, CleaningCutsLongTextsAtACharacterBoundary) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "考";  // three bytes each
  const std::string cleaned = ToLineText(text);
  EXPECT_LE(cleaned.size(), kMaxTextBytes);
  // With every character three bytes long, a size that is a multiple of 3 shows that no character
  // was split by the cut.
  EXPECT_EQ(cleaned.size() % 3, 0u);
  EXPECT_TRUE(IsLineText(cleaned));
}

// The stream's bytes as they arrive, in pieces, and the lines taken from
// them with a longest line of four bytes, its LF included.
struct LineCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> lines;  // taken in order; then "<more>" or "<too long>"
};

void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }

class LineBufferTable : public ::testing::TestWithParam<LineCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, LineBufferTable,
    ::testing::Values(
        LineCase{"WholeLines", {"OK\nNO\n"}, {"OK", "NO", "<more>"}},
        LineCase{"LineInPieces", {"O", "K", "\n"}, {"OK", "<more>"}},
        LineCase{"CarriageReturnBeforeLineFeedDropped", {"OK\r\n"}, {"OK", "<more>"}},
        LineCase{"CarriageReturnElsewhereKept", {"\rK\n"}, {"\rK", "<more>"}},
        LineCase{"EmptyLine", {"\n"}, {"", "<more>"}},
        LineCase{"LongestLine", {"ERR\n"}, {"ERR", "<more>"}},
        LineCase{"OneByteTooLong", {"ERRS\n"}, {"<too long>"}},
        LineCase{"LongestLineStillComing", {"ERR"}, {"<more>"}},
        LineCase{"TooLongBeforeItsEnd", {"ER", "RS"}, {"<too long>"}},
        LineCase{"TooLongAfterAGoodLine", {"OK\nERRS"}, {"OK", "<too long>"}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(LineBufferTable, TakesWholeLinesAndNoLongerOnes) {
  // The four bytes include the LF: "ERR\n" fits, while "ERRS\n" is five bytes and is refused.
  // "ERRS" with no LF yet is refused as well, because no ending can bring it back within four.
  constexpr std::size_t kLongest = 4;
  LineBuffer buffer;
  for (const std::string& piece : GetParam().pieces) buffer.append(piece);
  std::vector<std::string> taken;
  std::string line;
  while (true) {
    // Whole lines come out without their LF, and without a CR only when it sits right before that
    // LF.
    const LineBuffer::Take result = buffer.take(line, kLongest);
    if (result == LineBuffer::Take::Line) {
      taken.push_back(line);
      continue;
    }
    // TooLong ends the loop just as NeedMore does, so a row can expect nothing after "<too long>".
    taken.push_back(result == LineBuffer::Take::TooLong ? "<too long>" : "<more>");
    break;
  }
  EXPECT_EQ(taken, GetParam().lines);
}

// By the rows, the status word must be exactly OK, NO or ERR in upper case, either alone or
// followed by one blank and a non-empty rest. "OK " is refused, and so are "OKAY" and "NOPE",
// whose first word only starts with a status.
TEST(ReplyHead, ReadsTheStatusWord) {
  struct Row {
    std::string_view line;
    std::optional<ReplyStatus> status;
    std::string_view rest;
  };
  const Row rows[] = {{"OK", ReplyStatus::Ok, ""},    {"OK 1 clocksim", ReplyStatus::Ok, "1 clocksim"},
                      {"NO", ReplyStatus::No, ""},    {"ERR machine", ReplyStatus::Err, "machine"},
                      {"ok", std::nullopt, ""},       {"OKAY", std::nullopt, ""},
                      {"OK ", std::nullopt, ""},      {"", std::nullopt, ""},
                      {"2024 3 7", std::nullopt, ""}, {"NOPE", std::nullopt, ""}};
  for (const Row& row : rows) {
    const auto head = ParseReplyHead(row.line);
    EXPECT_EQ(head.has_value(), row.status.has_value()) << row.line;
    // The status and rest are checked only where both sides agree that the head parsed, so a
    // mismatch is reported once, by the line above.
    if (head && row.status) {
      EXPECT_EQ(head->status, *row.status) << row.line;
      EXPECT_EQ(head->rest, row.rest) << row.line;
    }
  }
}

}  // namespace
}  // namespace attendance::clockwire

namespace clocksim {
namespace {

// Each item is chosen to catch a lossy format: a doubled blank inside a name, an empty name, an
// offset that needs 64 bits, repeated and unsorted fingerprints, a negative enroll number and two
// records with the same time.
TEST(StateFile, RoundTripsEveryItem) {
  ClockState state;
  state.serialNumber = "考勤机 0042";
  state.versionText = "Ver 6.60";
  state.clockOffsetSeconds = -2'500'000'000;  // beyond 32 bits
  state.enabled = false;
  state.users = {{1, "张伟"}, {2, "Anna  Lee"}, {3, ""}};
  state.administrators = {1, 4};
  state.fingerprints = {{1, 6}, {1, 1}, {3, 0}};
  state.managementRecords = {{1, 6, {2024, 3, 1, 9, 10, 0}}};
  state.records = {{15, {2014, 3, 7, 8, 5, 9}}, {16, {2014, 3, 7, 8, 5, 9}}, {-1, {2099, 12, 31, 23, 59, 59}}};

  std::string error;
  const auto parsed = ParseState(FormatState(state), &error);
  ASSERT_TRUE(parsed) << error;
  // Formatting the parsed state again must give the same text, so any item dropped or changed
  // shows up here.
  EXPECT_EQ(FormatState(*parsed), FormatState(state));
  EXPECT_EQ(parsed->users[1].name, "Anna  Lee");
  EXPECT_EQ(parsed->records, state.records);
  EXPECT_EQ(parsed->clockOffsetSeconds, state.clockOffsetSeconds);
}

// Each text must be refused with a non-empty error: no header, an unknown version, an impossible
// date, too few fields, a non-number, a non-numeric flag or offset, an unknown key, or a user line
// without a numeric id.
TEST(StateFile, RefusesWhatIsNotAState) {
  // clang-format off
  const char* bad[] = {
      "",
      "hello\n",
      "clocksim-state 2\n",
      "clocksim-state 1\nrecord 1 2024 2 30 0 0 0\n",
      "clocksim-state 1\nrecord 1 2024 3 7 8 5\n",
      "clocksim-state 1\nrecord x 2024 3 7 8 5 9\n",
      "clocksim-state 1\nfinger 1\n",
      "clocksim-state 1\nenabled yes\n",
      "clocksim-state 1\nclock-offset 1e9\n",
      "clocksim-state 1\nwhatever 1\n",
      "clocksim-state 1\nuser x 张伟\n",
  };
  // clang-format on
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(ParseState(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(StateFile, SkipsCommentsBlankLinesAndCarriageReturns) {
  // A comment may come before the header, CRLF endings are read as LF, and an empty line is
  // skipped.
  const auto parsed = ParseState("# a clock\r\nclocksim-state 1\r\n\r\nadmin 7\r\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->administrators, std::vector<std::int32_t>{7});
}

}  // namespace
}  // namespace clocksim
