// tagsim: a serial card reader on a pseudo-terminal, for the desk program,
// tagctl and the tests. Prints "tagsim: serial reader on PATH" when it is
// ready and serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tagsim/processor_family.h"
#include "tagsim/tagsim.h"
#include "tagsim/vicinity_family.h"

namespace {

constexpr tagsim::Uid kBlankCardUid = {0x01, 0x02, 0x03, 0x04};

void usage(std::FILE* out) {
  std::fputs(
      "usage: tagsim [--demo-card | --no-card] [--processor-cards] [--vicinity-tags N]\n"
      "              [--variant vicinity|sam-slots|arm-sam-slots] [--link PATH] [--fault NAME[=N]]... [--log]\n"
      "  --demo-card        the member card (sector 1 key A 1F8E2D7C6B5A) instead of a blank card\n"
      "  --no-card          no memory card in the field\n"
      "  --processor-cards  a type A and a type B processor card in the field, a card in the\n"
      "                     processor-card interface and a SAM in each of the four slots\n"
      "  --vicinity-tags N  the first N (0..3) demo ISO 15693 tags in the field\n"
      "  --variant NAME     the reader model: vicinity (default), sam-slots or arm-sam-slots\n"
      "  --link PATH        keep a symbolic link at PATH pointing to the terminal\n"
      "  --fault NAME[=N]   no-handshake, bad-check, noise, no-reply, long-reply, hangup,\n"
      "                     wrong-echo, short-reply\n"
      "                     (N: how many times; for noise the number of junk bytes)\n"
      "  --log              print every frame on standard error\n",
      out);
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
  std::string link;
  std::vector<std::string> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--demo-card") {
      demo_card = true;
    } else if (arg == "--no-card") {
      no_card = true;
    } else if (arg == "--log") {
      log = true;
    } else if (arg == "--processor-cards") {
      processor_cards = true;
    } else if (arg == "--vicinity-tags" && i + 1 < argc) {
      const std::string_view count = argv[++i];
      if (count.size() != 1 || count[0] < '0' || count[0] > '3') return bad_argument("--vicinity-tags takes 0..3, not", argv[i]);
      vicinity_tags = static_cast<std::size_t>(count[0] - '0');
    } else if (arg == "--variant" && i + 1 < argc) {
      const auto chosen = variant_by_name(argv[++i]);
      if (!chosen) return bad_argument("unknown reader variant", argv[i]);
      variant = *chosen;
    } else if ((arg == "--link" || arg == "--fault") && i + 1 < argc) {
      (arg == "--link" ? link : faults.emplace_back()) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      return bad_argument("unknown argument", argv[i]);
    }
  }

  // The serving thread inherits the mask, so only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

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

  try {
    tagsim::SerialReader reader(options);
    // In place before the ready line, which no client starts before.
    reader.model().set_variant(variant);
    if (processor_cards) reader.model().processor().place_demo_cards();
    const auto tags = tagsim::demo_vicinity_tags();
    for (std::size_t i = 0; i < vicinity_tags; ++i) reader.model().vicinity().add_tag(tags[i]);
    announce(reader.slave_path());
    int signal = 0;
    sigwait(&stop_signals, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  return 0;
}
