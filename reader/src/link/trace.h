// SPDX-License-Identifier: MIT
// The frame trace, switched on from outside the program. TAGPORT_TRACE=1
// writes it to standard error, TAGPORT_TRACE=<path> appends it to that file;
// unset, empty or 0 it is off. TAGPORT_TRACE_LEVEL=2 adds the link's own
// traffic (serial handshakes, retries, USB reports) to the frames.
//
// The environment is read once, at the first exchange; after that a trace
// that is off costs one load of a flag per frame. Each line goes out in one
// write, so lines of two threads never mix; a file is opened for each line
// and closed again, so that a log rotated by renaming goes on in the new file.
//
// One line per frame each way, and one for the link's traffic:
//   tagport 81234.567 #1 > rf_read [46] 04
//   tagport 81234.580 #1 < rf_read [46] status 0 in 12.913 ms: 00 11 22 ...
//   tagport 81234.561 #1 . serial handshake 1 of 3: 02 answered 10
// a monotonic time in milliseconds, the handle, the direction, the command's
// name and code, the payload; the reply line ends the exchange with its
// status and how long it took. Keys and passwords travel in frames: a trace
// holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace tagport::trace {

enum class Level : int { Off = 0, Frames = 1, Link = 2 };

namespace detail {
// The level once the environment has been read; -1 before.
extern std::atomic<int> cached_level;
Level read_settings();
}  // namespace detail

inline Level level() {
  const int cached = detail::cached_level.load(std::memory_order_acquire);
  return cached >= 0 ? static_cast<Level>(cached) : detail::read_settings();
}
inline bool frames() { return level() >= Level::Frames; }
inline bool link() { return level() >= Level::Link; }

// The command frame about to go out; starts the exchange's clock.
void command(std::int32_t handle, std::uint8_t code, std::string_view name, std::span<const std::uint8_t> payload);
// The end of the exchange: its status, and the reply's data when a reply
// frame came (also when the library then refused it).
void reply(std::int32_t handle, std::uint8_t code, std::string_view name, std::int16_t status,
           std::span<const std::uint8_t> data, bool reply_came);
// A piece of a link step's words: text or a number.
struct Words {
  Words(const char* words) : text(words) {}             // NOLINT: a plain text is a piece
  Words(int value) : number(value), is_number(true) {}  // NOLINT: so is a number
  std::string_view text;
  long long number = 0;
  bool is_number = false;
};

// A step of the link itself (level 2): what happened, and the bytes it moved.
void link_step(std::int32_t handle, std::initializer_list<Words> what, std::span<const std::uint8_t> bytes = {});

// Forgets the settings read, so that the next exchange reads the
// environment again (tests; not while exchanges run).
void reload();

}  // namespace tagport::trace
