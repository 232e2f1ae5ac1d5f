// SPDX-License-Identifier: MIT
#include "desk/ui/page_proxy_login.h"

#include "desk/log.h"
#include "desk/proxy_login.h"

#include <QAuthenticator>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <map>
#include <memory>

namespace desk {

namespace {

// The dealings with each proxy during one page load. A proxy that asks again
// within the load refused the last answer; a new load starts afresh (the
// browser keeps an accepted login by itself and asks only when it has none).
class PageProxyLogins : public QObject {
 public:
  PageProxyLogins(QWebEnginePage* page, QWidget* owner) : QObject(page), owner_(owner) {
    connect(page, &QWebEnginePage::loadStarted, this, [this] { challenges_.clear(); });
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this, &PageProxyLogins::answer);
  }

 private:
  void answer(const QUrl& requestUrl, QAuthenticator* authenticator, const QString& proxyHost) {
    // The question runs an event loop; another request that meets the proxy
    // meanwhile is not asked about a second time.
    if (asking_) {
      qCInfo(logService).noquote() << "proxy" << proxyHost << "asks again while the operator is asked; not answered";
      return;
    }
    std::shared_ptr<ProxyChallenge>& challenge = challenges_[proxyHost.toLower()];
    if (!challenge) {
      challenge = std::make_shared<ProxyChallenge>(proxyHost, EnvironmentCredentialsFor(requestUrl.scheme(), proxyHost),
                                                   owner_, /*mayAsk=*/true);
    }
    // Held here: a load that starts while the operator is asked clears the map.
    const std::shared_ptr<ProxyChallenge> current = challenge;
    asking_ = true;
    const std::optional<ProxyCredentials> credentials = current->next();
    asking_ = false;
    if (!credentials) return;
    authenticator->setUser(credentials->user);
    authenticator->setPassword(credentials->password);
  }

  QPointer<QWidget> owner_;
  std::map<QString, std::shared_ptr<ProxyChallenge>> challenges_;
  bool asking_ = false;
};

}  // namespace

void AnswerProxyLogins(QWebEnginePage* page, QWidget* owner) { new PageProxyLogins(page, owner); }

}  // namespace desk
