#include "tagsim/command_line.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "tagsim/peripherals_family.h"
#include "tagsim/processor_family.h"
#include "tagsim/reader_model.h"
#include "tagsim/tags_family.h"
#include "tagsim/tagsim.h"
#include "tagsim/value_family.h"
#include "tagsim/vicinity_family.h"

namespace tagsim {

namespace {

constexpr Uid kBlankCardUid = {0x01, 0x02, 0x03, 0x04};

bool lay_tag(TagsFamily& tags, std::string_view kind) {
  if (kind == "at88rf020") {
    tags.put_at88rf020(demo_at88rf020());
  } else if (kind == "srix4k") {
    tags.put_srix4k(demo_srix4k());
  } else if (kind == "at080") {
    tags.put_at080(demo_at080());
  } else {
    return false;
  }
  return true;
}

std::optional<ReaderVariant> variant_by_name(std::string_view name) {
  if (name == "vicinity") return ReaderVariant::Vicinity;
  if (name == "sam-slots") return ReaderVariant::SamSlots;
  if (name == "arm-sam-slots") return ReaderVariant::ArmSamSlots;
  return std::nullopt;
}

}  // namespace

std::optional<unsigned long> command_line_number(const char* text, unsigned long largest) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value > largest || text[0] == '-') return std::nullopt;
  return value;
}

const char* const kReaderOptionsUsage =
    "  --demo-card        the member card (sector 1 key A 1F8E2D7C6B5A) instead of a blank card\n"
    "  --no-card          no memory card in the field\n"
    "  --processor-cards  a type A and a type B processor card in the field, a card in the\n"
    "                     processor-card interface and a SAM in each of the four slots\n"
    "  --vicinity-tags N  the first N (0..3) demo ISO 15693 tags in the field\n"
    "  --variant NAME     the reader model: vicinity (default), sam-slots or arm-sam-slots\n"
    "  --fault NAME[=N]   bad-check, no-reply, long-reply, wrong-echo, short-reply;\n"
    "                     serial link: no-handshake, noise, hangup; USB: hid-busy, hid-bad-id, hid-overrun;\n"
    "                     tags: tag-wrong-echo, tag-long-reply, tag-count-17, tag-count-1\n"
    "                     (N: how many times; for noise the number of junk bytes)\n"
    "  --no-port          a reader without the I/O port: the port query is refused\n"
    "  --tear N           the card loses power right after the Nth value transfer\n"
    "  --state FILE       keep reader memory, clock and memory chips in FILE across restarts\n"
    "  --display 4|8      the four-digit (status text KELV...) or eight-digit LED display (default 8)\n"
    "  --tag KIND         lay a tag on the reader: at88rf020, srix4k or at080\n"
    "  --key N            a key waiting on the keypad (repeatable, in order)\n"
    "  --inputs N         the digital input bits\n";

OptionParse take_reader_option(int argc, char** argv, int& i, ReaderSetup& setup, std::string& error) {
  const std::string_view arg = argv[i];
  struct Flag {
    std::string_view name;
    bool ReaderSetup::*field;
  };
  constexpr Flag kFlags[] = {{"--demo-card", &ReaderSetup::demo_card},
                             {"--no-card", &ReaderSetup::no_card},
                             {"--processor-cards", &ReaderSetup::processor_cards},
                             {"--no-port", &ReaderSetup::no_port}};
  for (const Flag& flag : kFlags) {
    if (arg == flag.name) {
      setup.*flag.field = true;
      return OptionParse::Taken;
    }
  }

  constexpr std::string_view kWithValue[] = {"--state", "--display",       "--tag",     "--key", "--inputs",
                                             "--fault", "--vicinity-tags", "--variant", "--tear"};
  bool takes_value = false;
  for (const std::string_view option : kWithValue) takes_value = takes_value || arg == option;
  if (!takes_value) return OptionParse::NotReader;
  if (i + 1 >= argc) {
    error = std::string(arg) + " needs a value";
    return OptionParse::Bad;
  }
  const char* value = argv[++i];
  const std::string_view text = value;
  auto bad = [&](const std::string& why) {
    error = why;
    return OptionParse::Bad;
  };

  if (arg == "--state") {
    setup.state_file = value;
  } else if (arg == "--display") {
    if (text != "4" && text != "8") return bad("bad value for --display: " + std::string(text));
    setup.four_digits = text == "4";
  } else if (arg == "--tag") {
    setup.tags.emplace_back(value);
  } else if (arg == "--key" || arg == "--inputs") {
    const auto number = command_line_number(value, arg == "--key" ? 0xFFFF : 0xFF);
    if (!number) return bad("bad value for " + std::string(arg) + ": " + std::string(text));
    if (arg == "--key") {
      setup.keys.push_back(static_cast<std::uint16_t>(*number));
    } else {
      setup.inputs = static_cast<std::uint8_t>(*number);
    }
  } else if (arg == "--fault") {
    (text.starts_with("tag-") ? setup.tag_faults : setup.faults).emplace_back(value);
  } else if (arg == "--vicinity-tags") {
    if (text.size() != 1 || text[0] < '0' || text[0] > '3') {
      return bad("--vicinity-tags takes 0..3, not " + std::string(text));
    }
    setup.vicinity_tags = static_cast<std::size_t>(text[0] - '0');
  } else if (arg == "--variant") {
    const auto chosen = variant_by_name(text);
    if (!chosen) return bad("unknown reader variant " + std::string(text));
    setup.variant = *chosen;
  } else {  // --tear
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), setup.tear);
    if (failure != std::errc() || end != text.data() + text.size() || setup.tear < 1) {
      return bad("--tear takes a count of 1 or more");
    }
  }
  return OptionParse::Taken;
}

std::vector<Card> ReaderSetup::cards() const {
  if (demo_card) return {tagsim::demo_card()};
  if (no_card) return {};
  return {Card(kBlankCardUid)};
}

void ReaderSetup::configure(ReaderModel& model) const {
  if (four_digits) model.set_status_text(kKelvStatusText);
  for (const std::string& kind : tags) {
    if (!lay_tag(model.tags(), kind)) throw std::invalid_argument("tagsim: unknown tag kind " + kind);
  }
  for (const std::string& fault : tag_faults) {
    if (!model.tags().set_fault(fault)) throw std::invalid_argument("tagsim: unknown fault " + fault);
  }
  for (const std::uint16_t key : keys) model.peripherals().press_key(key);
  model.peripherals().set_inputs(inputs);
  if (!state_file.empty()) model.keep_state_in(state_file);
  model.set_variant(variant);
  if (processor_cards) model.processor().place_demo_cards();
  const auto demo_tags = demo_vicinity_tags();
  for (std::size_t i = 0; i < vicinity_tags && i < demo_tags.size(); ++i) model.vicinity().add_tag(demo_tags[i]);
  if (no_port) model.set_port_query_answers(false);
  if (tear > 0) model.value_family().tear_after_transfers(tear);
}

void ReaderSetup::switch_faults_on(Faults& switches) const {
  for (const std::string& fault : faults) {
    if (!switches.set(fault)) throw std::invalid_argument("tagsim: unknown fault " + fault);
  }
}

}  // namespace tagsim
