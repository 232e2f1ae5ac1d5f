// SPDX-License-Identifier: MIT
// The service contract's pure parts: value encoding, request texts, answers.
#include "desk/service.h"

#include <QTest>

using desk::LoginAnswer;
using desk::UploadAnswer;

Q_DECLARE_METATYPE(LoginAnswer)
Q_DECLARE_METATYPE(UploadAnswer)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class ServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void encodeQueryValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("user name with blank and digit") << QStringLiteral("李 a1") << QByteArray("%E6%9D%8E+a%31");
    QTest::newRow("letters kept") << "AZaz" << QByteArray("AZaz");
    QTest::newRow("five marks kept") << "*-._@" << QByteArray("*-._@");
    QTest::newRow("every digit escaped") << "0123456789" << QByteArray("%30%31%32%33%34%35%36%37%38%39");
    QTest::newRow("query syntax escaped") << "&=?#%+/|~" << QByteArray("%26%3D%3F%23%25%2B%2F%7C%7E");
    QTest::newRow("blanks") << "  " << QByteArray("++");
    QTest::newRow("controls") << QStringLiteral("\t\r\n") << QByteArray("%09%0D%0A");
    QTest::newRow("euro sign as UTF-8") << QStringLiteral("€") << QByteArray("%E2%82%AC");
    QTest::newRow("company") << QStringLiteral("演示公司") << QByteArray("%E6%BC%94%E7%A4%BA%E5%85%AC%E5%8F%B8");
    QTest::newRow("empty") << "" << QByteArray();
  }

  void encodeQueryValue() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(desk::EncodeQueryValue(text), encoded);
  }

  void loginRequest() {
    QCOMPARE(desk::BuildLoginRequest(QStringLiteral("http://s/checklogin"), QStringLiteral("李 a1"),
                                     QStringLiteral("900150983cd24fb0d6963f7d28e17f72"), QStringLiteral("OIN7040057")),
             QByteArray("http://s/checklogin?username=%E6%9D%8E+a%31&password=900150983cd24fb0d6963f7d28e17f72"
                        "&sn=OIN7040057"));
  }

  void uploadRequest() {
    QCOMPARE(desk::BuildUploadRequest(QStringLiteral("http://s/attendance"), QStringLiteral("演示 公司"),
                                      QStringLiteral("demo"), QStringLiteral("fe01ce2a7fbac8fafaed7c982a04e229"),
                                      QStringLiteral("15|2014|3|7|8|5|9"), QStringLiteral("SN-1")),
             QByteArray("http://s/attendance?company=%E6%BC%94%E7%A4%BA+%E5%85%AC%E5%8F%B8&username=demo"
                        "&password=fe01ce2a7fbac8fafaed7c982a04e229&record=15|2014|3|7|8|5|9&sn=SN-1"));
  }

  void addressesAsStored() {
    // The stored address is used unchanged, even with its own query part.
    QCOMPARE(desk::BuildLoginRequest(QStringLiteral("http://s/a.aspx?x=%7e|1"), QString(), QString(), QString()),
             QByteArray("http://s/a.aspx?x=%7e|1?username=&password=&sn="));
  }

  void probe_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("available");
    QTest::newRow("exactly 0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("empty body") << "" << true;
    QTest::newRow("0 and line break") << "0\r\n" << true;
    QTest::newRow("00") << "00" << true;
  }

  void probe() {
    QFETCH(QString, body);
    QFETCH(bool, available);
    QCOMPARE(desk::ProbeSaysAvailable(body), available);
  }

  void loginReply_data() {
    QTest::addColumn<std::optional<QByteArray>>("body");
    QTest::addColumn<LoginAnswer>("answer");
    QTest::newRow("1") << std::optional<QByteArray>("1") << LoginAnswer::Accepted;
    QTest::newRow("1 CRLF") << std::optional<QByteArray>("1\r\n") << LoginAnswer::Accepted;
    QTest::newRow("blanks and controls around") << std::optional<QByteArray>(" \t1\x01\n") << LoginAnswer::Accepted;
    QTest::newRow("-1") << std::optional<QByteArray>("-1") << LoginAnswer::WrongCredentials;
    QTest::newRow("-2") << std::optional<QByteArray>("-2\n") << LoginAnswer::DeviceNotAccepted;
    QTest::newRow("0") << std::optional<QByteArray>("0") << LoginAnswer::Unexpected;
    QTest::newRow("empty") << std::optional<QByteArray>("") << LoginAnswer::Unexpected;
    QTest::newRow("-3") << std::optional<QByteArray>("-3") << LoginAnswer::Unexpected;
    QTest::newRow("11") << std::optional<QByteArray>("11") << LoginAnswer::Unexpected;
    QTest::newRow("request failed") << std::optional<QByteArray>() << LoginAnswer::NetworkFailure;
  }

  void loginReply() {
    QFETCH(std::optional<QByteArray>, body);
    QFETCH(LoginAnswer, answer);
    QCOMPARE(desk::InterpretLoginReply(body), answer);
  }

  void uploadReply_data() {
    QTest::addColumn<std::optional<QByteArray>>("body");
    QTest::addColumn<UploadAnswer>("answer");
    QTest::newRow("1") << std::optional<QByteArray>("1") << UploadAnswer::Stored;
    QTest::newRow("1 LF is not stored") << std::optional<QByteArray>("1\n") << UploadAnswer::NotStored;
    QTest::newRow("blank 1") << std::optional<QByteArray>(" 1") << UploadAnswer::NotStored;
    QTest::newRow("-3") << std::optional<QByteArray>("-3") << UploadAnswer::Failure;
    QTest::newRow("-3 LF") << std::optional<QByteArray>("-3\n") << UploadAnswer::NotStored;
    QTest::newRow("0") << std::optional<QByteArray>("0") << UploadAnswer::NotStored;
    QTest::newRow("-1") << std::optional<QByteArray>("-1") << UploadAnswer::NotStored;
    QTest::newRow("empty") << std::optional<QByteArray>("") << UploadAnswer::NotStored;
    QTest::newRow("request failed") << std::optional<QByteArray>() << UploadAnswer::Failure;
  }

  void uploadReply() {
    QFETCH(std::optional<QByteArray>, body);
    QFETCH(UploadAnswer, answer);
    QCOMPARE(desk::InterpretUploadResult(body), answer);
    if (body) QCOMPARE(desk::InterpretUploadReply(*body), answer);
  }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "test_service.moc"
