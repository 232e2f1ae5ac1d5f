// deskservice: a stand-in for the membership and attendance web service on
// 127.0.0.1, for the desk program's demo and tests.
#include "desk_service.h"
#include "http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "deskservice: %s\n", qPrintable(message));
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("deskservice"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Demo membership and attendance service on 127.0.0.1"));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one"),
                                QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption database(QStringLiteral("db"), QStringLiteral("SQLite database file (default: in memory)"),
                                    QStringLiteral("PATH"));
  const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Company name"), QStringLiteral("NAME"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Login user name"), QStringLiteral("NAME"));
  const QCommandLineOption digest(QStringLiteral("password-digest"), QStringLiteral("MD5 digest of the login password"),
                                  QStringLiteral("HEX"));
  const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Login password (digest computed)"),
                                    QStringLiteral("TEXT"));
  const QCommandLineOption serial(
      QStringLiteral("serial"), QStringLiteral("Accepted time clock serial number (repeatable)"), QStringLiteral("SN"));
  const QCommandLineOption requestLog(
      QStringLiteral("request-log"), QStringLiteral("File that receives every request target"), QStringLiteral("PATH"));
  const QCommandLineOption seedMember(QStringLiteral("seed-member"),
                                      QStringLiteral("Member looked up by card number (repeatable)"),
                                      QStringLiteral("NUMBER=NAME"));
  const QCommandLineOption duplicateAnswer(QStringLiteral("duplicate-answer"),
                                           QStringLiteral("Answer to a record already held"), QStringLiteral("TEXT"),
                                           QStringLiteral("1"));
  const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Switch a fault on (repeatable)"),
                                 QStringLiteral("NAME[=ARG]"));
  const QCommandLineOption tlsCertificate(
      QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS with this PEM certificate"), QStringLiteral("PATH"));
  const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("PEM private key for --tls-cert"),
                                  QStringLiteral("PATH"));
  parser.addOptions({port, database, company, user, digest, password, serial, requestLog, seedMember, duplicateAnswer,
                     fault, tlsCertificate, tlsKey});
  parser.process(app);

  deskservice::Options options;
  bool portOk = false;
  const uint portNumber = parser.value(port).toUInt(&portOk);
  if (!portOk || portNumber > 65535) return Fail(QStringLiteral("bad --port"));
  options.port = static_cast<quint16>(portNumber);
  if (parser.isSet(database)) options.database = parser.value(database);
  if (parser.isSet(company)) options.company = parser.value(company);
  if (parser.isSet(user)) options.userName = parser.value(user);
  if (parser.isSet(password)) options.passwordDigest = deskservice::DigestOf(parser.value(password));
  if (parser.isSet(digest)) options.passwordDigest = parser.value(digest).toLower();
  options.serials = parser.values(serial);
  options.requestLog = parser.value(requestLog);
  options.duplicateAnswer = parser.value(duplicateAnswer).toUtf8();
  options.seedMembers.append({QStringLiteral("20240617"), QStringLiteral("王小明")});
  for (const QString& entry : parser.values(seedMember)) {
    const qsizetype equals = entry.indexOf(u'=');
    if (equals <= 0) return Fail(QStringLiteral("bad --seed-member %1 (NUMBER=NAME)").arg(entry));
    options.seedMembers.append({entry.left(equals), entry.mid(equals + 1)});
  }
  for (const QString& name : parser.values(fault)) {
    QString error;
    if (!options.faults.add(name, error)) return Fail(error);
  }

  std::optional<QSslConfiguration> tls;
  if (parser.isSet(tlsCertificate) != parser.isSet(tlsKey)) {
    return Fail(QStringLiteral("--tls-cert and --tls-key go together"));
  }
  if (parser.isSet(tlsCertificate)) {
    QFile certificateFile(parser.value(tlsCertificate));
    QFile keyFile(parser.value(tlsKey));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
      return Fail(QStringLiteral("cannot read the TLS certificate or key"));
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll());
    const QSslKey key(keyFile.readAll(), QSsl::Rsa);
    if (chain.isEmpty() || key.isNull()) return Fail(QStringLiteral("unusable TLS certificate or key"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls = configuration;
  }

  deskservice::DeskService service(options);
  QString error;
  if (!service.start(error)) return Fail(error);
  deskservice::HttpServer server([&service](const deskservice::Request& request) { return service.handle(request); },
                                 tls);
  if (!server.listen(options.port)) return Fail(QStringLiteral("cannot listen: %1").arg(server.errorString()));

  std::printf("deskservice listening on %s://127.0.0.1:%u\n", tls ? "https" : "http", server.port());
  std::fflush(stdout);
  return app.exec();
}
