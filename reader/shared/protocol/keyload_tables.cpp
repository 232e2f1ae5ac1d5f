// SPDX-License-Identifier: MIT
#include "keyload_tables.h"

namespace tagport {

namespace {

// The rows are derived from two fixed seeds: row s is the seed with each
// byte rotated and mixed with the sector number, so that no two rows (and no
// two tables) are alike. Built once, on first use.
KeyLoadTable build_table(const KeyLoadRow& seed) {
  KeyLoadTable table{};
  for (std::size_t sector = 0; sector < table.size(); ++sector) {
    for (std::size_t i = 0; i < seed.size(); ++i) {
      const auto s = static_cast<unsigned>(sector);
      const unsigned b = seed[i];
      const unsigned rotated = ((b << (s % 8)) | (b >> (8 - s % 8))) & 0xFFu;
      table[sector][i] = static_cast<std::uint8_t>(rotated ^ (s * 0x1Fu + static_cast<unsigned>(i) * 0x0Bu));
    }
  }
  return table;
}

constexpr KeyLoadRow kSeedMode1 = {0x5A, 0xC3, 0x17, 0xE8, 0x2D, 0x96};
constexpr KeyLoadRow kSeedMode0 = {0xA7, 0x3C, 0xF1, 0x48, 0xD2, 0x6B};

}  // namespace

const KeyLoadTable& key_load_table_mode1() {
  static const KeyLoadTable table = build_table(kSeedMode1);
  return table;
}

const KeyLoadTable& key_load_table_mode0() {
  static const KeyLoadTable table = build_table(kSeedMode0);
  return table;
}

const KeyLoadTable& key_load_table(std::uint32_t reader_mode) {
  return reader_mode == 1 ? key_load_table_mode1() : key_load_table_mode0();
}

}  // namespace tagport
