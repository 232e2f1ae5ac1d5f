// Handing the upgrade to the separate updater program beside the executable.
#pragma once

#include <QString>

namespace desk {

// "Update.exe" on Windows, the executable "Update" elsewhere.
QString UpdaterPath(const QString& exeDir);

// Starts the updater detached, without arguments, in the current directory,
// and returns at once. A missing updater is ignored: false, and nothing is
// shown. The result of the start is not waited for.
bool LaunchUpdater(const QString& exeDir);

}  // namespace desk
