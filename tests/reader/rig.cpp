// SPDX-License-Identifier: MIT
#include "rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "backends/platform.h"
#include "tagport.h"
#include "testing.h"

namespace reader_test {

// Test rig that starts one simulated reader on the chosen link and opens the library on it,
// leaving the handle, the model, the faults and the recorded exchanges to the tests. On serial it
// points TAGPORT_COM1 at the simulator's pseudo-terminal and hides any USB reader, then either
// opens through rf_init with up to three tries or opens the port directly and adopts it without a
// status probe; on USB it installs the simulator's finder. The constructor ends by forgetting the
// frames exchanged while opening. Reading serial exchanges first waits for the simulator's thread,
// and the destructor resets the library.
std::ostream& operator<<(std::ostream& out, Link link) { return out << link_name(link); }

std::string link_name(Link link) { return link == Link::Serial ? "Serial" : "Hid"; }

// The first four bytes of the demo UID, taken in host byte order.
std::uint32_t demo_serial() {
  std::uint32_t serial = 0;
  std::memcpy(&serial, tagsim::kDemoUid.data(), sizeof serial);
  return serial;
}

Rig::Rig(Link link, RigOptions options) : link_(link) {
  tagport::testing::reset_library_state();
  if (link == Link::Serial) {
    tagsim::SerialReader::Options serial_options;
    serial_options.cards = options.cards;
    serial_ = std::make_unique<tagsim::SerialReader>(serial_options);
    ::setenv("TAGPORT_COM1", serial_->slave_path().c_str(), 1);
    // No USB reader may win over the simulator.
    tagport::testing::set_hid_finder([] { return std::unique_ptr<tagport::HidTransport>(); });
    if (options.probe) {
      // The probe's handshake allows the reader 20 ms to answer STX; on a
      // loaded machine (sanitizers, two test jobs, a fuzzer beside them) the
      // simulator's thread can miss that three times in a row. A real fault
      // fails every attempt.
      for (int attempt = 0; attempt < 3 && handle_ <= 0; ++attempt) handle_ = rf_init(0, 115200);
      EXPECT_GT(handle_, 0) << "rf_init on " << serial_->slave_path();
      EXPECT_TRUE(serial_->wait_for_exchanges(1));
    } else {
      std::unique_ptr<tagport::SerialTransport> port;
      EXPECT_EQ(tagport::platform::open_serial(0, 115200, port), 0);
      handle_ = tagport::testing::adopt_serial(std::move(port));
    }
  } else {
    hid_ = std::make_unique<tagsim::HidReader>(tagsim::HidReader::Options{options.report_length, options.busy_polls});
    for (const tagsim::Card& card : options.cards) hid_->model().add_card(card);
    tagport::testing::set_hid_finder(hid_->finder());
    handle_ = rf_init(0, 115200);
    EXPECT_GT(handle_, 0);
  }
  forget();
}

Rig::~Rig() {
  tagport::testing::reset_library_state();
  ::unsetenv("TAGPORT_COM1");
}

tagsim::ReaderModel& Rig::model() { return serial_ ? serial_->model() : hid_->model(); }

tagsim::Faults& Rig::faults() { return serial_ ? serial_->faults() : hid_->faults(); }

std::vector<tagsim::Exchange> Rig::exchanges() {
  if (hid_) return hid_->exchanges();
  // On serial, waits until the simulator has finished the exchanges already counted before copying
  // the list, and fails the test if it stays busy.
  const std::size_t seen = serial_->exchanges().size();
  EXPECT_TRUE(serial_->wait_for_exchanges(seen)) << "the reader is still busy with an exchange";
  return serial_->exchanges();
}

tagsim::Exchange Rig::last() {
  const auto all = exchanges();
  if (all.empty()) {
    ADD_FAILURE() << "the reader received no frame";
    return {};
  }
  return all.back();
}

void Rig::forget() {
  if (serial_) {
    serial_->wait_for_exchanges(serial_->exchanges().size());
    serial_->clear_exchanges();
  } else {
    hid_->clear_exchanges();
  }
}

void Rig::expect_last(std::uint8_t command, const Bytes& payload) {
  const tagsim::Exchange frame = last();
  EXPECT_TRUE(frame.frame_ok);
  EXPECT_EQ(frame.command, command);
  EXPECT_EQ(tagsim::hex(frame.payload), tagsim::hex(payload));
}

// Checks that the library's sequence counter has not moved, then sends a status query. The caller
// must have called forget before the action, because that query has to be the only frame the
// reader saw and must carry the unchanged sequence number.
void Rig::expect_nothing_sent(std::uint8_t sequence_before) {
  EXPECT_EQ(tagport::testing::state().sequence, sequence_before);
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(handle_, status), 0);
  const auto all = exchanges();
  ASSERT_EQ(all.size(), 1u) << "the reader saw other frames, or none";
  EXPECT_EQ(all[0].command, 0x4F);
  EXPECT_EQ(all[0].sequence, sequence_before);
}

}  // namespace reader_test
