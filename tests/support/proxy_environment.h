// SPDX-License-Identifier: MIT
// The proxy variables of the environment as one test wants them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <optional>

namespace testsupport {

// The proxy variables of the environment, set as given while it lives and
// restored afterwards; the others of their kind are cleared meanwhile (an
// empty value is set as empty, which counts as unset).
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const QList<QPair<const char*, QByteArray>>& values = {}) {
    for (const char* name : kNames) {
      saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
      qunsetenv(name);
    }
    for (const auto& [name, value] : values) qputenv(name, value);
  }
  ~ProxyEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  QList<QPair<const char*, std::optional<QByteArray>>> saved_;
};

}  // namespace testsupport
