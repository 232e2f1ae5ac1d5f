// SPDX-License-Identifier: MIT
// Where config.ini lives, and where the program's log goes. A copy of the program run from a folder of its own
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

// The environment variables that name the user's folders.
struct UserFolders {
  QString xdgConfigHome;  // XDG_CONFIG_HOME
  QString home;           // HOME
  QString xdgStateHome;   // XDG_STATE_HOME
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

// Makes `folder` (and the folders above it) when it is missing, the folder
// itself for its owner only. True when it is there afterwards.
bool MakeOwnersFolder(const QString& folder);

// The log's folder: beside config.ini when that is beside the executable and
// the folder takes writes (a copy run from a folder of its own); otherwise
// the user's state folder, $XDG_STATE_HOME/memberdesk, or
// $HOME/.local/state/memberdesk when XDG_STATE_HOME is unset, empty or
// relative. Empty when there is none: the log then goes to standard error
// only.
QString ChooseLogDirectory(const QString& exeDir, const QString& configDir, bool exeDirTakesWrites,
                           const UserFolders& user);

// The choice for the running program (the folder is made by the log).
QString FindLogDirectory(const QString& exeDir, const QString& configDir);

}  // namespace desk
