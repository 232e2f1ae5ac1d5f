/*
 * Windows clock: GetTickCount milliseconds, which wrap at 2^32, and Sleep pauses.
 */
#include <windows.h>

#include "platform.h"

namespace tagport::platform {

std::uint32_t tick_ms() { return GetTickCount(); }

void sleep_ms(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace tagport::platform
