/* SPDX-License-Identifier: MIT */
// What lies on the simulated reader and how it misbehaves, as the simulator
// programs take it from their command line: tagsim on a pseudo-terminal and
// hidrawsim behind a hidraw device share these options, so that one reader
// answers the same over either link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tagsim/card.h"
#include "tagsim/family.h"

namespace tagsim {

class ReaderModel;
class Faults;

struct ReaderSetup {
  bool demo_card = false;
  bool no_card = false;
  bool processor_cards = false;
  std::size_t vicinity_tags = 0;
  ReaderVariant variant = ReaderVariant::Vicinity;
  bool no_port = false;
  int tear = 0;
  bool four_digits = false;
  std::string state_file;
  std::vector<std::string> faults;      // link and reply faults, "NAME[=N]"
  std::vector<std::string> tag_faults;  // "tag-..."
  std::vector<std::string> tags;        // at88rf020, srix4k, at080
  std::vector<std::uint16_t> keys;
  std::uint8_t inputs = 0;

  // The memory cards in the field at the start: the demo card, none, or one
  // blank card.
  std::vector<Card> cards() const;
  // Puts everything but the cards and the link faults in place. Throws
  // std::invalid_argument for an unknown tag kind or tag fault and
  // std::runtime_error for a state file it cannot read.
  void configure(ReaderModel& model) const;
  // Switches the link and reply faults on; throws std::invalid_argument for
  // an unknown one.
  void switch_faults_on(Faults& faults) const;
};

// The reader options on `app`, read into `setup` as the command line is
// parsed: --demo-card, --no-card, --processor-cards, --vicinity-tags N,
// --variant NAME, --fault NAME[=N] (repeatable), --no-port, --tear N,
// --state FILE, --display 4|8, --tag KIND (repeatable), --key N
// (repeatable), --inputs N. Numbers in decimal or 0x hexadecimal, each
// checked against its range as the option is read; a repeated option
// takes its last value, the repeatable ones each value in order. The help
// lists them under `group`.
void add_reader_options(CLI::App& app, ReaderSetup& setup, const std::string& group = "Options");

}  // namespace tagsim
