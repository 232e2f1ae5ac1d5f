// SPDX-License-Identifier: MIT
#include "desk_service.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTime>

namespace deskservice {

namespace {

constexpr auto kWebSession = "DESKSESSION";
constexpr auto kServiceSession = "DESKAUTH";

// Accepts only a whole number of at least 1, so every "from K" fault, the status and the delay are
// 1 or more. Text such as "0", "-5" or "abc" yields false. The value is written even when false is
// returned: "0" leaves 0 behind.
bool ParseCount(const QString& text, int& value) {
  bool ok = false;
  value = text.toInt(&ok);
  return ok && value >= 1;
}

// Reads a page from the Qt resource tree under ":/web/". If the resource cannot be opened, the
// page text becomes "page missing: " plus the name, so the route still answers with status 200
// instead of failing.
QByteArray Page(const char* name) {
  QFile file(QStringLiteral(":/web/%1").arg(QLatin1String(name)));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("page missing: ") + name;
  return file.readAll();
}

// Joins four 32-bit random words, each written in hexadecimal without leading zeros, so a token is
// 4 to 32 digits long. For example, the words 0x1a, 0xff00, 0x3 and 0x10 give "1aff00310".
QByteArray NewToken() {
  QByteArray token;
  for (int i = 0; i < 4; ++i) token += QByteArray::number(QRandomGenerator::global()->generate(), 16);
  return token;
}

// "E|Y|M|D|h|m|s", seven decimal numbers, as the desk program sends a record.
std::optional<StoredRecord> ParseRecord(const QString& text) {
  // Exactly seven fields are needed: "1|2024|1|2|3|4|5|6" has eight and is refused, as is a record
  // with six.
  const QStringList fields = text.split(u'|');
  if (fields.size() != 7) return std::nullopt;
  qint64 numbers[7] = {};
  for (int i = 0; i < 7; ++i) {
    const QString& field = fields[i];
    // Each field must be 1 to 12 ASCII digits, so signs, blanks and empty fields are refused. No
    // 12-digit value can overflow the qint64 that toLongLong returns.
    if (field.isEmpty() || field.size() > 12) return std::nullopt;
    for (const QChar c : field) {
      if (c < u'0' || c > u'9') return std::nullopt;
    }
    numbers[i] = field.toLongLong();
  }
  // Date and time are checked by Qt's own calendar and clock rules. "1|2023|2|29|0|0|0" is refused
  // because 2023 has no 29 February, and "1|2024|2|29|24|0|0" is refused for its hour.
  const QDate date(static_cast<int>(numbers[1]), static_cast<int>(numbers[2]), static_cast<int>(numbers[3]));
  if (!date.isValid() ||
      !QTime::isValid(static_cast<int>(numbers[4]), static_cast<int>(numbers[5]), static_cast<int>(numbers[6]))) {
    return std::nullopt;
  }
  // The stored time is normalized while raw keeps the text as sent, which /records returns. For
  // example, "7|2024|3|5|8|0|9" is stored with time "2024-03-05 08:00:09".
  const QTime time(static_cast<int>(numbers[4]), static_cast<int>(numbers[5]), static_cast<int>(numbers[6]));
  StoredRecord record;
  record.enroll = numbers[0];
  record.time = date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
  record.raw = text;
  return record;
}

}  // namespace

// Encodes with the GBK codec before hashing, so a non-ASCII password hashes to the bytes GBK gives
// it, while an ASCII password hashes to its ASCII bytes. toHex gives lowercase digits, which is
// why main lowers a digest given on the command line.
QString DigestOf(const QString& password) {
  QStringEncoder gbk("GBK");
  const QByteArray bytes = gbk.encode(password);
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Splits at the first '=', so "login=a=b" sets the answer "a=b". Flag faults take no argument:
// "probe-zero=1" falls through to "unknown fault". "login" needs an argument, and "login" without
// one is unknown. A counted fault without '=' parses an empty argument and is reported as a bad
// argument. Repeating a fault overwrites its earlier value.
bool Faults::add(const QString& fault, QString& error) {
  const qsizetype equals = fault.indexOf(u'=');
  const QString name = equals < 0 ? fault : fault.left(equals);
  const QString argument = equals < 0 ? QString() : fault.mid(equals + 1);
  const bool hasArgument = equals >= 0;
  bool ok = true;
  if (name == u"probe-zero" && !hasArgument) {
    probeZero = true;
  } else if (name == u"login" && hasArgument) {
    loginAnswer = argument.toUtf8();
  } else if (name == u"login-newline" && !hasArgument) {
    loginNewline = true;
  } else if (name == u"upload-newline" && !hasArgument) {
    uploadNewline = true;
  } else if (name == u"upload-fail-from") {
    ok = ParseCount(argument, uploadFailFrom);
  } else if (name == u"upload-other-from") {
    ok = ParseCount(argument, uploadOtherFrom);
  } else if (name == u"upload-drop-from") {
    ok = ParseCount(argument, uploadDropFrom);
  } else if (name == u"upload-silent-from") {
    ok = ParseCount(argument, uploadSilentFrom);
  } else if (name == u"upload-status-from") {
    const QStringList parts = argument.split(u',');
    // Both numbers must be at least 1 and the status must lie between 200 and 599. For example,
    // "3,503" answers the third and every later upload with status 503, while "3" alone has one
    // part and is refused.
    ok = parts.size() == 2 && ParseCount(parts[0], uploadStatusFrom) && ParseCount(parts[1], uploadStatus) &&
         uploadStatus >= 200 && uploadStatus <= 599;
  } else if (name == u"upload-answer") {
    const qsizetype comma = argument.indexOf(u',');
    int index = 0;
    // comma > 0 requires an index before the comma. The text after the first comma may hold more
    // commas or be empty: "2,-3,x" answers the second upload with "-3,x". A later entry for the
    // same index replaces the earlier one.
    ok = comma > 0 && ParseCount(argument.left(comma), index);
    if (ok) uploadAnswers.insert(index, argument.mid(comma + 1).toUtf8());
  } else if (name == u"slow") {
    ok = ParseCount(argument, slowMs);
  } else {
    error = QStringLiteral("unknown fault: %1").arg(fault);
    return false;
  }
  if (!ok) error = QStringLiteral("bad argument for fault: %1").arg(fault);
  return ok;
}

// An empty digest falls back to the digest of "demo", so with no password options the service
// accepts the password demo.
DeskService::DeskService(Options options) : options_(std::move(options)) {
  if (options_.passwordDigest.isEmpty()) options_.passwordDigest = DigestOf(QStringLiteral("demo"));
}

// Must succeed before handle is used. Members are seeded in list order, and the first failure
// stops the seeding, so members seeded earlier stay stored. The request log is opened for
// appending, so lines from earlier runs are kept.
bool DeskService::start(QString& error) {
  if (!store_.open(options_.database)) {
    error = QStringLiteral("cannot open the database %1: %2").arg(options_.database, store_.errorText());
    return false;
  }
  for (const auto& [card, name] : options_.seedMembers) {
    if (!store_.putMember(card, name)) {
      error = QStringLiteral("cannot seed member %1").arg(card);
      return false;
    }
  }
  if (!options_.requestLog.isEmpty()) {
    requestLog_.setFileName(options_.requestLog);
    if (!requestLog_.open(QIODevice::WriteOnly | QIODevice::Append)) {
      error = QStringLiteral("cannot open the request log %1").arg(options_.requestLog);
      return false;
    }
  }
  return true;
}

// targets_ keeps every logged target in memory for the lifetime of the service, and /requests
// lists them.
void DeskService::logTarget(const QByteArray& target) {
  targets_.append(target);
  if (requestLog_.isOpen()) {
    requestLog_.write(target + '\n');
    // Flushed before the answer goes out, so a client that has its answer
    // finds the line in the file.
    requestLog_.flush();
  }
}

// /records and /requests match on the path whatever the method and bypass logging. Every other
// request is logged first, including non-GET requests and unknown paths. slowMs then delays every
// routed answer, 405 and 404 included.
Answer DeskService::handle(const Request& request) {
  // The inspection routes serve tests: not logged, never delayed or faulted.
  if (request.path == "/records") {
    QByteArray body;
    // Gives each record's raw upload text, one per line, in the order the store returns them.
    for (const StoredRecord& record : store_.records()) body += record.raw.toUtf8() + '\n';
    return Answer::text(body);
  }
  if (request.path == "/requests") {
    QByteArray body;
    for (const QByteArray& target : targets_) body += target + '\n';
    return Answer::text(body);
  }
  logTarget(request.target);
  // The method is compared byte for byte, so "get" or "POST" gets 405.
  Answer answer = request.method == "GET" ? route(request) : Answer::text("GET only", 405);
  if (options_.faults.slowMs > 0) answer.delayMs = options_.faults.slowMs;
  return answer;
}

Answer DeskService::route(const Request& request) {
  const QByteArray& path = request.path;
  if (path == "/probe") return probe();
  if (path == "/") return loginPage(QString());
  if (path == "/login") return webLogin(request);
  if (path == "/member") return memberPage(request);
  if (path == "/plain") return Answer::html(Page("plain.html"));
  if (path == "/checklogin") return checkLogin(request);
  if (path == "/attendance") return upload(request);
  // Repeated Cookie lines arrive joined with "; " by the HTTP parser, so this shows them as one
  // line.
  if (path == "/cookies") return Answer::text(request.headers.value("cookie"));
  // Headers come out in QMap order, sorted by lowercase name, not in the order they arrived.
  if (path == "/headers") {
    QByteArray body;
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header) {
      body += header.key() + ": " + header.value() + '\n';
    }
    return Answer::text(body);
  }
  // A new connection gives 1 and the next request on the same kept-alive connection gives 2, so a
  // client can see whether its connection was reused.
  if (path == "/connection") return Answer::text(QByteArray::number(request.sequence));
  if (path == "/echo") return echo(request);
  if (path == "/status") {
    // A missing or non-numeric code reads as 0 and answers 400.
    const int status = request.parameters().value(QStringLiteral("code")).toInt();
    if (status >= 200 && status <= 599) return Answer::text("status " + QByteArray::number(status), status);
    return Answer::text("bad code", 400);
  }
  return Answer::text("not found", 404);
}

Answer DeskService::probe() const { return Answer::text(options_.faults.probeZero ? "0" : "1"); }

// Placeholders get HTML-escaped text, so an empty error leaves the error spot blank. Every
// occurrence is replaced.
Answer DeskService::loginPage(const QString& error) const {
  QByteArray page = Page("login.html");
  page.replace("{{error}}", error.toHtmlEscaped().toUtf8());
  page.replace("{{company}}", options_.company.toHtmlEscaped().toUtf8());
  return Answer::html(page);
}

// The web form carries the plain password, which is digested here and compared with the stored
// digest. Company, user name and digest must all match exactly. Each success adds a new token to
// sessions_, and nothing removes tokens, so earlier sessions stay valid.
Answer DeskService::webLogin(const Request& request) {
  const QMap<QString, QString> parameters = request.parameters();
  const bool accepted = parameters.value(QStringLiteral("company")) == options_.company &&
                        parameters.value(QStringLiteral("username")) == options_.userName &&
                        DigestOf(parameters.value(QStringLiteral("password"))) == options_.passwordDigest;
  if (!accepted) return loginPage(QStringLiteral("公司、用户名或密码错误"));
  const QByteArray token = NewToken();
  sessions_.insert(token);
  Answer answer = Answer::redirect("/member");
  answer.headers.append({"Set-Cookie", QByteArray(kWebSession) + '=' + token + "; Path=/; HttpOnly"});
  return answer;
}

Answer DeskService::memberPage(const Request& request) const {
  const bool demo = request.parameters().value(QStringLiteral("demo")) == u"1";
  // With demo=1 the session check is skipped. Otherwise a missing or unknown cookie value
  // redirects to the login page.
  if (!demo && !sessions_.contains(request.cookies().value(kWebSession))) return Answer::redirect("/");
  QJsonObject members;
  const QMap<QString, QString> table = store_.members();
  for (auto it = table.begin(); it != table.end(); ++it) members.insert(it.key(), it.value());
  // Inside a script element "<" could end it; JSON lets it be escaped.
  QByteArray json = QJsonDocument(members).toJson(QJsonDocument::Compact);
  json.replace("<", "\\u003c");
  QByteArray page = Page("member.html");
  // In demo mode the page shows a fixed label instead of the configured user name.
  page.replace("{{user}}", (demo ? QStringLiteral("演示") : options_.userName).toHtmlEscaped().toUtf8());
  page.replace("{{members}}", json);
  return Answer::html(page);
}

// An empty list accepts every serial, including an empty or missing sn parameter.
bool DeskService::serialAccepted(const QString& serial) const {
  return options_.serials.isEmpty() || options_.serials.contains(serial);
}

// The password parameter is compared with the stored digest itself, so a client must send the
// digest here. Sending the plain password "demo" does not match.
bool DeskService::credentialsMatch(const QMap<QString, QString>& parameters) const {
  return parameters.value(QStringLiteral("username")) == options_.userName &&
         parameters.value(QStringLiteral("password")) == options_.passwordDigest;
}

// A login fault replaces the whole answer before any check. Credentials are checked before the
// serial, so wrong credentials with a bad serial answer "-1". The cookie token is new on each call
// and is not kept, so no later route checks it.
Answer DeskService::checkLogin(const Request& request) {
  if (options_.faults.loginAnswer) return Answer::text(*options_.faults.loginAnswer);
  const QMap<QString, QString> parameters = request.parameters();
  if (!credentialsMatch(parameters)) return Answer::text("-1");
  if (!serialAccepted(parameters.value(QStringLiteral("sn")))) return Answer::text("-2");
  Answer answer = Answer::text(options_.faults.loginNewline ? "1\r\n" : "1");
  // Like a real service, the login opens a session that later requests carry.
  answer.headers.append({"Set-Cookie", QByteArray(kServiceSession) + '=' + NewToken() + "; Path=/"});
  return answer;
}

Answer DeskService::upload(const Request& request) {
  // uploads_ counts every GET of /attendance, including uploads answered by a fault or refused, so
  // "from K" counts requests, not stored records.
  const int index = ++uploads_;
  const Faults& faults = options_.faults;
  // A start of 0 means the fault is off. For example, with uploadFailFrom 3, uploads 1 and 2 run
  // normally and upload 3 and every later one answer "-3".
  const auto from = [index](int start) { return start > 0 && index >= start; };
  // When several faults reach the same index, this order decides: drop, silent, status, fail,
  // other, then a per-index answer.
  if (from(faults.uploadDropFrom)) {
    Answer answer;
    answer.kind = Answer::Kind::Drop;
    return answer;
  }
  if (from(faults.uploadSilentFrom)) {
    Answer answer;
    answer.kind = Answer::Kind::Silent;
    return answer;
  }
  if (from(faults.uploadStatusFrom)) return Answer::text("service error", faults.uploadStatus);
  if (from(faults.uploadFailFrom)) return Answer::text("-3");
  if (from(faults.uploadOtherFrom)) return Answer::text("0");
  if (faults.uploadAnswers.contains(index)) return Answer::text(faults.uploadAnswers.value(index));

  const QMap<QString, QString> parameters = request.parameters();
  // Unlike checkLogin, an upload also needs the company parameter to match.
  if (!credentialsMatch(parameters) || parameters.value(QStringLiteral("company")) != options_.company) {
    return Answer::text("-1");
  }
  const QString serial = parameters.value(QStringLiteral("sn"));
  if (!serialAccepted(serial)) return Answer::text("-2");
  std::optional<StoredRecord> record = ParseRecord(parameters.value(QStringLiteral("record")));
  if (!record) return Answer::text("0");
  record->company = options_.company;
  record->userName = options_.userName;
  record->serialNumber = serial;
  // A duplicate gets options_.duplicateAnswer, which is "1" by default, the same text as a new
  // record unless uploadNewline is on.
  switch (store_.addRecord(*record)) {
    case RecordStore::AddResult::Added: return Answer::text(faults.uploadNewline ? "1\n" : "1");
    case RecordStore::AddResult::Duplicate: return Answer::text(options_.duplicateAnswer);
    case RecordStore::AddResult::Error: break;
  }
  return Answer::text("database error", 500);
}

Answer DeskService::echo(const Request& request) const {
  // The text is echoed as raw decoded bytes. The framing parameter selects chunked or close
  // framing. "drop-after" keeps Content-Length framing but closes after writing, without a
  // Connection: close header.
  const QMap<QString, QByteArray> parameters = request.rawParameters();
  Answer answer = Answer::text(parameters.value(QStringLiteral("text")));
  const QByteArray framing = parameters.value(QStringLiteral("framing"));
  if (framing == "chunked") answer.framing = Answer::Framing::Chunked;
  if (framing == "close") answer.framing = Answer::Framing::Close;
  if (framing == "drop-after") answer.closeAfter = true;
  return answer;
}

}  // namespace deskservice
