// What lies on the simulated reader and how it misbehaves, as the simulator
// programs take it from their command line: tagsim on a pseudo-terminal and
// hidrawsim behind a hidraw device share these options, so that one reader
// answers the same over either link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

enum class OptionParse {
  Taken,      // a reader option (and its value): i now points at its last word
  NotReader,  // not one of the reader options
  Bad,        // a reader option with a bad or missing value: `error` says why
};

// Takes the reader option at argv[i] into `setup`.
OptionParse take_reader_option(int argc, char** argv, int& i, ReaderSetup& setup, std::string& error);

// A whole number from the command line (decimal, or hexadecimal after 0x)
// of at most `largest`; nullopt for anything else.
std::optional<unsigned long> command_line_number(const char* text, unsigned long largest);

// The reader options' lines of a usage text.
extern const char* const kReaderOptionsUsage;

}  // namespace tagsim
