// SPDX-License-Identifier: MIT
// A message sink for widget tests: installed while it lives, it records every
// operator message and answers confirmations from `answers` in turn (OK once
// they run out); proxy login questions likewise from `proxyAnswers` (Cancel
// once they run out).
#pragma once

#include <QList>
#include <QStringList>

#include <optional>

#include "desk/messages.h"

namespace testsupport {

class RecordingSink : public desk::MessageSink {
 public:
  RecordingSink() { desk::setMessageSink(this); }
  ~RecordingSink() override { desk::setMessageSink(nullptr); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  bool show(const desk::Message& message) override {
    messages.append(message);
    return answers.isEmpty() ? true : answers.takeFirst();
  }

  std::optional<desk::ProxyCredentials> askProxyLogin(const desk::ProxyLoginQuestion& question) override {
    proxyQuestions.append(question);
    return proxyAnswers.isEmpty() ? std::nullopt : proxyAnswers.takeFirst();
  }

  QStringList texts() const {
    QStringList all;
    for (const desk::Message& message : messages) all.append(message.text);
    return all;
  }
  void clear() { messages.clear(); }

  QList<desk::Message> messages;
  QList<bool> answers;
  QList<desk::ProxyLoginQuestion> proxyQuestions;
  QList<std::optional<desk::ProxyCredentials>> proxyAnswers;
};

}  // namespace testsupport
