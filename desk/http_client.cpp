// SPDX-License-Identifier: MIT
// The client is libcurl's multi interface driven by the thread's Qt event
// loop: curl says which sockets to watch and when to wake it, QSocketNotifier
// and a QTimer tell it when that happens, and get() waits in a nested
// QEventLoop meanwhile. Nothing runs on another thread, so a client destroyed
// by a handler during the wait simply ends the transfer.
//
// libcurl sends the request target as it is given (no QUrl, which would
// rewrite '|' and %41): the service receives the record text
// "15|2014|3|7|..." and the encoded names exactly as built.
#include "desk/http_client.h"

#include "desk/log.h"
#include "desk/proxy_login.h"
#include "desk/text/ascii.h"
#include "desk/text/gbk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <map>
#include <utility>

namespace desk {

namespace {

constexpr auto kDefaultUserAgent = "memberdesk/1.0";

// An option and its name, for the message when libcurl refuses it.
#define CURL_OPTION(option) option, #option

// Limits that keep a hostile or broken server from taking all memory: the
// service's answers are a few bytes, its pages a few kilobytes.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

void InitialiseCurlOnce() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

bool IsHttpAddress(const QByteArray& url) {
  const QByteArray lower = url.left(8).toLower();
  return lower.startsWith("http://") || lower.startsWith("https://");
}

// Bytes that would break the request line are the only ones escaped; a
// fragment never leaves the client.
QByteArray WireUrl(const QByteArray& url) {
  const qsizetype fragment = url.indexOf('#');
  const QByteArray sent = fragment < 0 ? url : url.left(fragment);
  QByteArray out;
  out.reserve(sent.size());
  for (const char c : sent) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      ascii::AppendPercentEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

QByteArray HeaderValue(QByteArray value) {
  value.replace('\r', ' ');
  value.replace('\n', ' ');
  return value;
}

// Adds the caller's PEM authorities to the ones the TLS library loaded from
// the system. (The OpenSSL flavour of libcurl; a Windows build with another
// TLS backend needs its own way.)
CURLcode AddAuthorities(CURL*, void* sslContext, void* pem) {
  const auto& certificates = *static_cast<const QByteArray*>(pem);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  BIO* input = BIO_new_mem_buf(certificates.constData(), static_cast<int>(certificates.size()));
  if (input == nullptr) return CURLE_OUT_OF_MEMORY;
  while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, certificate);  // one already present is no error here
    X509_free(certificate);
  }
  BIO_free(input);
  return CURLE_OK;
}

// Keeps the first option libcurl refused, and why.
void NoteRefusal(QString& refused, const char* option, const char* reason) {
  if (!refused.isEmpty()) return;
  refused = QStringLiteral("libcurl refused %1 (%2)").arg(QLatin1String(option), QString::fromUtf8(reason));
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options)
      : options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
    InitialiseCurlOnce();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (multi_ == nullptr || easy_ == nullptr) return;
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    configure();
    // A client that would run on a default it was not meant to (no time
    // limit, no size limit, other protocols) makes no request at all.
    if (!refusal_.isEmpty()) {
      qCCritical(logService).noquote() << "the HTTP client cannot be set up:" << refusal_;
    }
  }

  ~CurlHttpClient() override {
    *alive_ = false;
    if (activeLoop_ != nullptr) activeLoop_->quit();
    if (multi_ != nullptr) {
      // Nothing is to be watched any more; curl must not call back into a
      // client that is going away. (Clearing a callback cannot be refused,
      // and a client going away has no one to tell.)
      curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
      curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
      if (easy_ != nullptr && inMulti_) curl_multi_remove_handle(multi_, easy_);
    }
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::optional<QByteArray> get(const QByteArray& url) override {
    if (busy_ || multi_ == nullptr || easy_ == nullptr || QCoreApplication::instance() == nullptr) {
      return std::nullopt;
    }
    if (!IsHttpAddress(url)) {
      qCWarning(logService).noquote() << "GET" << LoggedTarget(url) << "not made: not an http:// or https:// address";
      return std::nullopt;
    }
    if (!refusal_.isEmpty()) {
      qCWarning(logService).noquote() << "GET" << LoggedTarget(url) << "not made: the HTTP client is not set up ("
                                      << refusal_ << ")";
      return std::nullopt;
    }
    const QByteArray wireUrl = WireUrl(url);
    if (curl_easy_setopt(easy_, CURLOPT_URL, wireUrl.constData()) != CURLE_OK) return std::nullopt;

    busy_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // The proxy the environment names for this address and the login it
    // carries. The operator's answer of this session goes along from the
    // start: the operator was asked because that login was missing or
    // refused.
    const QByteArray proxyAddress = EnvironmentProxyAddress(QString::fromLatin1(url.left(url.indexOf(':'))));
    const QString proxyHost = ProxyAddressHost(proxyAddress);
    const std::optional<ProxyCredentials> inAddress = CredentialsInProxyAddress(proxyAddress);
    std::optional<ProxyCredentials> sent = ProxyLoginSession::instance().answerFor(proxyHost);
    std::optional<ProxyChallenge> challenge;
    std::optional<QByteArray> answer;
    while (useProxyLogin(url, proxyAddress, sent)) {
      const Outcome outcome = transfer(wireUrl, answer);
      if (!*alive) return std::nullopt;  // destroyed while waiting: touch nothing
      if (outcome != Outcome::ProxyWantsLogin || proxyHost.isEmpty()) break;
      if (!challenge) {
        challenge.emplace(proxyHost, inAddress, options_.proxyLoginOwner, options_.proxyLoginOwner != nullptr);
        // What went with the first transfer: the session's answer, or the
        // address's own login (which libcurl sends by itself).
        if (sent) {
          challenge->alreadyOffered(*sent);
        } else if (inAddress) {
          challenge->alreadyOffered(*inAddress);
        }
      }
      // The operator may be asked: the event loop runs meanwhile.
      sent = challenge->next();
      if (!*alive) return std::nullopt;
      if (!sent) break;
    }
    busy_ = false;
    return answer;
  }

 private:
  enum class Outcome { Answered, Failed, ProxyWantsLogin };

  // The proxy's login to send. libcurl prefers a login in the proxy's
  // address to the one it is given, so an address that carries one is
  // passed without it when another login is to go. False (logged, no
  // request made) when libcurl refuses one of the settings: the request
  // would go with another login than meant.
  bool useProxyLogin(const QByteArray& url, const QByteArray& proxyAddress,
                     const std::optional<ProxyCredentials>& login) {
    const QByteArray user = login ? login->user.toUtf8() : QByteArray();
    const QByteArray password = login ? login->password.toUtf8() : QByteArray();
    const QByteArray proxy =
        login && CredentialsInProxyAddress(proxyAddress) ? ProxyAddressWithoutLogin(proxyAddress) : QByteArray();
    QString refused;
    const bool set = setOption(refused, CURL_OPTION(CURLOPT_PROXY), proxy.isEmpty() ? nullptr : proxy.constData()) &&
                     setOption(refused, CURL_OPTION(CURLOPT_PROXYUSERNAME), login ? user.constData() : nullptr) &&
                     setOption(refused, CURL_OPTION(CURLOPT_PROXYPASSWORD), login ? password.constData() : nullptr);
    if (!set) qCWarning(logService).noquote() << "GET" << LoggedTarget(url) << "not made:" << refused;
    return set;
  }

  // Sets one option of the transfer (of the multi handle). A refusal is
  // written to `refused`, when it holds none yet, as the option's name and
  // libcurl's reason.
  template <typename Value>
  bool setOption(QString& refused, CURLoption option, const char* name, Value value) {
    const CURLcode result = curl_easy_setopt(easy_, option, value);
    if (result != CURLE_OK) NoteRefusal(refused, name, curl_easy_strerror(result));
    return result == CURLE_OK;
  }

  template <typename Value>
  bool setMultiOption(QString& refused, CURLMoption option, const char* name, Value value) {
    const CURLMcode result = curl_multi_setopt(multi_, option, value);
    if (result != CURLM_OK) NoteRefusal(refused, name, curl_multi_strerror(result));
    return result == CURLM_OK;
  }

  // One transfer of the request, waited for in a nested event loop; logged
  // with its target, status and duration. `answer` gets the body of a 2xx
  // answer, nullopt otherwise.
  Outcome transfer(const QByteArray& wireUrl, std::optional<QByteArray>& answer) {
    answer.reset();
    body_.clear();
    headerBytes_ = 0;
    headersEnded_ = false;
    contentLength_.reset();
    lengthsDisagree_ = false;
    finished_ = false;
    result_ = CURLE_OK;
    QElapsedTimer duration;
    duration.start();
    const auto logged = [&](const QString& outcome) {
      qCInfo(logService).noquote() << QStringLiteral("GET %1 -> %2, %3 ms")
                                          .arg(QString::fromUtf8(LoggedTarget(wireUrl)), outcome)
                                          .arg(duration.elapsed());
    };
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      logged(QStringLiteral("not started"));
      return Outcome::Failed;
    }
    inMulti_ = true;

    const std::shared_ptr<bool> alive = alive_;
    QEventLoop loop;
    activeLoop_ = &loop;
    // curl asked for its first wake-up while the handle was added; the
    // transfer may even have ended already.
    if (!finished_) loop.exec();
    if (!*alive) return Outcome::Failed;  // destroyed while waiting: touch nothing
    activeLoop_ = nullptr;
    if (inMulti_) {
      // The loop ended without the transfer (the application is quitting).
      curl_multi_remove_handle(multi_, easy_);
      inMulti_ = false;
    }
    if (!finished_) {
      logged(QStringLiteral("not finished"));
      return Outcome::Failed;
    }
    long status = 0;
    long connectStatus = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (status == 407 || connectStatus == 407) {
      logged(QStringLiteral("407, the proxy asks for a login"));
      return Outcome::ProxyWantsLogin;
    }
    if (result_ != CURLE_OK) {
      logged(QStringLiteral("failed: %1").arg(QString::fromUtf8(curl_easy_strerror(result_))));
      return Outcome::Failed;
    }
    // libcurl takes a connection closed in the middle of the headers for an
    // answer without a body; it is a broken answer.
    if (!headersEnded_ || lengthsDisagree_) {
      logged(QStringLiteral("failed: the answer broke off"));
      return Outcome::Failed;
    }
    logged(QStringLiteral("%1, %2 bytes").arg(status).arg(body_.size()));
    if (status < 200 || status > 299) return Outcome::Failed;
    answer = std::exchange(body_, {});
    return Outcome::Answered;
  }

  struct Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  // Every option the client relies on; the first that libcurl refuses is
  // kept in refusal_.
  void configure() {
    QString& refused = refusal_;
    setMultiOption(refused, CURL_OPTION(CURLMOPT_SOCKETFUNCTION), &CurlHttpClient::onSocket);
    setMultiOption(refused, CURL_OPTION(CURLMOPT_SOCKETDATA), this);
    setMultiOption(refused, CURL_OPTION(CURLMOPT_TIMERFUNCTION), &CurlHttpClient::onTimer);
    setMultiOption(refused, CURL_OPTION(CURLMOPT_TIMERDATA), this);

    setOption(refused, CURL_OPTION(CURLOPT_NOSIGNAL), 1L);
    setOption(refused, CURL_OPTION(CURLOPT_PROTOCOLS_STR), "http,https");
    setOption(refused, CURL_OPTION(CURLOPT_FOLLOWLOCATION), 0L);
    // The target goes out as built: no "/../" folding, no user name taken
    // from the address.
    setOption(refused, CURL_OPTION(CURLOPT_PATH_AS_IS), 1L);
    setOption(refused, CURL_OPTION(CURLOPT_DISALLOW_USERNAME_IN_URL), 1L);
    setOption(refused, CURL_OPTION(CURLOPT_TIMEOUT_MS), static_cast<long>(std::max(options_.timeoutMs, 1)));
    setOption(refused, CURL_OPTION(CURLOPT_MAXFILESIZE_LARGE), static_cast<curl_off_t>(kMaxBodyBytes));
    // Proxies from the environment (libcurl's default); the proxy chooses
    // its authentication scheme. Windows keeps its proxy in the system's
    // Internet settings, which libcurl does not read: the Windows build has
    // to pass them as CURLOPT_PROXY itself.
    setOption(refused, CURL_OPTION(CURLOPT_PROXYAUTH), static_cast<long>(CURLAUTH_ANY));

    const QByteArray userAgent =
        HeaderValue(options_.userAgent.isEmpty() ? QByteArray(kDefaultUserAgent) : options_.userAgent);
    setOption(refused, CURL_OPTION(CURLOPT_USERAGENT), userAgent.constData());
    // libcurl sends "Accept: */*" unless told otherwise; "Accept:" drops it.
    acceptHeader_ = "Accept:";
    if (!options_.accept.isEmpty()) acceptHeader_ += ' ' + HeaderValue(options_.accept);
    headers_ = curl_slist_append(nullptr, acceptHeader_.constData());
    if (headers_ == nullptr && refused.isEmpty()) refused = QStringLiteral("libcurl could not hold the Accept header");
    setOption(refused, CURL_OPTION(CURLOPT_HTTPHEADER), headers_);
    // An empty cookie file switches the cookie engine on for this handle only.
    if (options_.keepCookies) setOption(refused, CURL_OPTION(CURLOPT_COOKIEFILE), "");

    if (!options_.extraCaCertificatesPem.isEmpty()) {
      setOption(refused, CURL_OPTION(CURLOPT_SSL_CTX_FUNCTION), &AddAuthorities);
      setOption(refused, CURL_OPTION(CURLOPT_SSL_CTX_DATA), &options_.extraCaCertificatesPem);
    }

    setOption(refused, CURL_OPTION(CURLOPT_WRITEFUNCTION), &CurlHttpClient::onBody);
    setOption(refused, CURL_OPTION(CURLOPT_WRITEDATA), this);
    setOption(refused, CURL_OPTION(CURLOPT_HEADERFUNCTION), &CurlHttpClient::onHeader);
    setOption(refused, CURL_OPTION(CURLOPT_HEADERDATA), this);
  }

  // Returning less than was offered ends the transfer with a write error.
  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto& client = *static_cast<CurlHttpClient*>(self);
    const size_t bytes = size * count;
    if (client.body_.size() + static_cast<qsizetype>(bytes) > kMaxBodyBytes) return 0;
    client.body_.append(data, static_cast<qsizetype>(bytes));
    return bytes;
  }

  // One header line at a time. Interim answers (1xx) count towards the
  // limit too: a server sending them without end is stopped here as well.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto& client = *static_cast<CurlHttpClient*>(self);
    const size_t bytes = size * count;
    client.headerBytes_ += static_cast<qsizetype>(bytes);
    if (client.headerBytes_ > kMaxHeaderBytes) return 0;
    const QByteArrayView line(data, static_cast<qsizetype>(bytes));
    if (line.startsWith("HTTP/")) {
      client.headersEnded_ = false;
      client.contentLength_.reset();
      client.lengthsDisagree_ = false;
    }
    if (line == "\r\n" || line == "\n") client.headersEnded_ = true;
    // Two lengths that disagree leave the body's end unknown; libcurl would
    // take one of them.
    constexpr QByteArrayView kLength = "content-length:";
    if (line.size() > kLength.size() && line.first(kLength.size()).compare(kLength, Qt::CaseInsensitive) == 0) {
      const QByteArray value = line.sliced(kLength.size()).trimmed().toByteArray();
      if (client.contentLength_ && *client.contentLength_ != value) client.lengthsDisagree_ = true;
      client.contentLength_ = value;
    }
    return bytes;
  }

  static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlHttpClient*>(self)->watch(socket, what);
    return 0;
  }

  static int onTimer(CURLM*, long timeoutMs, void* self) {
    auto& client = *static_cast<CurlHttpClient*>(self);
    if (timeoutMs < 0) {
      client.timer_.stop();
    } else {
      client.timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    }
    return 0;
  }

  void watch(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
      const auto found = sockets_.find(socket);
      if (found == sockets_.end()) return;
      // The notifier may be the one whose signal is being delivered now.
      for (std::unique_ptr<QSocketNotifier>* notifier : {&found->second.read, &found->second.write}) {
        if (*notifier) {
          (*notifier)->setEnabled(false);
          notifier->release()->deleteLater();
        }
      }
      sockets_.erase(found);
      return;
    }
    Watch& watch = sockets_[socket];
    const auto ensure = [&](std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type, int flag) {
      if (!notifier) {
        notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), type);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, socket, flag] { act(socket, flag); });
      }
    };
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead) ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    if (wantWrite) ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (watch.read) watch.read->setEnabled(wantRead);
    if (watch.write) watch.write->setEnabled(wantWrite);
  }

  void act(curl_socket_t socket, int flags) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, flags, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE || message->easy_handle != easy_) continue;
      result_ = message->data.result;
      finished_ = true;
      // The connection stays in the multi handle's cache for the next request.
      curl_multi_remove_handle(multi_, easy_);
      inMulti_ = false;
      if (activeLoop_ != nullptr) activeLoop_->quit();
    }
  }

  HttpClientOptions options_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  QByteArray acceptHeader_;
  std::map<curl_socket_t, Watch> sockets_;
  QTimer timer_;
  std::shared_ptr<bool> alive_;
  QEventLoop* activeLoop_ = nullptr;
  bool busy_ = false;
  bool inMulti_ = false;
  // The option libcurl refused while the client was set up; empty when
  // every one was taken.
  QString refusal_;

  // The transfer in progress.
  QByteArray body_;
  qsizetype headerBytes_ = 0;
  bool headersEnded_ = false;                // the blank line after the last answer's headers came
  std::optional<QByteArray> contentLength_;  // the last answer's first Content-Length
  bool lengthsDisagree_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

HttpClientOptions AttendanceClientOptions() {
  HttpClientOptions options;
  options.accept = "text/html, */*";
  options.userAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; .NET CLR 2.0.50727)";
  options.keepCookies = true;
  return options;
}

std::unique_ptr<HttpClient> MakeHttpClient(const HttpClientOptions& options) {
  return std::make_unique<CurlHttpClient>(options);
}

QString HttpGetText(const QString& url, int timeoutMs, QObject* proxyLoginOwner) {
  if (url.isEmpty()) return QStringLiteral("0");
  HttpClientOptions options;
  options.timeoutMs = timeoutMs;
  options.proxyLoginOwner = proxyLoginOwner;
  const std::optional<QByteArray> body = MakeHttpClient(options)->get(gbk::Encode(url));
  return body ? gbk::Decode(*body) : QStringLiteral("0");
}

QByteArray LoggedTarget(const QByteArray& url) {
  QByteArray shown = url;
  // A user name and password in the address: "scheme://user:password@host".
  const qsizetype schemeEnd = shown.indexOf("://");
  if (schemeEnd >= 0) {
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < shown.size() && !QByteArrayView("/?#").contains(shown[authorityEnd])) ++authorityEnd;
    const qsizetype at = shown.lastIndexOf('@', authorityEnd - 1);
    if (at >= authorityStart) shown.remove(authorityStart, at + 1 - authorityStart);
  }
  // Query parameters that hold a password.
  const qsizetype query = shown.indexOf('?');
  if (query < 0) return shown;
  QList<QByteArray> parameters = shown.mid(query + 1).split('&');
  for (QByteArray& parameter : parameters) {
    const qsizetype equals = parameter.indexOf('=');
    const QByteArray name = (equals < 0 ? parameter : parameter.left(equals)).toLower();
    if (equals >= 0 && (name.contains("password") || name.contains("pwd")))
      parameter = parameter.left(equals + 1) + "***";
  }
  return shown.left(query + 1) + parameters.join('&');
}

}  // namespace desk
