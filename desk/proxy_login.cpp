// SPDX-License-Identifier: MIT
#include "desk/proxy_login.h"

#include "desk/log.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace desk {

namespace {

// A variable as libcurl reads it: unset and empty are the same.
QByteArray Variable(const char* name) { return qgetenv(name); }

// Owns one libcurl URL handle for a scope; curl_url() may give a null handle, which Parse checks
// before use.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
};

// A proxy address as libcurl's own parser reads a proxy (a scheme guessed
// when missing).
bool Parse(CurlUrl& url, const QByteArray& address) {
  // An empty address is refused before parsing. CURLU_GUESS_SCHEME lets a bare "host:3128" parse,
  // and CURLU_NON_SUPPORT_SCHEME keeps a scheme this libcurl cannot fetch from being rejected.
  return !address.isEmpty() && url.handle != nullptr &&
         curl_url_set(url.handle, CURLUPART_URL, address.constData(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) ==
             CURLUE_OK;
}

std::optional<QByteArray> Part(CurlUrl& url, CURLUPart part, unsigned int flags) {
  char* value = nullptr;
  // A missing part (no user in the address, say) gives nullopt; a found one is copied, then the
  // libcurl string is freed.
  if (curl_url_get(url.handle, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  QByteArray bytes(value);
  curl_free(value);
  return bytes;
}

// One part of a proxy address, percent-decoded on request.
std::optional<QByteArray> AddressPart(const QByteArray& address, CURLUPart part, unsigned int flags) {
  CurlUrl url;
  if (!Parse(url, address)) return std::nullopt;
  return Part(url, part, flags);
}

// An empty host never matches, not even another empty one.
bool SameHost(const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// Looked up in order, the first non-empty value wins. "https": https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY; "http": http_proxy, all_proxy, ALL_PROXY.
QByteArray EnvironmentProxyAddress(const QString& scheme) {
  const QString lower = scheme.toLower();
  // libcurl never reads HTTP_PROXY: a web server's CGI programs get the
  // client's "Proxy:" header under that name.
  QByteArray address = Variable((lower + QStringLiteral("_proxy")).toLatin1().constData());
  if (address.isEmpty() && lower != QLatin1String("http")) {
    address = Variable((lower.toUpper() + QStringLiteral("_PROXY")).toLatin1().constData());
  }
  if (address.isEmpty()) address = Variable("all_proxy");
  if (address.isEmpty()) address = Variable("ALL_PROXY");
  return address;
}

QString ProxyAddressHost(const QByteArray& address) {
  const std::optional<QByteArray> host = AddressPart(address, CURLUPART_HOST, 0);
  if (!host) return {};
  QString name = QString::fromUtf8(*host).toLower();
  // An IPv6 literal comes in brackets; the browser names the proxy without.
  if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
  return name;
}

std::optional<ProxyCredentials> CredentialsInProxyAddress(const QByteArray& address) {
  const std::optional<QByteArray> user = AddressPart(address, CURLUPART_USER, CURLU_URLDECODE);
  // Nullopt only without a user; a user without a password gives an empty password.
  if (!user) return std::nullopt;
  const std::optional<QByteArray> password = AddressPart(address, CURLUPART_PASSWORD, CURLU_URLDECODE);
  return ProxyCredentials{QString::fromUtf8(*user), password ? QString::fromUtf8(*password) : QString()};
}

QByteArray ProxyAddressWithoutLogin(const QByteArray& address) {
  CurlUrl url;
  if (!Parse(url, address)) return {};
  // Setting a part to null clears it; the address is then put back together without the login.
  curl_url_set(url.handle, CURLUPART_USER, nullptr, 0);
  curl_url_set(url.handle, CURLUPART_PASSWORD, nullptr, 0);
  return Part(url, CURLUPART_URL, 0).value_or(QByteArray());
}

std::optional<ProxyCredentials> EnvironmentCredentialsFor(const QString& scheme, const QString& proxyHost) {
  // The scheme's own address comes first, then every other variable libcurl may read; a matching
  // host without a login is skipped, so a later variable can still supply one.
  QList<QByteArray> addresses{EnvironmentProxyAddress(scheme)};
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    addresses.append(Variable(name));
  }
  for (const QByteArray& address : addresses) {
    if (!SameHost(ProxyAddressHost(address), proxyHost)) continue;
    if (auto credentials = CredentialsInProxyAddress(address)) return credentials;
  }
  return std::nullopt;
}

// One store for the whole process, so an answer given in one challenge serves later ones.
ProxyLoginSession& ProxyLoginSession::instance() {
  static ProxyLoginSession session;
  return session;
}

ProxyLoginSession::Entry* ProxyLoginSession::find(const QString& proxyHost) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return SameHost(entry.proxyHost, proxyHost); });
  return found == entries_.end() ? nullptr : &*found;
}

const ProxyLoginSession::Entry* ProxyLoginSession::find(const QString& proxyHost) const {
  // Shares the non-const lookup, which changes nothing.
  return const_cast<ProxyLoginSession*>(this)->find(proxyHost);
}

ProxyLoginSession::Entry& ProxyLoginSession::entry(const QString& proxyHost) {
  if (Entry* found = find(proxyHost)) return *found;
  // A new host starts with no answer and not declined.
  entries_.push_back({proxyHost, std::nullopt, false});
  return entries_.back();
}

std::optional<ProxyCredentials> ProxyLoginSession::answerFor(const QString& proxyHost) const {
  const Entry* found = find(proxyHost);
  return found != nullptr ? found->answer : std::nullopt;
}

void ProxyLoginSession::remember(const QString& proxyHost, const ProxyCredentials& credentials) {
  Entry& remembered = entry(proxyHost);
  remembered.answer = credentials;
  // A fresh answer lifts an earlier decline.
  remembered.declined = false;
}

bool ProxyLoginSession::declined(const QString& proxyHost) const {
  const Entry* found = find(proxyHost);
  return found != nullptr && found->declined;
}

// Keeps any remembered answer; answerFor still returns it.
void ProxyLoginSession::decline(const QString& proxyHost) { entry(proxyHost).declined = true; }

void ProxyLoginSession::clear() { entries_.clear(); }

ProxyChallenge::ProxyChallenge(QString proxyHost, std::optional<ProxyCredentials> fromEnvironment, QObject* owner,
                               bool mayAsk)
    : proxyHost_(std::move(proxyHost)), fromEnvironment_(std::move(fromEnvironment)), owner_(owner), mayAsk_(mayAsk) {}

void ProxyChallenge::alreadyOffered(const ProxyCredentials& credentials) {
  // Each credential is kept once, compared by user and password.
  if (!offered(credentials)) offered_.push_back(credentials);
}

bool ProxyChallenge::offered(const ProxyCredentials& credentials) const {
  return std::find(offered_.begin(), offered_.end(), credentials) != offered_.end();
}

std::optional<ProxyCredentials> ProxyChallenge::offer(const ProxyCredentials& credentials, const char* source) {
  alreadyOffered(credentials);
  // The user name is no secret and tells support whose login it was; the
  // password never goes to the log.
  qCInfo(logService).noquote() << "proxy" << proxyHost_ << "asks for a login: answered with user" << credentials.user
                               << source;
  return credentials;
}

// Each call gives the next untried login for this challenge: the environment's, then the one
// remembered for the host, then the operator's. Example: when the proxy turns down the environment
// login and next is called again, the remembered one is offered if it differs; once that is turned
// down too, the operator is asked with refused set.
std::optional<ProxyCredentials> ProxyChallenge::next() {
  ProxyLoginSession& session = ProxyLoginSession::instance();
  if (fromEnvironment_ && !offered(*fromEnvironment_)) return offer(*fromEnvironment_, "from the environment");
  if (const auto known = session.answerFor(proxyHost_); known && !offered(*known)) {
    return offer(*known, "given by the operator earlier");
  }
  // Without leave to ask, or after the operator cancelled for this host, the challenge gives up.
  if (!mayAsk_ || session.declined(proxyHost_)) {
    // The browser retries a refused request many times over; once is
    // enough in the log.
    if (!givenUp_) qCWarning(logService).noquote() << "proxy" << proxyHost_ << "asks for a login that is not known";
    givenUp_ = true;
    return std::nullopt;
  }
  // Anything already offered in this challenge was turned down, so the question says so.
  const bool refused = !offered_.empty();
  const std::optional<ProxyCredentials> answer = askProxyLogin(owner_, proxyHost_, refused);
  if (!answer) {
    qCInfo(logService).noquote() << "proxy" << proxyHost_ << "login: the operator cancelled";
    // Later challenges for this host then stop asking, until a remember for the host lifts the
    // decline.
    session.decline(proxyHost_);
    return std::nullopt;
  }
  // Stored before it is offered, so the next challenge offers it without asking.
  session.remember(proxyHost_, *answer);
  return offer(*answer, "given by the operator");
}

}  // namespace desk
