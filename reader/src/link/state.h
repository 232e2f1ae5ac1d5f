// SPDX-License-Identifier: MIT
// The library-wide state. One set per process, shared by every handle: the
// reader protocol has no notion of a session, and the link kind chosen by
// the latest rf_init decides the framing for all handles.
#pragma once

#include <array>
#include <cstdint>

#include "checks.h"
#include "transport.h"

namespace tagport {

enum class LinkKind : std::uint32_t { Serial = 0, Hid = 1 };

inline constexpr std::uint32_t kDefaultReplyTimeoutMs = 5000;
inline constexpr std::uint32_t kDefaultPollIntervalMs = 10;

struct LibraryState {
  LinkKind link_kind = LinkKind::Serial;
  std::uint8_t sequence = 0;
  CheckMode check_mode = CheckMode::Xor;
  std::uint8_t last_reply_length = 0;
  std::uint16_t feature_report_length = 0;
  std::uint32_t reply_timeout_ms = kDefaultReplyTimeoutMs;
  std::uint32_t poll_interval_ms = kDefaultPollIntervalMs;
  std::uint32_t reader_mode = 0;
  std::uint8_t host_485 = 0;
  // Processor cards: the card identifier rf_desfile_ats sent last, which
  // rf_desfile_pps expects back in the card's answer.
  std::uint8_t card_identifier = 0;
  // Vicinity cards, older command set: the number of time slots chosen by
  // the last rf_icode_anticoll (0 stands for 256, which a byte cannot hold).
  std::uint8_t time_slots = 1;
};

LibraryState& library_state();

// Where replies go that no caller asked for. Large enough for any reply (the
// data length is one byte).
std::array<std::uint8_t, 256>& reply_scratch();

// Replaces the platform's USB reader search when set (tests, simulator).
HidFinder& hid_finder_override();

}  // namespace tagport
