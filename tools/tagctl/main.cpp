// tagctl: a technician's tool for the card reader, built on libtagport like
// any other program that uses the reader.
#include <array>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_text.h"
#include "tagport.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoReader = 2;
constexpr int kExitCommandFailed = 3;

// The front desk's member card: sector 1 holds the card number (block 4)
// and the password (block 5) under this key.
constexpr const char* kMemberKey = "1f8e2d7c6b5a";
constexpr std::uint8_t kMemberSector = 1;
constexpr std::uint8_t kCardNumberBlock = 4;
constexpr std::uint8_t kPasswordBlock = 5;
constexpr std::uint8_t kRequestIdle = 1;  // wake cards that are not halted
constexpr std::uint16_t kFieldResetTime = 10;

constexpr std::string_view kHelp = R"(Usage: tagctl [--port N] [--baud B] COMMAND [ARGUMENTS]

Talks to the contactless card reader through libtagport. A USB reader is
used when one is plugged in; otherwise serial port N (0 = COM1).

Commands:
  version                         print the library version
  status                          open the reader and print its status text
  member                          read a member card as the front desk does:
                                  prints "card number: ..." and "password: ..."
  read BLOCK --key HEX12 [--key-mode N]
                                  read a 16-byte block, printed as 32 hex digits
  write BLOCK HEX32 --key HEX12 [--key-mode N]
                                  write 16 bytes (32 hex digits) to a block

Options:
  --port N        serial port number, 0 = COM1 (default 0). On Linux port N
                  is the device in the environment variable TAGPORT_COM<N+1>
                  when that is set, else /dev/ttyS<N>.
  --baud B        serial speed (default 115200)
  --key HEX12     the sector key, 12 hexadecimal digits
  --key-mode N    key / authentication mode, 0..7 (default 0)
  --help          this text

Exit codes:
  0  done
  1  the command line is wrong
  2  the reader was not found or could not be opened
  3  a card or reader command failed
)";

struct Options {
  std::int16_t port = 0;
  std::uint32_t baud = 115200;
  std::optional<std::string> key;
  std::uint8_t key_mode = 0;
  std::vector<std::string> words;  // the command and its arguments
  bool help = false;
};

struct UsageError {
  std::string message;
};

template <typename Number>
std::optional<Number> parse_number(std::string_view text, Number low, Number high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return static_cast<Number>(value);
}

bool is_hex(std::string_view text, std::size_t digits) {
  return text.size() == digits &&
         text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--port") {
      const auto port = parse_number<std::int16_t>(value(), 0, 255);
      if (!port) throw UsageError{"--port takes a number from 0 to 255"};
      options.port = *port;
    } else if (arg == "--baud") {
      const auto baud = parse_number<std::uint32_t>(value(), 1, 4000000);
      if (!baud) throw UsageError{"--baud takes a positive number"};
      options.baud = *baud;
    } else if (arg == "--key") {
      const std::string_view key = value();
      if (!is_hex(key, 12)) throw UsageError{"--key takes 12 hexadecimal digits"};
      options.key = std::string(key);
    } else if (arg == "--key-mode") {
      const auto mode = parse_number<std::uint8_t>(value(), 0, 7);
      if (!mode) throw UsageError{"--key-mode takes a number from 0 to 7"};
      options.key_mode = *mode;
    } else if (arg.starts_with("--")) {
      throw UsageError{"unknown option " + std::string(arg)};
    } else {
      options.words.emplace_back(arg);
    }
  }
  return options;
}

// Reports a failed step on stderr; true when the status is 0.
bool step(std::string_view what, int status) {
  if (status == TAGPORT_OK) return true;
  std::cerr << "tagctl: " << what << " failed: " << tagctl::explain_status(status) << "\n";
  return false;
}

// An open reader, closed again on every way out.
class Reader {
 public:
  explicit Reader(const Options& options) : handle_(rf_init(options.port, options.baud)) {
    if (handle_ <= 0) {
      std::cerr << "tagctl: opening the reader (rf_init) failed: " << tagctl::explain_status(handle_) << "\n";
    }
  }
  ~Reader() {
    if (handle_ > 0) rf_exit(handle_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool open() const { return handle_ > 0; }
  std::int32_t handle() const { return handle_; }

 private:
  std::int32_t handle_;
};

// Halts the card and resets the field whatever happened before, as the
// front desk does after every attempt.
class CardSession {
 public:
  explicit CardSession(std::int32_t handle) : handle_(handle) {}
  ~CardSession() {
    rf_halt(handle_);
    rf_reset(handle_, kFieldResetTime);
  }
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

 private:
  std::int32_t handle_;
};

std::uint8_t sector_of(std::uint8_t block) { return static_cast<std::uint8_t>(block / 4); }

int run_version() {
  std::array<char, 19> version{};
  lib_ver(version.data());
  std::cout << version.data() << "\n";
  return kExitOk;
}

int run_status(const Options& options) {
  const Reader reader(options);
  if (!reader.open()) return kExitNoReader;
  std::array<std::uint8_t, 20> status{};
  if (!step("reading the reader's status (rf_get_status)", rf_get_status(reader.handle(), status.data()))) {
    return kExitCommandFailed;
  }
  std::cout << tagctl::gbk_to_utf8(tagctl::block_text(status)) << "\n";
  return kExitOk;
}

int run_member(const Options& options) {
  const Reader reader(options);
  if (!reader.open()) return kExitNoReader;
  const std::int32_t h = reader.handle();
  std::array<std::uint8_t, 16> number{};
  std::array<std::uint8_t, 16> password{};
  {
    const CardSession session(h);
    std::uint32_t serial = 0;
    const bool read = step("loading the member key (rf_load_key_hex)", rf_load_key_hex(h, 0, kMemberSector, kMemberKey)) &&
                      step("finding the card (rf_card)", rf_card(h, kRequestIdle, &serial)) &&
                      step("authenticating sector 1 (rf_authentication)", rf_authentication(h, 0, kMemberSector)) &&
                      step("reading block 4 (rf_read)", rf_read(h, kCardNumberBlock, number.data())) &&
                      step("reading block 5 (rf_read)", rf_read(h, kPasswordBlock, password.data()));
    if (!read) return kExitCommandFailed;
  }
  std::cout << "card number: " << tagctl::gbk_to_utf8(tagctl::block_text(number)) << "\n";
  std::cout << "password: " << tagctl::gbk_to_utf8(tagctl::block_text(password)) << "\n";
  return kExitOk;
}

// Key, card and sector authentication for a block; the session halts the
// card afterwards.
bool open_block(std::int32_t h, const Options& options, std::uint8_t block) {
  const std::uint8_t sector = sector_of(block);
  std::uint32_t serial = 0;
  return step("loading the key (rf_load_key_hex)", rf_load_key_hex(h, options.key_mode, sector, options.key->c_str())) &&
         step("finding the card (rf_card)", rf_card(h, kRequestIdle, &serial)) &&
         step("authenticating sector " + std::to_string(sector) + " (rf_authentication)",
              rf_authentication(h, options.key_mode, sector));
}

int run_read(const Options& options, std::uint8_t block) {
  const Reader reader(options);
  if (!reader.open()) return kExitNoReader;
  const CardSession session(reader.handle());
  if (!open_block(reader.handle(), options, block)) return kExitCommandFailed;
  std::array<char, 33> text{};
  if (!step("reading block " + std::to_string(block) + " (rf_read_hex)",
            rf_read_hex(reader.handle(), block, text.data()))) {
    return kExitCommandFailed;
  }
  std::cout << text.data() << "\n";
  return kExitOk;
}

int run_write(const Options& options, std::uint8_t block, const std::string& data) {
  const Reader reader(options);
  if (!reader.open()) return kExitNoReader;
  const CardSession session(reader.handle());
  if (!open_block(reader.handle(), options, block)) return kExitCommandFailed;
  if (!step("writing block " + std::to_string(block) + " (rf_write_hex)",
            rf_write_hex(reader.handle(), block, data.c_str()))) {
    return kExitCommandFailed;
  }
  std::cout << "block " << static_cast<int>(block) << " written\n";
  return kExitOk;
}

std::uint8_t block_argument(const std::string& text) {
  const auto block = parse_number<std::uint8_t>(text, 0, 255);
  if (!block) throw UsageError{"BLOCK must be a number from 0 to 255"};
  return *block;
}

int dispatch(const Options& options) {
  if (options.help) {
    std::cout << kHelp;
    return kExitOk;
  }
  if (options.words.empty()) throw UsageError{"no command given"};
  const std::string& command = options.words[0];
  const std::size_t arguments = options.words.size() - 1;
  auto expect_arguments = [&](std::size_t n) {
    if (arguments != n) throw UsageError{command + " takes " + std::to_string(n) + " argument(s)"};
  };
  if (command == "version") {
    expect_arguments(0);
    return run_version();
  }
  if (command == "status") {
    expect_arguments(0);
    return run_status(options);
  }
  if (command == "member") {
    expect_arguments(0);
    return run_member(options);
  }
  if (command == "read" || command == "write") {
    expect_arguments(command == "read" ? 1 : 2);
    const std::uint8_t block = block_argument(options.words[1]);
    if (!options.key) throw UsageError{command + " needs --key HEX12"};
    if (command == "read") return run_read(options, block);
    if (!is_hex(options.words[2], 32)) throw UsageError{"the data must be 32 hexadecimal digits"};
    return run_write(options, block, options.words[2]);
  }
  throw UsageError{"unknown command " + command};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return dispatch(parse_options(argc, argv));
  } catch (const UsageError& error) {
    std::cerr << "tagctl: " << error.message << "\n" << "Try 'tagctl --help'.\n";
    return kExitUsage;
  }
}
