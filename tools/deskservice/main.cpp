// SPDX-License-Identifier: MIT
// deskservice: a stand-in for the membership and attendance web service on
// 127.0.0.1, for the desk program's demo and tests.
#include "command_line.h"
#include "desk_service.h"
#include "http_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kDescription = "Demo membership and attendance service on 127.0.0.1";

// Exit code of a wrong command line and of a service that cannot start.
constexpr int kBadArgument = 2;

// Prints to stderr and returns 2, both for a wrong command line and for a service that cannot
// start.
int Fail(const QString& message) {
  std::fprintf(stderr, "deskservice: %s\n", qPrintable(message));
  return kBadArgument;
}

// The command line as given; what each option means is read from it after.
struct CommandLine {
  // The range check on --port keeps this within 0 to 65535, so the later quint16 conversion keeps
  // the value.
  int port = 0;
  std::optional<std::string> database;
  std::optional<std::string> company;
  std::optional<std::string> user;
  std::optional<std::string> digest;
  std::optional<std::string> password;
  std::vector<std::string> serials;
  std::string requestLog;
  std::vector<std::string> seedMembers;
  // Sent for a record the store already holds. The default "1" is the same text as a newly stored
  // record.
  std::string duplicateAnswer = "1";
  std::vector<std::string> faults;
  std::optional<std::string> tlsCertificate;
  std::optional<std::string> tlsKey;
};

// Empty: go on. Otherwise exit with the value (--help, --version, or a
// wrong command line).
std::optional<int> Parse(int argc, char** argv, CommandLine& line) {
  CLI::App app{kDescription, "deskservice"};
  toolcli::set_conventions(app);
  // A repeated option takes its last value, so a script may add to a
  // command line it was given.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Writes through a callback, so an option that is not given leaves its value empty, and
  // ServiceOptions keeps the service default.
  const auto text = [&app](const std::string& name, std::optional<std::string>& value, const std::string& type,
                           const std::string& description) {
    app.add_option_function<std::string>(
           name, [&value](const std::string& given) { value = given; }, description)
        ->type_name(type);
  };
  // Each one value at a time, every one kept in order.
  const auto repeatable = [&app](const std::string& name, std::vector<std::string>& values, const std::string& type,
                                 const std::string& description) {
    // Each occurrence takes one value and TakeAll replaces the default TakeLast, so "--serial A
    // --serial B" keeps both, in order. "--serial A B" does not give B as a second serial.
    app.add_option(name, values, description)
        ->type_name(type)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  app.add_option("--port", line.port, "TCP port; 0 picks a free one [default: 0]")
      ->type_name("N")
      ->transform(toolcli::number_in(0, 65535).description(""));
  text("--db", line.database, "PATH", "SQLite database file (default: in memory)");
  text("--company", line.company, "NAME", "Company name");
  text("--user", line.user, "NAME", "Login user name");
  text("--password-digest", line.digest, "HEX", "MD5 digest of the login password");
  text("--password", line.password, "TEXT", "Login password (digest computed)");
  repeatable("--serial", line.serials, "SN", "Accepted time clock serial number (repeatable)");
  app.add_option("--request-log", line.requestLog, "File that receives every request target")->type_name("PATH");
  repeatable("--seed-member", line.seedMembers, "NUMBER=NAME", "Member looked up by card number (repeatable)");
  app.add_option("--duplicate-answer", line.duplicateAnswer, "Answer to a record already held [default: 1]")
      ->type_name("TEXT");
  repeatable("--fault", line.faults, "NAME[=ARG]", "Switch a fault on (repeatable)");
  text("--tls-cert", line.tlsCertificate, "PATH", "Serve HTTPS with this PEM certificate");
  text("--tls-key", line.tlsKey, "PATH", "PEM private key for --tls-cert");
  return toolcli::parse(app, argc, argv, kBadArgument);
}

// Reads the std::string bytes as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The service's options from the command line; an error text for a member
// or a fault it cannot take.
std::optional<deskservice::Options> ServiceOptions(const CommandLine& line, QString& error) {
  deskservice::Options options;
  options.port = static_cast<quint16>(line.port);
  if (line.database) options.database = Text(*line.database);
  if (line.company) options.company = Text(*line.company);
  if (line.user) options.userName = Text(*line.user);
  // The digest option is applied after the password, so it wins when both are given. It is
  // lowercased to match the lowercase hex of DigestOf.
  if (line.password) options.passwordDigest = deskservice::DigestOf(Text(*line.password));
  if (line.digest) options.passwordDigest = Text(*line.digest).toLower();
  for (const std::string& serial : line.serials) options.serials.append(Text(serial));
  options.requestLog = Text(line.requestLog);
  options.duplicateAnswer = QByteArray::fromStdString(line.duplicateAnswer);
  // One member is always seeded first. Members given on the command line come after it in the
  // list, so start stores them later.
  options.seedMembers.append({QStringLiteral("20240617"), QStringLiteral("王小明")});
  for (const std::string& given : line.seedMembers) {
    const QString entry = Text(given);
    const qsizetype equals = entry.indexOf(u'=');
    // equals <= 0 refuses a missing '=' and an empty number. The name may be empty, and "1=a=b"
    // gives the name "a=b".
    if (equals <= 0) {
      error = QStringLiteral("bad --seed-member %1 (NUMBER=NAME)").arg(entry);
      return std::nullopt;
    }
    options.seedMembers.append({entry.left(equals), entry.mid(equals + 1)});
  }
  for (const std::string& name : line.faults) {
    // Stops at the first fault Faults::add rejects, with the error text Faults::add wrote.
    if (!options.faults.add(Text(name), error)) return std::nullopt;
  }
  return options;
}

// No TLS without --tls-cert; otherwise the certificate chain and key, or an
// error text.
std::optional<QSslConfiguration> TlsConfiguration(const CommandLine& line, QString& error) {
  // Returns nullopt both for no TLS and for an error, so main tells the two apart by whether error
  // was set. main has already checked that --tls-key comes with --tls-cert.
  if (!line.tlsCertificate) return std::nullopt;
  QFile certificateFile(Text(*line.tlsCertificate));
  QFile keyFile(Text(*line.tlsKey));
  if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read the TLS certificate or key");
    return std::nullopt;
  }
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll());
  // The key is read as an RSA key in PEM, the QSslKey default encoding. Any other key gives a null
  // key and the "unusable" error.
  const QSslKey key(keyFile.readAll(), QSsl::Rsa);
  if (chain.isEmpty() || key.isNull()) {
    error = QStringLiteral("unusable TLS certificate or key");
    return std::nullopt;
  }
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain(chain);
  configuration.setPrivateKey(key);
  // VerifyNone means clients are not asked for a certificate.
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

}  // namespace

// Each step exits with 2 before the event loop if it fails, in this order: parse, options, TLS
// pairing, TLS files, store start, listen.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("deskservice"));

  CommandLine line;
  if (const auto exit = Parse(argc, argv, line)) return *exit;
  QString error;
  const std::optional<deskservice::Options> options = ServiceOptions(line, error);
  if (!options) return Fail(error);
  if (line.tlsCertificate.has_value() != line.tlsKey.has_value()) {
    return Fail(QStringLiteral("--tls-cert and --tls-key go together"));
  }
  const std::optional<QSslConfiguration> tls = TlsConfiguration(line, error);
  if (!error.isEmpty()) return Fail(error);

  deskservice::DeskService service(*options);
  if (!service.start(error)) return Fail(error);
  // The handler refers to service by reference. service is declared before server, so it outlives
  // the server and every call made during app.exec.
  deskservice::HttpServer server([&service](const deskservice::Request& request) { return service.handle(request); },
                                 tls);
  if (!server.listen(options->port)) return Fail(QStringLiteral("cannot listen: %1").arg(server.errorString()));

  // The line is flushed at once, so a parent process reading stdout learns the port even when port
  // 0 let the system choose it.
  std::printf("deskservice listening on %s://127.0.0.1:%u\n", tls ? "https" : "http", server.port());
  std::fflush(stdout);
  return app.exec();
}
