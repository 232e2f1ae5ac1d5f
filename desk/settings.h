// SPDX-License-Identifier: MIT
// The settings that the settings dialog edits, loaded from and saved to
// config.ini in a fixed order. No widgets here.
#pragma once

#include <QString>

namespace desk {

class ConfigStore;

inline constexpr char kConnectionCom[] = "COM";
inline constexpr char kConnectionTcp[] = "TCP/IP";

struct SettingsFields {
  QString ip;
  QString ipPort;
  QString type;  // "COM" or "TCP/IP"
  QString baudRate;
  QString machineNumber;
  QString comPort;
  QString userName;
  QString company;
  QString password;  // typed, never loaded
};

// The connection type the list shows for a stored text: "COM" only for
// exactly "COM", "TCP/IP" for anything else.
QString ConnectionTypeShown(const QString& stored);

// Finger IP, IPPort, Type, BaudRate, MachineNumber, ComPort, then System
// UserName and Company. The password stays empty.
SettingsFields LoadSettings(const ConfigStore& config);

enum class SaveResult { MissingLogin, LineBreak, Saved };

// Shown when a field (other than the password) holds a line break, which a
// pasted spreadsheet cell brings along and config.ini cannot keep.
inline constexpr char kLineBreakMessage[] = "设置中不能包含换行符，请删除后再保存";

// Nothing is written unless company, user name and password each hold at
// least one character (blanks count), and no field that is stored as typed
// holds a line break. Then every field is written as typed, the password last
// as its MD5 digest. A refused write throws ConfigWriteError at that key; the
// keys before it stay written.
SaveResult SaveSettings(const ConfigStore& config, const SettingsFields& fields);

}  // namespace desk
