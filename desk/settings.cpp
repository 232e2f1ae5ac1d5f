// SPDX-License-Identifier: MIT
#include "desk/settings.h"

#include "desk/config.h"

namespace desk {

namespace {
const QString kFinger = QStringLiteral("Finger");
const QString kSystem = QStringLiteral("System");

bool HasLineBreak(const QString& text) {
  return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}
}  // namespace

QString ConnectionTypeShown(const QString& stored) {
  return stored == QLatin1String(kConnectionCom) ? QString::fromLatin1(kConnectionCom)
                                                 : QString::fromLatin1(kConnectionTcp);
}

SettingsFields LoadSettings(const ConfigStore& config) {
  SettingsFields fields;
  fields.ip = config.ReadConfigValue(kFinger, QStringLiteral("IP"));
  fields.ipPort = config.ReadConfigValue(kFinger, QStringLiteral("IPPort"));
  fields.type = ConnectionTypeShown(config.ReadConfigValue(kFinger, QStringLiteral("Type")));
  fields.baudRate = config.ReadConfigValue(kFinger, QStringLiteral("BaudRate"));
  fields.machineNumber = config.ReadConfigValue(kFinger, QStringLiteral("MachineNumber"));
  fields.comPort = config.ReadConfigValue(kFinger, QStringLiteral("ComPort"));
  fields.userName = config.ReadConfigValue(kSystem, QStringLiteral("UserName"));
  fields.company = config.ReadConfigValue(kSystem, QStringLiteral("Company"));
  return fields;
}

SaveResult SaveSettings(const ConfigStore& config, const SettingsFields& fields) {
  if (fields.company.isEmpty() || fields.userName.isEmpty() || fields.password.isEmpty()) {
    return SaveResult::MissingLogin;
  }
  // The password is stored as its digest, so only the others matter here.
  for (const QString* text : {&fields.ip, &fields.ipPort, &fields.type, &fields.baudRate, &fields.machineNumber,
                              &fields.comPort, &fields.company, &fields.userName}) {
    if (HasLineBreak(*text)) return SaveResult::LineBreak;
  }
  config.WriteConfigValue(kFinger, QStringLiteral("IP"), fields.ip);
  config.WriteConfigValue(kFinger, QStringLiteral("IPPort"), fields.ipPort);
  config.WriteConfigValue(kFinger, QStringLiteral("Type"), fields.type);
  config.WriteConfigValue(kFinger, QStringLiteral("BaudRate"), fields.baudRate);
  config.WriteConfigValue(kFinger, QStringLiteral("MachineNumber"), fields.machineNumber);
  config.WriteConfigValue(kFinger, QStringLiteral("ComPort"), fields.comPort);
  config.WriteConfigValue(kSystem, QStringLiteral("Company"), fields.company);
  config.WriteConfigValue(kSystem, QStringLiteral("UserName"), fields.userName);
  config.WriteConfigValue(kSystem, QStringLiteral("Password"), PasswordDigest(fields.password));
  return SaveResult::Saved;
}

}  // namespace desk
