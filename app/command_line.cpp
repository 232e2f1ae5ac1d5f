// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <string_view>

namespace app {

namespace {

// The options and their lines here are the ones the manual page
// (app/memberdesk.1.scd) lists; a test compares the two.
constexpr std::string_view kHelp =
    "Usage: memberdesk [--help | --version]\n"
    "\n"
    "The front-desk program of a membership and staff-attendance web service:\n"
    "shows the service's web application, reads member cards into it through\n"
    "libtagport, and uploads the fingerprint time clock's attendance records.\n"
    "Its user interface is Chinese.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Settings: config.ini beside the program when that folder holds one or may\n"
    "be written, else $XDG_CONFIG_HOME/memberdesk/config.ini\n"
    "(~/.config/memberdesk/config.ini).\n";

}  // namespace

// Scans the arguments after the program name in order and answers the first help or version flag
// it meets. So "memberdesk --version --help" prints only the version, and every other argument is
// passed over without complaint.
std::optional<int> AnswerInformationOptions(int argc, const char* const* argv, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      out << kHelp;
      return 0;
    }
    if (argument == "--version") {
      out << "memberdesk " MEMBERDESK_VERSION "\n";
      return 0;
    }
  }
  // None of the information options was given: the caller goes on to build the application from
  // the same argc and argv.
  return std::nullopt;
}

}  // namespace app
