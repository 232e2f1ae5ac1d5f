// SPDX-License-Identifier: MIT
// Handing the upgrade to the separate updater program beside the executable.
#pragma once

#include <QString>

class QObject;

namespace desk {

// "Update.exe" on Windows, the executable "Update" elsewhere.
QString UpdaterPath(const QString& exeDir);

// What the operator is told when there is no updater beside the executable,
// as on an installed system, whose upgrades come from its packages.
QString MissingUpdaterMessage(const QString& exeDir);

// Starts the updater detached, without arguments, in the current directory,
// and returns at once; the result of the start is not waited for. With no
// updater beside the executable the operator is told so (caption "错误",
// owned by `owner`) and nothing is started: false.
bool LaunchUpdater(const QString& exeDir, QObject* owner);

}  // namespace desk
