// SPDX-License-Identifier: MIT
// A proxy that asks for a user name and password (HTTP 407). The program's
// own requests (libcurl) and the embedded browser answer it the same way:
// first with the credentials that the proxy's address in the environment
// carries (http://user:password@proxy:3128), then with what the operator
// typed earlier in this session, and otherwise by asking the operator (the
// message seam). The operator's answer is kept in memory for the rest of the
// session and never written anywhere: not to config.ini, not to the log.
#pragma once

#include "desk/messages.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QObject;

namespace desk {

// The proxy address in the environment for requests of `scheme` ("http",
// "https"), picked as libcurl picks it: `<scheme>_proxy` (for https also
// HTTPS_PROXY; HTTP_PROXY is never read), then all_proxy, then ALL_PROXY.
// Empty variables count as unset; empty when none is set.
QByteArray EnvironmentProxyAddress(const QString& scheme);

// The host name of a proxy address ("proxy.example" of
// "http://user:pw@proxy.example:3128"), lower case; empty when unusable.
QString ProxyAddressHost(const QByteArray& address);

// The user name and password in a proxy address, percent-decoded exactly as
// the HTTP client decodes them (libcurl's own URL parser; the bytes read as
// UTF-8). nullopt when the address carries no user name.
std::optional<ProxyCredentials> CredentialsInProxyAddress(const QByteArray& address);

// The proxy address without its user name and password; empty when
// unusable.
QByteArray ProxyAddressWithoutLogin(const QByteArray& address);

// The credentials that the environment holds for the proxy `proxyHost`, met
// by a request of `scheme`: from the address the HTTP client would use for
// that scheme when it names this host, else from any other proxy variable
// that names it. nullopt when none names it with a user name.
std::optional<ProxyCredentials> EnvironmentCredentialsFor(const QString& scheme, const QString& proxyHost);

// The operator's answers of this session, by proxy host (in memory only).
class ProxyLoginSession {
 public:
  static ProxyLoginSession& instance();

  std::optional<ProxyCredentials> answerFor(const QString& proxyHost) const;
  void remember(const QString& proxyHost, const ProxyCredentials& credentials);
  // The operator cancelled the question: not asked again for this proxy.
  bool declined(const QString& proxyHost) const;
  void decline(const QString& proxyHost);
  // Forgets everything (a test's fresh start).
  void clear();

 private:
  struct Entry {
    QString proxyHost;
    std::optional<ProxyCredentials> answer;
    bool declined = false;
  };
  Entry* find(const QString& proxyHost);
  const Entry* find(const QString& proxyHost) const;
  Entry& entry(const QString& proxyHost);

  std::vector<Entry> entries_;
};

// One request's (or one page load's) dealings with a proxy that asks for a
// login. Each time the proxy asks (again), next() gives the credentials to
// answer with: the environment's, then the session's, then the operator's
// (asked when `mayAsk`, owned by `owner`; asked again after the proxy
// refused what the operator typed, never again after Cancel). nullopt: give
// up, and the request keeps the proxy's refusal.
class ProxyChallenge {
 public:
  ProxyChallenge(QString proxyHost, std::optional<ProxyCredentials> fromEnvironment, QObject* owner, bool mayAsk);

  // Credentials already sent without asking (libcurl sends those of the
  // proxy address by itself).
  void alreadyOffered(const ProxyCredentials& credentials);

  std::optional<ProxyCredentials> next();

  const QString& proxyHost() const { return proxyHost_; }

 private:
  bool offered(const ProxyCredentials& credentials) const;
  std::optional<ProxyCredentials> offer(const ProxyCredentials& credentials, const char* source);

  QString proxyHost_;
  std::optional<ProxyCredentials> fromEnvironment_;
  QPointer<QObject> owner_;
  bool mayAsk_;
  std::vector<ProxyCredentials> offered_;
  bool givenUp_ = false;
};

}  // namespace desk
