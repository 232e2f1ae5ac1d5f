// SPDX-License-Identifier: MIT
// Operator messages as message boxes, and the proxy login question as its
// dialog: the sink the program installs on the message seam
// (desk/messages.h).
#pragma once

#include "desk/messages.h"

#include <QMessageBox>

#include <memory>

namespace desk {

// The box for `message`, owned by its owner's window, with the buttons
// reading 确定 and 取消 whatever translations are loaded.
std::unique_ptr<QMessageBox> BuildMessageBox(const Message& message);

// Installs itself while it lives; shows each message modally.
class MessageBoxSink : public MessageSink {
 public:
  MessageBoxSink();
  ~MessageBoxSink() override;
  MessageBoxSink(const MessageBoxSink&) = delete;
  MessageBoxSink& operator=(const MessageBoxSink&) = delete;

  bool show(const Message& message) override;
  // The proxy login dialog (desk/ui/proxy_login_dialog.h), modal.
  std::optional<ProxyCredentials> askProxyLogin(const ProxyLoginQuestion& question) override;
};

}  // namespace desk
