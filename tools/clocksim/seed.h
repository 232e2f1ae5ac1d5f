// SPDX-License-Identifier: MIT
// Starting contents for a simulated clock. Deterministic: the same options
// give the same clock, on every machine and every day.
#pragma once

#include "clock_state.h"

#include <cstdint>

namespace clocksim {

inline constexpr std::int64_t kMaxSeedRecords = 5'000'000;

// Five employees with Chinese names, an administrator, their fingerprints, a
// few management records, and the weekday punches (two to four a day) of
// the three weeks from Monday 4 March 2024, in the order they were taken.
void SeedDemo(ClockState& state);

// `count` records of fifty employees, one to two minutes apart, from
// 1 January 2024 07:00:00.
void SeedRecords(ClockState& state, std::int64_t count);

// Gives every second record the time of the one before it (and another
// employee, should both be the same): two people punching in the same second.
void PairEqualTimes(ClockState& state);

// The punches a running clock has taken.
struct Punches {
  std::int64_t taken = 0;
  std::int64_t lastSeconds = 0;  // the time of the last one, in the clock's epoch seconds
};

// An employee punches: a record at the clock's time now, or a second after
// the newest record it holds or the last punch it took when that is later,
// so that no two punches are the same, also across an erase. The employees
// take turns (enroll numbers 1 to 5).
void TakePunch(ClockState& state, Punches& punches);

}  // namespace clocksim
