// SPDX-License-Identifier: MIT
#include "testing.h"

#include <utility>

#include "exports/open.h"
#include "link/handles.h"
#include "link/state.h"
#include "link/trace.h"

namespace tagport::testing {

void reset_library_state() {
  close_all_handles();
  library_state() = LibraryState{};
  reply_scratch().fill(0);
  hid_finder_override() = nullptr;
  trace::reload();
}

void set_hid_finder(HidFinder finder) { hid_finder_override() = std::move(finder); }

std::int32_t adopt_serial(std::unique_ptr<SerialTransport> t) { return adopt_serial_reader(std::move(t)); }

std::int32_t adopt_hid(std::unique_ptr<HidTransport> t) { return adopt_hid_reader(std::move(t)); }

StateView state() {
  const LibraryState& s = library_state();
  return StateView{
      .link_kind = static_cast<std::uint32_t>(s.link_kind),
      .sequence = s.sequence,
      .check_mode = static_cast<std::uint8_t>(s.check_mode),
      .last_reply_length = s.last_reply_length,
      .feature_report_length = s.feature_report_length,
      .reply_timeout_ms = s.reply_timeout_ms,
      .poll_interval_ms = s.poll_interval_ms,
      .reader_mode = s.reader_mode,
      .host_485 = s.host_485,
      .card_identifier = s.card_identifier,
      .time_slots = s.time_slots,
  };
}

}  // namespace tagport::testing
