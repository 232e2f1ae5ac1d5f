// SPDX-License-Identifier: MIT
#include "desk/ui/message_box.h"

#include "desk/ui/proxy_login_dialog.h"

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

// Runs the dialog modally. It is a child of its owner: an owner destroyed
// while it waits takes the dialog with it, which then counts as cancelled
// (and `dialog` lets go of it).
template <typename Dialog>
int ExecOwned(std::unique_ptr<Dialog>& dialog) {
  const QPointer<Dialog> alive(dialog.get());
  const int answer = dialog->exec();
  if (!alive) {
    (void)dialog.release();
    return QDialog::Rejected;
  }
  return answer;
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
  return ExecOwned(box) == QMessageBox::Ok;
}

std::optional<ProxyCredentials> MessageBoxSink::askProxyLogin(const ProxyLoginQuestion& question) {
  std::unique_ptr<ProxyLoginDialog> dialog = BuildProxyLoginDialog(question);
  if (ExecOwned(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog->credentials();
}

}  // namespace desk
