// A message sink for widget tests: installed while it lives, it records every
// operator message and answers confirmations from `answers` in turn (OK once
// they run out).
#pragma once

#include <QList>
#include <QStringList>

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

  QStringList texts() const {
    QStringList all;
    for (const desk::Message& message : messages) all.append(message.text);
    return all;
  }
  void clear() { messages.clear(); }

  QList<desk::Message> messages;
  QList<bool> answers;
};

}  // namespace testsupport
