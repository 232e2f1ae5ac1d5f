// SPDX-License-Identifier: MIT
#include "desk/ui/skin.h"

#include <QApplication>
#include <QFile>

// The macro is called outside any namespace; ApplySkin and DeskIcon both call it before reading
// the resources.
static void initDeskResources() { Q_INIT_RESOURCE(desk); }

namespace desk {

namespace {
bool applied = false;
}

void ApplySkin() {
  // `applied` is set even when the sheet does not open, so a later call never tries again.
  if (applied) return;
  initDeskResources();
  QFile sheet(QStringLiteral(":/desk/memberdesk.qss"));
  if (sheet.open(QIODevice::ReadOnly)) {
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  }
  applied = true;
}

bool SkinApplied() { return applied; }

QIcon DeskIcon(const QString& name) {
  initDeskResources();
  return QIcon(QStringLiteral(":/desk/icons/%1.svg").arg(name));
}

}  // namespace desk
