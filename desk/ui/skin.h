// SPDX-License-Identifier: MIT
// The program's look: its own style sheet and pictures, stored in the
// program's resources. Stands where a skin engine would paint the windows.
#pragma once

#include <QIcon>
#include <QString>

namespace desk {

// Sets the program's style sheet on the application (all windows) once.
void ApplySkin();
bool SkinApplied();

// A picture from the resources: ":/desk/icons/<name>.svg".
QIcon DeskIcon(const QString& name);

}  // namespace desk
