#include "desk/ui/message_box.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace desk {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const Message& message) {
  const auto buttons = message.buttons == MessageButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                                   : QMessageBox::StandardButtons(QMessageBox::Ok);
  auto box = std::make_unique<QMessageBox>(BoxIcon(message.icon), message.caption, message.text, buttons,
                                           qobject_cast<QWidget*>(message.owner));
  // The standard buttons carry Qt's own English texts unless a translation
  // is loaded; the program's boxes read Chinese in any case.
  box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) cancel->setText(QStringLiteral("取消"));
  return box;
}

MessageBoxSink::MessageBoxSink() { setMessageSink(this); }

MessageBoxSink::~MessageBoxSink() { setMessageSink(nullptr); }

bool MessageBoxSink::show(const Message& message) {
  std::unique_ptr<QMessageBox> box = BuildMessageBox(message);
  // The box is a child of its owner: an owner destroyed while the box waits
  // takes the box with it.
  const QPointer<QMessageBox> alive(box.get());
  const int answer = box->exec();
  if (!alive) {
    (void)box.release();
    return false;
  }
  return answer == QMessageBox::Ok;
}

}  // namespace desk
