// SPDX-License-Identifier: MIT
// An environment variable as one test wants it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace testsupport {

// Sets (or, with nullopt, unsets) an environment variable while it lives.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::optional<QString>& value)
      : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    if (value) {
      qputenv(name_, value->toLocal8Bit());
    } else {
      qunsetenv(name_);
    }
  }
  ~EnvironmentVariable() {
    if (wasSet_) {
      qputenv(name_, previous_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  bool wasSet_;
  QByteArray previous_;
};

}  // namespace testsupport
