#include "messages.h"

#include <QMessageBox>

namespace desk {

namespace {

QMessageBox::Icon toBoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

class MessageBoxSink : public MessageSink {
 public:
  bool show(const Message& message) override {
    const auto buttons = message.buttons == MessageButtons::OkCancel
                             ? QMessageBox::Ok | QMessageBox::Cancel
                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(toBoxIcon(message.icon), message.caption, message.text, buttons, message.owner);
    return box.exec() == QMessageBox::Ok;
  }
};

MessageSink* installedSink = nullptr;

}  // namespace

MessageSink& messageSink() {
  static MessageBoxSink boxes;
  return installedSink ? *installedSink : boxes;
}

void setMessageSink(MessageSink* sink) { installedSink = sink; }

void showError(QWidget* owner, const QString& text) {
  messageSink().show({text, QStringLiteral("错误"), MessageIcon::Error, MessageButtons::Ok, owner});
}

void showNotice(QWidget* owner, const QString& text, MessageIcon icon) {
  messageSink().show({text, QStringLiteral("提示"), icon, MessageButtons::Ok, owner});
}

bool confirm(QWidget* owner, const QString& text) {
  return messageSink().show(
      {text, QStringLiteral("提示"), MessageIcon::Question, MessageButtons::OkCancel, owner});
}

}  // namespace desk
