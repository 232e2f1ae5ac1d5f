// Where config.ini lives. A copy of the program run from a folder of its own
// (as on Windows, or a build tree) keeps config.ini beside the executable; an
// installed program, whose folder (/usr/lib/<multiarch>/memberdesk) its user
// cannot write, keeps it in the user's configuration folder instead. Decided
// once at start-up; the configuration store is then made on the folder chosen.
#pragma once

#include <QString>

namespace desk {

// What the executable's folder offers.
struct ExecutableFolder {
  bool holdsConfig = false;  // config.ini is there already
  bool writable = false;     // config.ini could be created there
};

// The environment variables that name the user's configuration folder.
struct UserFolders {
  QString xdgConfigHome;  // XDG_CONFIG_HOME
  QString home;           // HOME
};

// The executable's folder when it holds config.ini or takes writes;
// otherwise $XDG_CONFIG_HOME/memberdesk, or $HOME/.config/memberdesk when
// XDG_CONFIG_HOME is unset, empty or relative (a relative path there is
// ignored, as the XDG base directory rules say). With no usable folder of the
// user either, the executable's folder, where the store then reports that it
// cannot write.
QString ChooseConfigDirectory(const QString& exeDir, const ExecutableFolder& folder, const UserFolders& user);

// The choice for the running program: looks at `exeDir` and the environment,
// and creates the user's folder when that is chosen and missing (only its
// owner may enter it: config.ini holds the login's password digest). A
// folder that cannot be created is left to the store to report.
QString FindConfigDirectory(const QString& exeDir);

}  // namespace desk
