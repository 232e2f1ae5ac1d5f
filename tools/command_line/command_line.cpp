// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <cctype>
#include <charconv>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace toolcli {

namespace {

// Width of the name column in help listings; names and descriptions are padded to it.
constexpr std::size_t kNameColumn = 26;

// With no newline, find returns npos and the whole text is kept.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The option as a usage line shows it: "--key HEX12", or "--yes" for a flag.
std::string option_usage(const CLI::Option& option) {
  // All names comma-joined, so keeping the part after the last comma leaves the long name.
  std::string text = option.get_name(false, true);
  // The long name only: "-h,--help" is "--help".
  if (const auto comma = text.rfind(','); comma != std::string::npos) text = text.substr(comma + 1);
  const std::string type = option.get_type_name();
  // CLI11 appends each validator's description to the type name after a ':', so "N:0..7" becomes
  // "N" here; an empty type means a flag and adds nothing.
  if (!type.empty()) text += " " + type.substr(0, type.find(':'));
  return text;
}

// Help, help-all and --version are left out of usage lines because set_conventions gives every
// program the same ones.
bool is_own_help(const CLI::App& app, const CLI::Option* option) {
  return option == app.get_help_ptr() || option == app.get_help_all_ptr() || option->get_name() == "--version";
}

// The layout every program shares: the description, a whole usage line,
// the positionals and options with their types, the commands with the first
// line of their descriptions.
class HouseFormatter : public CLI::Formatter {
 public:
  // Relabels the CLI11 headings so that help reads "Arguments" and "Commands".
  HouseFormatter() {
    column_width(kNameColumn);
    label("Positionals", "Arguments");
    label("Subcommands", "Commands");
  }

  // Ignores the name CLI11 passes in and uses synopsis, which also shows the parent commands'
  // names.
  std::string make_usage(const CLI::App* app, std::string) const override {
    return get_label("Usage") + ": " + synopsis(*app) + "\n";
  }

  // Appends " (required)" after the type, for example " N (0..7) (required)"; a flag shows
  // nothing.
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string type = option->get_type_name();
    if (type.empty()) return {};
    // "N:0..7" reads "N (0..7)".
    if (const auto colon = type.find(':'); colon != std::string::npos) {
      type = type.substr(0, colon) + " (" + type.substr(colon + 1) + ")";
    }
    return " " + type + (option->get_required() ? " (required)" : "");
  }

  std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
    if (is_positional) return option->get_name(true, false);
    return option->get_name(false, true);
  }

  // Only the first line of the description goes in the listing, padded to the name column; the
  // rest appears in the command's own help.
  std::string make_subcommand(const CLI::App* command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_name(), first_line(command->get_description()), column_width_);
    return out.str();
  }
};

}  // namespace

std::string_view project_version() { return PROJECT_VERSION_TEXT; }

// Must run before commands are added, since commands copy their parent's settings when created.
void set_conventions(CLI::App& app) {
  app.formatter(std::make_shared<HouseFormatter>());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", app.get_name() + " " + std::string(project_version()),
                       "print the version and exit");
  // Lets options the subcommand does not know pass up to its parent, so program options may follow
  // a command word.
  app.fallthrough();
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    const CLI::App* program = failed;
    while (program->get_parent() != nullptr) program = program->get_parent();
    // The help of the command that was being read, where there is one.
    std::string help = program->get_name();
    // get_subcommands() gives the commands parsed at each level, so following the first one down
    // finds the command that was being read, for example "Try 'tagctl read --help'."
    for (const CLI::App* command = program; !command->get_subcommands().empty();) {
      command = command->get_subcommands().front();
      help += " " + command->get_name();
    }
    return program->get_name() + ": " + error.what() + "\nTry '" + help + " --help'.\n";
  });
}

CLI::App* add_command(CLI::App& parent, const std::string& name, const std::string& description) {
  CLI::App* command = parent.add_subcommand(name, description);
  // Puts the command under the "Commands" heading that the formatter lists.
  command->group("Commands");
  return command;
}

// Only "0x" or "0X" switches to hexadecimal; "010" stays decimal ten. A bare "0x", a sign after
// the prefix, trailing text, overflow (from_chars reports out of range) or a value outside [low,
// high] all give nullopt. Example: "0x1F" in [0, 255] gives 31.
std::optional<long long> parse_number(std::string_view text, long long low, long long high) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

CLI::Validator number_in(long long low, long long high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        const auto value = parse_number(text, low, high);
        if (!value) {
          return "must be a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + text;
        }
        text = std::to_string(*value);
        return {};
      },
      std::to_string(low) + ".." + std::to_string(high));
}

CLI::Validator hex_bytes(std::size_t count) {
  return CLI::Validator(
      [count](std::string& text) -> std::string {
        // Spaces and colons are skipped anywhere, not only between bytes.
        std::size_t digits = 0;
        for (const char c : text) {
          if (c == ' ' || c == ':') continue;
          // Any other character pushes the count far past any 2 * count, so the check below fails.
          // Example: count 6 accepts "A0:A1:A2:A3:A4:A5", which has 12 digits.
          if (!std::isxdigit(static_cast<unsigned char>(c))) digits = 0x7FFFFFFF;
          ++digits;
        }
        if (digits != 2 * count) {
          return "must be " + std::to_string(count) + " bytes (" + std::to_string(2 * count) +
                 " hexadecimal digits), not " + text;
        }
        return {};
      },
      "");
}

std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, int usage_exit) {
  // "--name=" gives the option an empty value; CLI11 would take the next
  // word for it instead, so it reads "--name" "" here (before a "--" that
  // ends the options).
  std::vector<std::string> words;
  bool options_end = false;
  // The program name (i = 0) and every word from "--" on are passed as they are.
  for (int i = 0; i < argc; ++i) {
    const std::string_view word = argv[i];
    options_end = options_end || word == "--";
    const bool empty_value =
        i > 0 && !options_end && word.size() > 3 && word.starts_with("--") && word.find('=') == word.size() - 1;
    words.emplace_back(empty_value ? word.substr(0, word.size() - 1) : word);
    if (empty_value) words.emplace_back();
  }
  // The pointers refer into words, which must stay alive until app.parse returns.
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, version or error message and returns CLI11's code; 0 means help or
    // version, and any other code becomes usage_exit.
    const int code = app.exit(error);
    return code == 0 ? 0 : usage_exit;
  }
  return std::nullopt;
}

std::string synopsis(const CLI::App& command) {
  std::vector<std::string> names;
  // Walks up to the root, inserting at the front so the root's name comes first.
  for (const CLI::App* app = &command; app != nullptr; app = app->get_parent())
    names.insert(names.begin(), app->get_name());
  std::string line;
  for (const std::string& name : names) line += (line.empty() ? "" : " ") + name;
  for (const CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
    std::string name = option->get_name(true, false);
    // A positional that takes several values is shown as "NAME...".
    if (option->get_expected_max() > 1) name += "...";
    line += " " + (option->get_required() ? name : "[" + name + "]");
  }
  // The predicate accepts every subcommand, not only parsed ones, so a root with any command shows
  // the placeholder.
  if (command.get_parent() == nullptr && !command.get_subcommands([](const CLI::App*) { return true; }).empty()) {
    line += " COMMAND [ARGUMENTS]";
  }
  // get_options on this command lists only its own options, so parents' options are not repeated.
  for (const CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
    if (is_own_help(command, option)) continue;
    const std::string usage = option_usage(*option);
    line += " " + (option->get_required() ? usage : "[" + usage + "]");
    // An option that may be given again and again: "[--tag KIND]...".
    if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll) line += "...";
  }
  return line;
}

}  // namespace toolcli
