// SPDX-License-Identifier: MIT
// A reader for the library to talk to: the simulator on a real
// pseudo-terminal (serial) or in-process (USB HID), opened with rf_init.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tagsim/tagsim.h"

namespace reader_test {

enum class Link { Serial, Hid };

std::ostream& operator<<(std::ostream& out, Link link);
std::string link_name(Link link);

using Bytes = std::vector<std::uint8_t>;

struct RigOptions {
  std::vector<tagsim::Card> cards = {tagsim::demo_card()};
  // Serial: open with rf_init (its status probe is one exchange, forgotten
  // afterwards). False: open the port without the probe, so that the
  // sequence counter is still 0.
  bool probe = true;
  std::size_t report_length = 65;
  int busy_polls = 0;
};

class Rig {
 public:
  explicit Rig(Link link, RigOptions options = {});
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Link link() const { return link_; }
  std::int32_t handle() const { return handle_; }
  tagsim::ReaderModel& model();
  tagsim::Faults& faults();
  tagsim::SerialReader& serial() { return *serial_; }
  tagsim::HidReader& hid() { return *hid_; }

  // Every exchange so far, each finished on the reader's side.
  std::vector<tagsim::Exchange> exchanges();
  tagsim::Exchange last();
  void forget();
  // The last frame the reader received: well formed, with this command code
  // and payload.
  void expect_last(std::uint8_t command, const Bytes& payload);

  // For calls that must send nothing: the sequence counter still stands at
  // `sequence_before`, and an rf_get_status sent now is the only frame the
  // reader has seen since the last forget(), carrying that sequence byte.
  void expect_nothing_sent(std::uint8_t sequence_before);

 private:
  Link link_;
  std::unique_ptr<tagsim::SerialReader> serial_;
  std::unique_ptr<tagsim::HidReader> hid_;
  std::int32_t handle_ = 0;
};

// The demo card's UID as rf_anticoll delivers it into a 32-bit variable.
std::uint32_t demo_serial();

}  // namespace reader_test
