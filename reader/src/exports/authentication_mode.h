// SPDX-License-Identifier: MIT
// The authentication mode of a type A card's sector login selects which of
// the keys loaded into the reader opens the sector. The reader interprets it;
// the library only keeps it to 0..7 and refuses the rest before anything is
// sent, in rf_authentication, rf_authentication_key and the one-call
// operations that log in for the caller.
#pragma once

#include <cstdint>

namespace tagport {

inline constexpr std::uint8_t kMaxAuthenticationMode = 7;

}  // namespace tagport
