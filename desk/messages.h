// SPDX-License-Identifier: MIT
// The one seam through which every operator message and confirmation goes.
// The program installs a sink that shows a message box (desk/ui/message_box.h);
// tests install one that records each message and answers confirmations as
// told. No widget types here: the owner is the window that raises the message.
#pragma once

#include <QString>

#include <optional>

class QObject;

namespace desk {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel };

struct Message {
  QString text;
  QString caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  QObject* owner = nullptr;  // the window that raises it, or none
};

// What the operator types when a proxy asks for a login.
struct ProxyCredentials {
  QString user;
  QString password;
  bool operator==(const ProxyCredentials&) const = default;
};

// The question for a proxy's login: the proxy's host is named in its text;
// `refused` says that the proxy refused the last answer.
struct ProxyLoginQuestion {
  QString proxyHost;
  bool refused = false;
  QObject* owner = nullptr;  // the window that asks, or none
};

// The question's text: "代理服务器 proxy.example 要求登录，请输入用户名和密码。"
QString ProxyLoginQuestionText(const ProxyLoginQuestion& question);

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message and returns true when the operator answered OK.
  virtual bool show(const Message& message) = 0;
  // Asks for a proxy's user name and password; nullopt when the operator
  // cancels. A sink that cannot ask answers Cancel.
  virtual std::optional<ProxyCredentials> askProxyLogin(const ProxyLoginQuestion& question);
};

// The sink in use. Until one is installed, messages only go to the log (as
// every message does) and every question is answered Cancel: nothing that
// asks first goes ahead unasked.
MessageSink& messageSink();
// Installs `sink` (not owned); nullptr goes back to the log only.
void setMessageSink(MessageSink* sink);

// Caption "错误", error icon, OK.
void showError(QObject* owner, const QString& text);
// Caption "提示" with the given icon, OK.
void showNotice(QObject* owner, const QString& text, MessageIcon icon);
// Caption "提示", question icon, OK and Cancel; true when OK.
bool confirm(QObject* owner, const QString& text);
// The proxy login question through the sink in use.
std::optional<ProxyCredentials> askProxyLogin(QObject* owner, const QString& proxyHost, bool refused);

}  // namespace desk
