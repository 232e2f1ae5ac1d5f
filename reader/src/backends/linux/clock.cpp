// SPDX-License-Identifier: MIT
#include <cerrno>
#include <ctime>

#include "backends/platform.h"

namespace tagport::platform {

std::uint32_t tick_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void sleep_ms(std::uint32_t milliseconds) {
  // A poll interval of 0 asks for no pause at all; nanosleep would still
  // cost a system call and a trip through the scheduler.
  if (milliseconds == 0) return;
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace tagport::platform
