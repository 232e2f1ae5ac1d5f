// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tagport::platform {

// Sets a rate for which termios has no speed constant. False when the port
// refuses it.
bool set_other_baud(int fd, std::uint32_t baud);

}  // namespace tagport::platform
