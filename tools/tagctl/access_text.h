// SPDX-License-Identifier: MIT
// A sector trailer's access conditions in words, for a technician: who may
// read, write, increment and decrement each data block, who may change the
// keys and the access bits, and whether a new trailer would lock the sector.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tagctl {

// Conditions of blocks 0, 1, 2 and the trailer (C1 C2 C3 as bits 2, 1, 0).
using Conditions = std::array<std::uint8_t, 4>;

// "C1C2C3 = 110: read key A or B, write key B, increment key B, decrement key A or B"
std::string data_condition_text(std::uint8_t condition);
// "C1C2C3 = 011: key A written by key B; access bits read by key A or B, written by key B; key B ..."
std::string trailer_condition_text(std::uint8_t condition);

// "0,0,0,1" → {0, 0, 0, 1}; empty unless four numbers 0..7.
std::optional<Conditions> parse_conditions(std::string_view text);

// What a trailer with these conditions would take away for good: each line
// one reason ("the access bits can never be changed again", "block 2 can
// never be read or written"). Empty when nothing is locked.
std::vector<std::string> locking_reasons(const Conditions& conditions);

// Trailer bytes 6..8 for the conditions, and the conditions they hold;
// empty when a condition bit is not stored with its inverse (a trailer the
// card treats as locked for good).
std::array<std::uint8_t, 3> encode_access(const Conditions& conditions);
std::optional<Conditions> decode_access(std::span<const std::uint8_t, 3> bytes);

// Which key a sector's conditions let do what, for a command that must pick
// the key (true for key B when `key_b`).
bool may_read_block(const Conditions& conditions, int block_in_sector, bool key_b);
bool may_write_block(const Conditions& conditions, int block_in_sector, bool key_b);
// Key B can be read back from the trailer (and is data, not a key).
bool key_b_readable(const Conditions& conditions);

// The lines that describe each block's conditions (what `trailer-show` and
// `access-bits` print after the bytes).
std::vector<std::string> describe_conditions(const Conditions& conditions, int first_block);

// The lines `trailer-show` prints for a trailer block as the card lets the
// key read it (key A always reads as zeros; key B and the access bytes only
// where the conditions allow). `first_block` numbers the sector's blocks.
std::vector<std::string> describe_trailer(std::span<const std::uint8_t, 16> trailer, int first_block);

}  // namespace tagctl
