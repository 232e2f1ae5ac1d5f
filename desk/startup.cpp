// SPDX-License-Identifier: MIT
#include "desk/startup.h"

#include "desk/config.h"
#include "desk/service.h"

#include <QDir>

namespace desk {

StartupAddresses ReadStartupAddresses(const ConfigStore& config) {
  config.RemoveLeftoverTemporaries();
  config.EnsureConfigFile();
  StartupAddresses addresses;
  addresses.httpCheckUrl = config.ReadConfigValue(QStringLiteral("System"), QStringLiteral("HttpCheckUrl"));
  addresses.url = config.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url"));
  return addresses;
}

QString ErrorPagePath(const QString& exeDir) { return QDir(exeDir).filePath(QStringLiteral("Error.html")); }

QUrl StartPage(const QString& probeBody, const QString& url, const QString& exeDir) {
  if (!ProbeSaysAvailable(probeBody)) return QUrl::fromLocalFile(ErrorPagePath(exeDir));
  // Addresses are typed into config.ini by hand: accept a local path or an
  // address without its scheme as a browser's address bar would.
  const QUrl page = QUrl::fromUserInput(url);
  return page.isValid() ? page : QUrl(QStringLiteral("about:blank"));
}

}  // namespace desk
