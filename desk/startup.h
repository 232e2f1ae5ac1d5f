// SPDX-License-Identifier: MIT
// The start-up decisions of the main window, apart from its widgets: where
// the program's files live, reading the start addresses, and which page the
// browser opens first.
#pragma once

#include <QString>
#include <QUrl>

namespace desk {

class ConfigStore;

// The addresses that decide the first page, read once at start-up.
struct StartupAddresses {
  QString httpCheckUrl;
  QString url;
};

// Clears what interrupted writes left beside config.ini, creates config.ini
// when it is missing, then reads HttpCheckUrl and Url.
// Throws ConfigWriteError when the file cannot be created.
StartupAddresses ReadStartupAddresses(const ConfigStore& config);

// The local page shown when the service can't be reached.
QString ErrorPagePath(const QString& exeDir);

// The first page: Error.html beside the executable when the probe answered
// exactly "0" (which is also what a failed probe gives), otherwise `url`.
QUrl StartPage(const QString& probeBody, const QString& url, const QString& exeDir);

// The texts of status panels 1 to 3.
inline constexpr const char* kSupportTexts[3] = {
    "技术支持：Ostrel 客户服务中心",
    "服务时间：每天 9:00—21:00",
    "遇到问题请联系您的系统管理员",
};

}  // namespace desk
