// SPDX-License-Identifier: MIT
// The two key-load tables: one 6-byte row per sector 0..15, sent in front of
// the key in every key-load command (0x4C). Reader mode 1 uses the first
// table, every other mode the second. The reader firmware holds the same
// rows and refuses a key load whose row does not match, which is why the
// reader simulator uses these tables too.
#pragma once

#include <array>
#include <cstdint>

namespace tagport {

using KeyLoadRow = std::array<std::uint8_t, 6>;
using KeyLoadTable = std::array<KeyLoadRow, 16>;

// The table for a reader mode: mode 1 -> first table, otherwise the second.
const KeyLoadTable& key_load_table(std::uint32_t reader_mode);

const KeyLoadTable& key_load_table_mode1();
const KeyLoadTable& key_load_table_mode0();

}  // namespace tagport
