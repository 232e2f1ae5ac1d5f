// SPDX-License-Identifier: MIT
// LastTime while a pass uploads: written at once for the first accepted
// record, then at most once a second, the rest on flush; a refused write
// leaves config.ini as writing after every record would have left it.
#include "attendance/transfer.h"
#include "desk/config.h"
#include "file_size_limit.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using attendance::LastTimeKeeper;

QDateTime At(const char* text) { return *desk::ParseLastTime(QString::fromLatin1(text)); }

class LastTimeTest : public ::testing::Test {
 protected:
  LastTimeTest() : store_(directory_.path()) {}

  QString stored() const { return store_.ReadConfigValue(QStringLiteral("Finger"), QStringLiteral("LastTime")); }
  LastTimeKeeper::Clock clock() {
    return [this] { return now_; };
  }

  QTemporaryDir directory_;
  desk::ConfigStore store_;
  std::chrono::steady_clock::time_point now_{};
};

TEST_F(LastTimeTest, WrittenAtOnceThenOnceASecondAndTheRestOnFlush) {
  struct Step {
    std::chrono::milliseconds at;
    const char* accepted;
    const char* inFile;
  };
  // clang-format off
  const Step steps[] = {
      {0ms, "2024-3-4 8:00:01", "2024-3-4 8:00:01"},     // the first moves LastTime: written at once
      {300ms, "2024-3-4 8:00:02", "2024-3-4 8:00:01"},   // within the second: kept back
      {600ms, "2024-3-4 8:00:03", "2024-3-4 8:00:01"},
      {1000ms, "2024-3-4 8:00:04", "2024-3-4 8:00:04"},  // a second since the last write
      {1500ms, "2024-3-4 7:00:00", "2024-3-4 8:00:04"},  // older: moves nothing
      {1600ms, "2024-3-4 8:00:05", "2024-3-4 8:00:04"},
      {5000ms, "2024-3-4 8:00:05", "2024-3-4 8:00:04"},  // the same time again: nothing new
  };
  // clang-format on
  LastTimeKeeper keeper(store_, std::nullopt, clock());
  for (const Step& step : steps) {
    now_ = std::chrono::steady_clock::time_point(step.at);
    keeper.accepted(At(step.accepted));
    EXPECT_EQ(stored(), QString::fromLatin1(step.inFile)) << "after " << step.accepted;
  }
  keeper.flush();
  EXPECT_EQ(stored(), QStringLiteral("2024-3-4 8:00:05"));
  EXPECT_EQ(keeper.newest(), At("2024-3-4 8:00:05"));
}

TEST_F(LastTimeTest, OlderRecordsLeaveTheStoredTextAsItIs) {
  store_.WriteConfigValue(QStringLiteral("Finger"), QStringLiteral("LastTime"), QStringLiteral("2030-01-01 08:00:00"));
  {
    LastTimeKeeper keeper(store_, At("2030-01-01 08:00:00"), clock());
    keeper.accepted(At("2024-3-4 8:00:01"));
    keeper.flush();
  }
  EXPECT_EQ(stored(), QStringLiteral("2030-01-01 08:00:00"));
}

TEST_F(LastTimeTest, UnflushedTimeIsWrittenWhenTheKeeperGoes) {
  {
    LastTimeKeeper keeper(store_, std::nullopt, clock());
    keeper.accepted(At("2024-3-4 8:00:01"));
    keeper.accepted(At("2024-3-4 8:00:02"));
  }
  EXPECT_EQ(stored(), QStringLiteral("2024-3-4 8:00:02"));
}

TEST_F(LastTimeTest, RefusedWriteLeavesWhatWritingEveryRecordWouldHave) {
  // config.ini may not grow: times of 16 characters fit, 18 do not.
  store_.WriteConfigValue(QStringLiteral("Finger"), QStringLiteral("LastTime"), QStringLiteral("2000-1-1 8:00:00"));
  const auto size = static_cast<rlim_t>(QFileInfo(store_.filePath()).size());
  std::optional<std::string> refusal;
  {
    LastTimeKeeper keeper(store_, At("2000-1-1 8:00:00"), clock());
    const testsupport::FileSizeLimit limit(size);
    ASSERT_TRUE(limit.active());
    try {
      for (const char* time :
           {"2024-3-4 8:01:00", "2024-3-4 8:02:00", "2024-3-4 8:03:00", "2024-3-14 17:31:00", "2024-3-14 17:32:00"}) {
        keeper.accepted(At(time));
      }
      EXPECT_EQ(stored(), QStringLiteral("2024-3-4 8:01:00"));  // the first, at once
      keeper.flush();
    } catch (const desk::ConfigWriteError& error) {
      refusal = error.what();
    }
  }
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->rfind("Unable to write to ", 0), 0u) << *refusal;
  EXPECT_EQ(stored(), QStringLiteral("2024-3-4 8:03:00"));
}

}  // namespace
