#include "desk/messages.h"

#include <cstdio>

namespace desk {

namespace {

class StandardErrorSink : public MessageSink {
 public:
  bool show(const Message& message) override {
    writeLog(QStringLiteral("[%1] %2").arg(message.caption, message.text));
    return false;
  }
};

MessageSink* installedSink = nullptr;

}  // namespace

MessageSink& messageSink() {
  static StandardErrorSink standardError;
  return installedSink ? *installedSink : standardError;
}

void setMessageSink(MessageSink* sink) { installedSink = sink; }

void showError(QObject* owner, const QString& text) {
  messageSink().show({text, QStringLiteral("错误"), MessageIcon::Error, MessageButtons::Ok, owner});
}

void showNotice(QObject* owner, const QString& text, MessageIcon icon) {
  messageSink().show({text, QStringLiteral("提示"), icon, MessageButtons::Ok, owner});
}

bool confirm(QObject* owner, const QString& text) {
  return messageSink().show({text, QStringLiteral("提示"), MessageIcon::Question, MessageButtons::OkCancel, owner});
}

void writeLog(const QString& line) {
  std::fprintf(stderr, "memberdesk: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace desk
