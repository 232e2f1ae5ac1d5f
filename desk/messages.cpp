// SPDX-License-Identifier: MIT
#include "desk/messages.h"

#include "desk/log.h"

namespace desk {

namespace {

// Without a window to show it in, a message is only logged (below).
class LogOnlySink : public MessageSink {
 public:
  bool show(const Message&) override { return false; }
};

MessageSink* installedSink = nullptr;

// Every message shown to the operator goes to the log with its text, so that
// support can read what the operator saw.
bool Show(const Message& message) {
  qCInfo(logProgram).noquote() << "message [" + message.caption + "]" << message.text;
  const bool ok = messageSink().show(message);
  if (message.buttons == MessageButtons::OkCancel) {
    qCInfo(logProgram).noquote() << "answered" << (ok ? "OK" : "Cancel");
  }
  return ok;
}

}  // namespace

MessageSink& messageSink() {
  static LogOnlySink logOnly;
  return installedSink ? *installedSink : logOnly;
}

void setMessageSink(MessageSink* sink) { installedSink = sink; }

void showError(QObject* owner, const QString& text) {
  Show({text, QStringLiteral("错误"), MessageIcon::Error, MessageButtons::Ok, owner});
}

void showNotice(QObject* owner, const QString& text, MessageIcon icon) {
  Show({text, QStringLiteral("提示"), icon, MessageButtons::Ok, owner});
}

bool confirm(QObject* owner, const QString& text) {
  return Show({text, QStringLiteral("提示"), MessageIcon::Question, MessageButtons::OkCancel, owner});
}

QString ProxyLoginQuestionText(const ProxyLoginQuestion& question) {
  return question.refused ? QStringLiteral("代理服务器 %1 拒绝了用户名或密码，请重新输入。").arg(question.proxyHost)
                          : QStringLiteral("代理服务器 %1 要求登录，请输入用户名和密码。").arg(question.proxyHost);
}

std::optional<ProxyCredentials> MessageSink::askProxyLogin(const ProxyLoginQuestion&) { return std::nullopt; }

std::optional<ProxyCredentials> askProxyLogin(QObject* owner, const QString& proxyHost, bool refused) {
  const ProxyLoginQuestion question{proxyHost, refused, owner};
  // The answer stays out of the log: it is the proxy's password.
  qCInfo(logProgram).noquote() << "proxy login asked:" << ProxyLoginQuestionText(question);
  return messageSink().askProxyLogin(question);
}

}  // namespace desk
