// SPDX-License-Identifier: MIT
#include <windows.h>

#include "backends/platform.h"

namespace tagport::platform {

std::uint32_t tick_ms() { return GetTickCount(); }

void sleep_ms(std::uint32_t milliseconds) {
  // Sleep(0) would give up the rest of the time slice; a zero-length pause
  // returns at once, as on POSIX.
  if (milliseconds == 0) return;
  Sleep(milliseconds);
}

}  // namespace tagport::platform
