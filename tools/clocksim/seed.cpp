// SPDX-License-Identifier: MIT
#include "seed.h"

#include "attendance/clock_protocol.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace clocksim {

namespace cw = attendance::clockwire;

namespace {

// SplitMix64: tiny, and unlike the standard distributions its numbers are the
// same with every standard library.
class Random {
 public:
  // The same seed always yields the same sequence of below() results, whatever the platform or
  // standard library.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // A number from 0 to bound - 1.
  std::int64_t below(std::int64_t bound) {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::int64_t>(z % static_cast<std::uint64_t>(bound));
  }

 private:
  std::uint64_t state_;
};

// Turns calendar fields into the clock's epoch seconds through the protocol's own conversion, so
// seeded times match what the clock stores.
std::int64_t At(int year, int month, int day, int hour, int minute, int second) {
  return cw::ToEpochSeconds(ClockTime{year, month, day, hour, minute, second});
}

// A punch kept as plain seconds, so that all employees' punches can be sorted before they become
// clock times.
struct Punch {
  std::int64_t seconds;
  std::int32_t enrollNumber;
};

}  // namespace

// Replaces every list in the state, so calling it twice gives the same result; enroll number 1 is
// the only administrator.
void SeedDemo(ClockState& state) {
  static constexpr std::array<std::string_view, 5> kNames{"张伟", "王芳", "李娜", "刘洋", "陈静"};
  state.users.clear();
  state.administrators = {1};
  state.fingerprints.clear();
  state.managementRecords.clear();
  state.records.clear();
  Random random(20240304);

  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const auto enrollNumber = static_cast<std::int32_t>(i + 1);
    state.users.push_back(User{enrollNumber, std::string(kNames[i])});
    state.fingerprints.push_back(Fingerprint{enrollNumber, 6});                  // right index finger
    // Enroll numbers 1, 3 and 5 (i = 0, 2, 4) get a second finger, which makes eight fingerprints
    // in all.
    if (i % 2 == 0) state.fingerprints.push_back(Fingerprint{enrollNumber, 1});  // and the left one
    // The administrator enrolled everyone on the Friday before.
    state.managementRecords.push_back(
        ManagementRecord{1, 6, cw::FromEpochSeconds(At(2024, 3, 1, 9, 10, 0) + static_cast<std::int64_t>(i) * 97)});
  }
  // Comes after all five enrolment records, which are 97 s apart: the fifth (i = 4) is 388 s after
  // 9:10:00, at 9:16:28.
  state.managementRecords.push_back(ManagementRecord{1, 4, cw::FromEpochSeconds(At(2024, 3, 1, 9, 30, 12))});

  std::vector<Punch> punches;
  const std::int64_t firstMonday = At(2024, 3, 4, 0, 0, 0);
  for (int week = 0; week < 3; ++week) {
    for (int weekday = 0; weekday < 5; ++weekday) {
      // week * 7 skips the weekends: week 1, weekday 2 is 9 days after the first Monday.
      const std::int64_t midnight = firstMonday + (week * 7 + weekday) * std::int64_t{86400};
      for (std::int32_t enrollNumber = 1; enrollNumber <= 5; ++enrollNumber) {
        // Two punches are always arrival and leaving; three add going to lunch, and four also add
        // coming back. All five draws below are made whatever the count, so one employee's count
        // never shifts the others' times.
        const std::int64_t punchCount = 2 + random.below(3);
        // The windows are arrival 8:15:00 to 8:49:59, lunch out 12:00:00 to 12:09:59, back
        // 12:50:00 to 13:04:59, and leaving 17:30:00 to 18:14:59; they never overlap, so each
        // employee's punches stay in order.
        const std::int64_t arrive = midnight + 8 * 3600 + 15 * 60 + random.below(35 * 60);
        const std::int64_t lunchOut = midnight + 12 * 3600 + random.below(10 * 60);
        const std::int64_t lunchBack = midnight + 12 * 3600 + 50 * 60 + random.below(15 * 60);
        const std::int64_t leave = midnight + 17 * 3600 + 30 * 60 + random.below(45 * 60);
        punches.push_back({arrive, enrollNumber});
        if (punchCount >= 3) punches.push_back({lunchOut, enrollNumber});
        if (punchCount == 4) punches.push_back({lunchBack, enrollNumber});
        punches.push_back({leave, enrollNumber});
      }
    }
  }
  // Merges the employees' punches into the order in which the clock took them; the sort is stable,
  // so two punches in the same second keep their generation order.
  std::stable_sort(punches.begin(), punches.end(),
                   [](const Punch& a, const Punch& b) { return a.seconds < b.seconds; });
  state.records.reserve(punches.size());
  for (const Punch& punch : punches) {
    state.records.push_back(AttendanceRecord{punch.enrollNumber, cw::FromEpochSeconds(punch.seconds)});
  }
}

// Only the records are replaced; users, fingerprints and management records stay as they are.
void SeedRecords(ClockState& state, std::int64_t count) {
  state.records.clear();
  state.records.reserve(static_cast<std::size_t>(count));
  Random random(100000);
  std::int64_t seconds = At(2024, 1, 1, 7, 0, 0);
  for (std::int64_t i = 0; i < count; ++i) {
    // The gap is 60 to 120 seconds, so times strictly rise and the records are already in order;
    // record i lies at most 120·(i+1) seconds after 7:00.
    seconds += 60 + random.below(61);
    // Drawn after the gap, so each record takes exactly two draws.
    const auto enrollNumber = static_cast<std::int32_t>(1 + random.below(50));
    state.records.push_back(AttendanceRecord{enrollNumber, cw::FromEpochSeconds(seconds)});
  }
}

void PairEqualTimes(ClockState& state) {
  auto& records = state.records;
  // Pairs records 0 and 1, 2 and 3, and so on; with an odd count, the last record keeps its own
  // time.
  for (std::size_t i = 1; i < records.size(); i += 2) {
    if (records[i].enrollNumber == records[i - 1].enrollNumber) {
      // Moves the second record of the pair to the next enroll number, wrapping 50 to 1 (7 becomes
      // 8, 50 becomes 1), so the pair is always two employees.
      records[i].enrollNumber = records[i - 1].enrollNumber % 50 + 1;
    }
    records[i].time = records[i - 1].time;
  }
}

void TakePunch(ClockState& state, Punches& punches) {
  // Example: clock now 10:00:00, newest record 10:00:05 and last punch 9:59:00 give a punch at
  // 10:00:06.
  std::int64_t seconds = cw::ToEpochSeconds(ClockNow(state));
  // lastSeconds counts only once a punch has been taken; it keeps punches distinct across an erase
  // that empties the records.
  if (punches.taken > 0) seconds = std::max(seconds, punches.lastSeconds + 1);
  // Scans every record rather than relying on the last one being the newest.
  for (const AttendanceRecord& record : state.records) {
    seconds = std::max(seconds, cw::ToEpochSeconds(record.time) + 1);
  }
  constexpr std::int64_t kEmployees = 5;
  // taken 0 gives 1, 4 gives 5, and 5 gives 1 again.
  const auto enrollNumber = static_cast<std::int32_t>(punches.taken % kEmployees + 1);
  state.records.push_back(AttendanceRecord{enrollNumber, cw::FromEpochSeconds(seconds)});
  ++punches.taken;
  punches.lastSeconds = seconds;
}

}  // namespace clocksim
