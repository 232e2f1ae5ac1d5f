// SPDX-License-Identifier: MIT
#include "link/state.h"

namespace tagport {

LibraryState& library_state() {
  static LibraryState state;
  return state;
}

std::array<std::uint8_t, 256>& reply_scratch() {
  static std::array<std::uint8_t, 256> scratch{};
  return scratch;
}

HidFinder& hid_finder_override() {
  static HidFinder finder;
  return finder;
}

}  // namespace tagport
