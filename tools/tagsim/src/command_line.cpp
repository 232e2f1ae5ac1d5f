// SPDX-License-Identifier: MIT
#include "tagsim/command_line.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "command_line.h"
#include "tagsim/peripherals_family.h"
#include "tagsim/processor_family.h"
#include "tagsim/reader_model.h"
#include "tagsim/tags_family.h"
#include "tagsim/tagsim.h"
#include "tagsim/value_family.h"
#include "tagsim/vicinity_family.h"

namespace tagsim {

namespace {

// The UID of the card used when neither --demo-card nor --no-card is given.
constexpr Uid kBlankCardUid = {0x01, 0x02, 0x03, 0x04};

// Lays the demo tag of the named kind on the reader. It returns false for an unknown name, and
// `configure` turns that into an exception.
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

// Serves both the --variant check and its callback, so the same names are accepted by the check
// and mapped to a variant.
std::optional<ReaderVariant> variant_by_name(std::string_view name) {
  if (name == "vicinity") return ReaderVariant::Vicinity;
  if (name == "sam-slots") return ReaderVariant::SamSlots;
  if (name == "arm-sam-slots") return ReaderVariant::ArmSamSlots;
  return std::nullopt;
}

}  // namespace

// One declaration per option, in the order the help lists them: a table
// written as calls, longer than a function should be but read row by row.
void add_reader_options(CLI::App& app, ReaderSetup& setup, const std::string& group) {
  // The option count before this function adds any, so the loop at the end regroups only the
  // options added here.
  const std::size_t first = app.get_options().size();
  app.add_flag("--demo-card", setup.demo_card, "the member card (sector 1 key A 1F8E2D7C6B5A) instead of a blank card");
  app.add_flag("--no-card", setup.no_card, "no memory card in the field");
  app.add_flag("--processor-cards", setup.processor_cards,
               "a type A and a type B processor card in the field, a card in the\n"
               "processor-card interface and a SAM in each of the four slots");
  app.add_option("--vicinity-tags", setup.vicinity_tags, "the first N demo ISO 15693 tags in the field")
      ->type_name("N")
      ->transform(toolcli::number_in(0, 3));
  // The check below refuses unknown names before the callback runs, so the dereference sees only
  // names that `variant_by_name` knows.
  app.add_option_function<std::string>(
         "--variant", [&setup](const std::string& name) { setup.variant = *variant_by_name(name); },
         "the reader model: vicinity (default), sam-slots or arm-sam-slots")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& name) { return variant_by_name(name) ? std::string() : "unknown reader variant " + name; },
          ""));
  // Every --fault given, in order: the link's and the reply's apart from the
  // tags'.
  app.add_option_function<std::vector<std::string>>(
         "--fault",
         [&setup](const std::vector<std::string>& settings) {
           // Settings that start with "tag-" are applied to the tags by `configure`; all others
           // are applied by `switch_faults_on`. Each list keeps the order given.
           for (const std::string& setting : settings) {
             (setting.starts_with("tag-") ? setup.tag_faults : setup.faults).push_back(setting);
           }
         },
         "bad-check, no-reply, long-reply, wrong-echo, short-reply;\n"
         "serial link: no-handshake, noise, hangup; USB: hid-busy, hid-bad-id, hid-overrun;\n"
         "tags: tag-wrong-echo, tag-long-reply, tag-count-17, tag-count-1\n"
         "(N: how many times; for noise the number of junk bytes)")
      ->type_name("NAME[=N]")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--no-port", setup.no_port, "a reader without the I/O port: the port query is refused");
  // Starts at 1 because `configure` reads 0, the default, as no tearing.
  app.add_option("--tear", setup.tear, "the card loses power right after the Nth value transfer (N: 1 or more)")
      ->type_name("N")
      ->transform(toolcli::number_in(1, std::numeric_limits<int>::max()).description(""));
  app.add_option("--state", setup.state_file, "keep reader memory, clock and memory chips in FILE across restarts")
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--display", [&setup](const std::string& digits) { setup.four_digits = digits == "4"; },
         "the four-digit (status text KELV...) or eight-digit LED display (default 8)")
      ->type_name("4|8")
      ->check(CLI::Validator(
          [](std::string& digits) {
            return digits == "4" || digits == "8" ? std::string() : "takes 4 or 8, not " + digits;
          },
          ""));
  // One value each time: the repeatable options stop short of a positional.
  app.add_option("--tag", setup.tags, "lay a tag on the reader: at88rf020, srix4k or at080")
      ->type_name("KIND")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // `configure` presses the keys in the order given, so they wait on the keypad in that order.
  app.add_option("--key", setup.keys, "a key waiting on the keypad (repeatable, in order)")
      ->type_name("N")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->transform(toolcli::number_in(0, 0xFFFF));
  app.add_option("--inputs", setup.inputs, "the digital input bits")
      ->type_name("N")
      ->transform(toolcli::number_in(0, 0xFF));
  // A repeated option takes its last value (the repeatable ones take all),
  // so a script may add to a command line it was given.
  const std::vector<CLI::Option*> options = app.get_options();
  // Options that would refuse a repeat take the last value instead; options already set to take
  // all values keep that policy.
  for (std::size_t i = first; i < options.size(); ++i) {
    options[i]->group(group);
    if (options[i]->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw) {
      options[i]->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
}

std::vector<Card> ReaderSetup::cards() const {
  // --demo-card wins over --no-card when both are given.
  if (demo_card) return {tagsim::demo_card()};
  if (no_card) return {};
  return {Card(kBlankCardUid)};
}

void ReaderSetup::configure(ReaderModel& model) const {
  if (four_digits) model.set_status_text(kKelvStatusText);
  for (const std::string& kind : tags) {
    // Unknown tag kinds and tag faults throw at the first bad entry, after the earlier steps have
    // already changed the model.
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
  // Takes at most the length of the demo list, so N = 3 lays all three demo tags and N = 0 lays
  // none.
  for (std::size_t i = 0; i < vicinity_tags && i < demo_tags.size(); ++i) model.vicinity().add_tag(demo_tags[i]);
  if (no_port) model.set_port_query_answers(false);
  // tear is 0 unless --tear is given, and then tearing stays off.
  if (tear > 0) model.value_family().tear_after_transfers(tear);
}

// Applies to the `Faults` the caller passes, separately from `configure`, and throws at the first
// unknown name, leaving the earlier switches set.
void ReaderSetup::switch_faults_on(Faults& switches) const {
  for (const std::string& fault : faults) {
    if (!switches.set(fault)) throw std::invalid_argument("tagsim: unknown fault " + fault);
  }
}

}  // namespace tagsim
