// SPDX-License-Identifier: MIT
// Hooks for the tests, the reader simulator and the fuzzers. Internal: none
// of this is exported from the shared library.
#pragma once

#include <cstdint>
#include <memory>

#include "transport.h"

namespace tagport::testing {

// Every library-wide value back to its load-time default (the HID finder set
// below included, and the trace settings, read again from the environment at
// the next exchange); closes every open handle, adopted or opened by rf_init,
// and numbers handles from 1 again.
void reset_library_state();

// rf_init asks this instead of enumerating the platform's HID devices (an
// empty function restores the platform search).
void set_hid_finder(HidFinder finder);

// Registers an open transport as a reader handle (> 0) and sets the link kind
// as rf_init would, without the status probe.
std::int32_t adopt_serial(std::unique_ptr<SerialTransport> t);  // link kind := serial
std::int32_t adopt_hid(std::unique_ptr<HidTransport> t);        // link kind := HID, feature length from t

struct StateView {
  std::uint32_t link_kind;
  std::uint8_t sequence;
  std::uint8_t check_mode;
  std::uint8_t last_reply_length;
  std::uint16_t feature_report_length;
  std::uint32_t reply_timeout_ms;
  std::uint32_t poll_interval_ms;
  std::uint32_t reader_mode;
  std::uint8_t host_485;
  std::uint8_t card_identifier;
  std::uint8_t time_slots;
};
StateView state();

}  // namespace tagport::testing
