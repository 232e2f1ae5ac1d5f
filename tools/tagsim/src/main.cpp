// tagsim: a serial card reader on a pseudo-terminal, for the desk program,
// tagctl and the tests. Prints "tagsim: serial reader on PATH" when it is
// ready and serves until SIGTERM or SIGINT.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tagsim/peripherals_family.h"
#include "tagsim/processor_family.h"
#include "tagsim/tags_family.h"
#include "tagsim/tagsim.h"
#include "tagsim/value_family.h"
#include "tagsim/vicinity_family.h"

namespace {

constexpr tagsim::Uid kBlankCardUid = {0x01, 0x02, 0x03, 0x04};

void usage(std::FILE* out) {
  std::fputs(
      "usage: tagsim [--demo-card | --no-card] [--link PATH] [--fault NAME[=N]]... [--log]\n"
      "              [--state FILE] [--display 4|8] [--tag KIND]... [--key N]... [--inputs N]\n"
      "              [--processor-cards] [--vicinity-tags N] [--variant vicinity|sam-slots|arm-sam-slots]\n"
      "              [--no-port] [--tear N]\n"
      "  --demo-card        the member card (sector 1 key A 1F8E2D7C6B5A) instead of a blank card\n"
      "  --no-card          no memory card in the field\n"
      "  --processor-cards  a type A and a type B processor card in the field, a card in the\n"
      "                     processor-card interface and a SAM in each of the four slots\n"
      "  --vicinity-tags N  the first N (0..3) demo ISO 15693 tags in the field\n"
      "  --variant NAME     the reader model: vicinity (default), sam-slots or arm-sam-slots\n"
      "  --link PATH        keep a symbolic link at PATH pointing to the terminal\n"
      "  --fault NAME[=N]   no-handshake, bad-check, noise, no-reply, long-reply, hangup,\n"
      "                     wrong-echo, short-reply;\n"
      "                     tag-wrong-echo, tag-long-reply, tag-count-17, tag-count-1\n"
      "                     (N: how many times; for noise the number of junk bytes)\n"
      "  --no-port          a reader without the I/O port: the port query is refused\n"
      "  --tear N           the card loses power right after the Nth value transfer\n"
      "  --log              print every frame on standard error\n"
      "  --state FILE       keep reader memory, clock and memory chips in FILE across restarts\n"
      "  --display 4|8      the four-digit (status text KELV...) or eight-digit LED display (default 8)\n"
      "  --tag KIND         lay a tag on the reader: at88rf020, srix4k or at080\n"
      "  --key N            a key waiting on the keypad (repeatable, in order)\n"
      "  --inputs N         the digital input bits\n",
      out);
}

// A whole number from the command line (decimal, or hexadecimal after 0x).
std::optional<unsigned long> number_of(const char* text, unsigned long largest) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value > largest || text[0] == '-') return std::nullopt;
  return value;
}

bool lay_tag(tagsim::TagsFamily& tags, std::string_view kind) {
  if (kind == "at88rf020") {
    tags.put_at88rf020(tagsim::demo_at88rf020());
  } else if (kind == "srix4k") {
    tags.put_srix4k(tagsim::demo_srix4k());
  } else if (kind == "at080") {
    tags.put_at080(tagsim::demo_at080());
  } else {
    return false;
  }
  return true;
}

void announce(const std::string& path) {
  std::printf("tagsim: serial reader on %s\n", path.c_str());
  std::fflush(stdout);
}

std::optional<tagsim::ReaderVariant> variant_by_name(std::string_view name) {
  if (name == "vicinity") return tagsim::ReaderVariant::Vicinity;
  if (name == "sam-slots") return tagsim::ReaderVariant::SamSlots;
  if (name == "arm-sam-slots") return tagsim::ReaderVariant::ArmSamSlots;
  return std::nullopt;
}

int bad_argument(const char* what, const char* value) {
  std::fprintf(stderr, "tagsim: %s %s\n", what, value);
  usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool demo_card = false;
  bool no_card = false;
  bool log = false;
  bool processor_cards = false;
  std::size_t vicinity_tags = 0;
  tagsim::ReaderVariant variant = tagsim::ReaderVariant::Vicinity;
  bool no_port = false;
  int tear = 0;
  std::string link;
  std::string state_file;
  std::vector<std::string> faults;
  std::vector<std::string> tag_faults;
  std::vector<std::string> tags;
  std::vector<std::uint16_t> keys;
  std::uint8_t inputs = 0;
  bool four_digits = false;
  auto bad_value = [](const char* option, const char* value) {
    std::fprintf(stderr, "tagsim: bad value for %s: %s\n", option, value);
    usage(stderr);
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (has_value && arg == "--state") {
      state_file = argv[++i];
    } else if (has_value && arg == "--display") {
      const std::string_view kind = argv[++i];
      if (kind != "4" && kind != "8") return bad_value(argv[i - 1], argv[i]);
      four_digits = kind == "4";
    } else if (has_value && arg == "--tag") {
      tags.emplace_back(argv[++i]);
    } else if (has_value && (arg == "--key" || arg == "--inputs")) {
      const auto value = number_of(argv[i + 1], arg == "--key" ? 0xFFFF : 0xFF);
      if (!value) return bad_value(argv[i], argv[i + 1]);
      ++i;
      if (arg == "--key") {
        keys.push_back(static_cast<std::uint16_t>(*value));
      } else {
        inputs = static_cast<std::uint8_t>(*value);
      }
    } else if (has_value && arg == "--fault" && std::string_view(argv[i + 1]).starts_with("tag-")) {
      tag_faults.emplace_back(argv[++i]);
    } else if (arg == "--demo-card") {
      demo_card = true;
    } else if (arg == "--no-card") {
      no_card = true;
    } else if (arg == "--log") {
      log = true;
    } else if (arg == "--processor-cards") {
      processor_cards = true;
    } else if (has_value && arg == "--vicinity-tags") {
      const std::string_view count = argv[++i];
      if (count.size() != 1 || count[0] < '0' || count[0] > '3') {
        return bad_argument("--vicinity-tags takes 0..3, not", argv[i]);
      }
      vicinity_tags = static_cast<std::size_t>(count[0] - '0');
    } else if (has_value && arg == "--variant") {
      const auto chosen = variant_by_name(argv[++i]);
      if (!chosen) return bad_argument("unknown reader variant", argv[i]);
      variant = *chosen;
    } else if (arg == "--no-port") {
      no_port = true;
    } else if (has_value && arg == "--tear") {
      const std::string_view count = argv[++i];
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), tear);
      if (error != std::errc() || end != count.data() + count.size() || tear < 1) {
        std::fprintf(stderr, "tagsim: --tear takes a count of 1 or more\n");
        return 2;
      }
    } else if (has_value && (arg == "--link" || arg == "--fault")) {
      (arg == "--link" ? link : faults.emplace_back()) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      return bad_argument("unknown argument", argv[i]);
    }
  }

  // The serving thread inherits the mask, so only sigwait below sees them:
  // SIGTERM and SIGINT stop the reader, SIGUSR1 pulls its cable.
  sigset_t waited_signals;
  sigemptyset(&waited_signals);
  sigaddset(&waited_signals, SIGTERM);
  sigaddset(&waited_signals, SIGINT);
  sigaddset(&waited_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waited_signals, nullptr);

  tagsim::SerialReader::Options options;
  options.link_path = link;
  options.faults = faults;
  if (demo_card) {
    options.cards.push_back(tagsim::demo_card());
  } else if (!no_card) {
    options.cards.emplace_back(kBlankCardUid);
  }
  if (log) {
    options.log = [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    };
  }
  options.on_new_terminal = [](const std::string& path) { announce(path); };
  // Nobody reads the exchanges back here; a demo that runs all day keeps a few.
  options.history = 64;

  try {
    tagsim::SerialReader reader(options);
    tagsim::ReaderModel& model = reader.model();
    if (four_digits) model.set_status_text(tagsim::kKelvStatusText);
    for (const std::string& kind : tags) {
      if (!lay_tag(model.tags(), kind)) throw std::invalid_argument("tagsim: unknown tag kind " + kind);
    }
    for (const std::string& fault : tag_faults) {
      if (!model.tags().set_fault(fault)) throw std::invalid_argument("tagsim: unknown fault " + fault);
    }
    for (std::uint16_t key : keys) model.peripherals().press_key(key);
    model.peripherals().set_inputs(inputs);
    if (!state_file.empty()) model.keep_state_in(state_file);
    // In place before the ready line, which no client starts before.
    model.set_variant(variant);
    if (processor_cards) model.processor().place_demo_cards();
    const auto demo_tags = tagsim::demo_vicinity_tags();
    for (std::size_t i = 0; i < vicinity_tags; ++i) model.vicinity().add_tag(demo_tags[i]);
    if (no_port) model.set_port_query_answers(false);
    if (tear > 0) model.value_family().tear_after_transfers(tear);
    announce(reader.slave_path());
    int signal = 0;
    // The cable pulled while the reader answers its next command: the reply
    // breaks off and a new terminal takes the old one's place (announced).
    while (sigwait(&waited_signals, &signal) == 0 && signal == SIGUSR1) {
      reader.faults().set(tagsim::Fault::Hangup, 1);
      std::printf("tagsim: the cable comes out at the next command\n");
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  return 0;
}
