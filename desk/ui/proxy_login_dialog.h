// SPDX-License-Identifier: MIT
// The question for a proxy's user name and password, asked through the
// message seam (MessageBoxSink::askProxyLogin): a small dialog owned by the
// window that asks, naming the proxy's host. What is typed is handed back and
// kept in memory only.
#pragma once

#include "desk/messages.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace desk {

class ProxyLoginDialog : public QDialog {
  Q_OBJECT

 public:
  ProxyLoginDialog(const ProxyLoginQuestion& question, QWidget* owner);

  // What was typed (after OK).
  ProxyCredentials credentials() const;

  QLabel* lblQuestion = nullptr;
  QLineEdit* txtUserName = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};

// The dialog for `question`, a child of its owner when that is a window.
std::unique_ptr<ProxyLoginDialog> BuildProxyLoginDialog(const ProxyLoginQuestion& question);

}  // namespace desk
