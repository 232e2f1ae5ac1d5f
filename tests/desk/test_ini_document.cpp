// SPDX-License-Identifier: MIT
// The config.ini text in memory, where a hand-edited file holds what the
// program never writes itself: a section that appears twice, lines ended by
// a lone CR, and the UTF-8 byte order mark of an editor that saved the file
// as UTF-8. Each is read and written as the platform's private-profile reader
// and writer do.
#include "desk/ini_document.h"

#include <QStringEncoder>
#include <QTest>

#include <optional>

using desk::ini::Document;

namespace {

const QByteArray kMark = "\xEF\xBB\xBF";

QByteArray Gbk(const QString& text) {
  QStringEncoder encoder("GBK");
  QByteArray bytes = encoder.encode(text);
  return bytes;
}

// What a reader of the file sees: the cleaned value, or "<missing>".
QString Seen(const Document& document, const QString& section, const QString& key) {
  const std::optional<QString> raw = document.rawValue(section, key);
  return raw ? desk::ini::CleanValue(*raw) : QStringLiteral("<missing>");
}

}  // namespace

class IniDocumentTest : public QObject {
  Q_OBJECT

 private slots:
  void read_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // "<missing>": no such key

    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("K");
    const QString missing = QStringLiteral("<missing>");

    // A section that appears twice: only the first copy is read.
    QTest::newRow("key only in the later copy")
        << QByteArray("[S]\r\nA=1\r\n[T]\r\n[s]\r\nK=2\r\n") << s << k << missing;
    QTest::newRow("key in both copies") << QByteArray("[S]\r\nK=1\r\n[S]\r\nK=2\r\n") << s << k << "1";
    QTest::newRow("empty first copy right before the second")
        << QByteArray("[S]\r\n[S]\r\nK=2\r\n") << s << k << missing;
    QTest::newRow("other sections between the copies")
        << QByteArray("[T]\r\nK=0\r\n[S]\r\nK=1\r\n[T]\r\nK=2\r\n") << "T" << k << "0";
    QTest::newRow("pasted System block further down")
        << QByteArray(
               "[System]\r\nUrl=http://a/\r\n\r\n[Finger]\r\nType=COM\r\n\r\n[System]\r\nUrl=http://b/\r\n"
               "HttpCheckUrl=http://b/probe\r\n")
        << "System"
        << "HttpCheckUrl" << missing;

    // A lone CR ends the line.
    QTest::newRow("lone CR after the header") << QByteArray("[S]\rK=v\r\n") << s << k << "v";
    QTest::newRow("lone CRs only") << QByteArray("[S]\rA=1\rK=v\r") << s << k << "v";
    QTest::newRow("lone CR between two keys") << QByteArray("[S]\r\nA=1\rK=v\r\n") << s << "A"
                                              << "1";
    QTest::newRow("the key after it is a key of its own") << QByteArray("[S]\r\nA=1\rK=v\r\n") << s << k << "v";
    QTest::newRow("lone CR inside a value ends it") << QByteArray("[S]\r\nK=a\rb=c\r\n") << s << k << "a";
    QTest::newRow("CR before CR LF") << QByteArray("[S]\r\r\nK=v") << s << k << "v";
    QTest::newRow("LF then CR") << QByteArray("[S]\n\rK=v") << s << k << "v";
    QTest::newRow("lone CR before the next section") << QByteArray("[S]\rK=v\r[T]\rK=w") << "T" << k << "w";
    QTest::newRow("lone CR ending the file") << QByteArray("[S]\r\nK=v\r") << s << k << "v";

    // A UTF-8 byte order mark: the file is UTF-8, its first section whole.
    QTest::newRow("mark before the first header") << (kMark + "[System]\r\nUrl=http://a/\r\n") << "System"
                                                  << "Url"
                                                  << "http://a/";
    QTest::newRow("UTF-8 value after the mark")
        << (kMark + "[System]\r\nCompany=" + QStringLiteral("李氏健身 €").toUtf8() + "\r\n") << "system"
        << "company" << QStringLiteral("李氏健身 €");
    QTest::newRow("UTF-8 section and key names")
        << (kMark + "[" + QStringLiteral("考勤").toUtf8() + "]\r\n" + QStringLiteral("键").toUtf8() + "=v\r\n")
        << QStringLiteral("考勤") << QStringLiteral("键") << "v";
    QTest::newRow("characters GBK lacks")
        << (kMark + "[S]\r\nK=" + QStringLiteral("한😀").toUtf8() + "\r\n") << s << k << QStringLiteral("한😀");
    QTest::newRow("broken UTF-8 reads as U+FFFD")
        << (kMark + "[S]\r\nK=a\xFF\r\n") << s << k << QStringLiteral("a\uFFFD");
    QTest::newRow("2047-character cut counts characters")
        << (kMark + "[S]\r\nK=" + QString(3000, u'李').toUtf8() + "\r\n") << s << k << QString(2047, u'李');
    QTest::newRow("quotes and blanks after the mark") << (kMark + "[S]\r\nK= 'v' \r\n") << s << k << "v";
    // Without the mark the file stays GBK, also when its bytes are UTF-8.
    QTest::newRow("GBK without the mark")
        << ("[S]\r\nK=" + Gbk(QStringLiteral("李氏")) + "\r\n") << s << k << QStringLiteral("李氏");
    QTest::newRow("UTF-8 bytes without the mark read as GBK")
        << ("[S]\r\nK=" + QStringLiteral("李").toUtf8() + "\r\n") << s << k << QStringLiteral("鏉\uFFFD");
    QTest::newRow("the mark further in is no mark") << ("[S]\r\n" + kMark + "K=v\r\n") << s << k << missing;
  }

  void read() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const Document document(file);
    QCOMPARE(Seen(document, section, key), expected);
    // Reading alone changes nothing.
    QCOMPARE(document.bytes(), file);
  }

  void write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A section that appears twice: the first copy takes the write, the
    // later copy stays as it was.
    QTest::newRow("key only in the later copy goes into the first")
        << QByteArray("[S]\r\nA=1\r\n[S]\r\nC=3\r\n") << "S"
        << "C"
        << "4" << QByteArray("[S]\r\nA=1\r\nC=4\r\n[S]\r\nC=3\r\n");
    QTest::newRow("key in both copies replaced in the first") << QByteArray("[S]\r\nK=1\r\n[S]\r\nK=2\r\n") << "s"
                                                              << "k"
                                                              << "9" << QByteArray("[S]\r\nK=9\r\n[S]\r\nK=2\r\n");
    QTest::newRow("first copy ends at the next section")
        << QByteArray("[S]\r\nA=1\r\n\r\n[T]\r\nX=1\r\n[S]\r\nK=2\r\n") << "S"
        << "K"
        << "9" << QByteArray("[S]\r\nA=1\r\nK=9\r\n\r\n[T]\r\nX=1\r\n[S]\r\nK=2\r\n");
    QTest::newRow("empty first copy gets the key") << QByteArray("[S]\r\n[S]\r\nK=2\r\n") << "S"
                                                   << "K"
                                                   << "9" << QByteArray("[S]\r\nK=9\r\n[S]\r\nK=2\r\n");

    // Lone CRs: lines are found where the platform finds them, and a file
    // that knows no other line break gets lone CRs.
    QTest::newRow("key after a lone CR replaced in place") << QByteArray("[S]\rA=1\r\n") << "S"
                                                           << "A"
                                                           << "5" << QByteArray("[S]\rA=5\r\n");
    QTest::newRow("second of two keys on one CR line") << QByteArray("[S]\r\nA=1\rB=2\r\n") << "S"
                                                       << "B"
                                                       << "3" << QByteArray("[S]\r\nA=1\rB=3\r\n");
    QTest::newRow("new key in a file of lone CRs") << QByteArray("[S]\rA=1\r") << "S"
                                                   << "B"
                                                   << "2" << QByteArray("[S]\rA=1\rB=2\r");
    QTest::newRow("new key in a mixed file ends with CR LF") << QByteArray("[S]\rA=1\r\n") << "S"
                                                             << "B"
                                                             << "2" << QByteArray("[S]\rA=1\r\nB=2\r\n");
    QTest::newRow("new section after a lone CR at the end") << QByteArray("[S]\nA=1\r") << "T"
                                                            << "B"
                                                            << "2" << QByteArray("[S]\nA=1\r[T]\nB=2\n");

    // UTF-8 with its mark: written back in UTF-8, the mark kept, the first
    // section found (no second [System] appended).
    QTest::newRow("UTF-8 value replaced")
        << (kMark + "[System]\r\nCompany=x\r\n") << "System"
        << "Company" << QStringLiteral("李氏€")
        << (kMark + "[System]\r\nCompany=" + QStringLiteral("李氏€").toUtf8() + "\r\n");
    QTest::newRow("key added to the first section")
        << (kMark + "[System]\r\nUrl=a\r\n") << "System"
        << "UserName" << QStringLiteral("前台 丂")
        << (kMark + "[System]\r\nUrl=a\r\nUserName=" + QStringLiteral("前台 丂").toUtf8() + "\r\n");
    QTest::newRow("mark alone") << kMark << "System"
                                << "Url"
                                << "v" << (kMark + "[System]\r\nUrl=v\r\n");
    QTest::newRow("characters GBK lacks kept")
        << (kMark + "[S]\r\nK=\r\n") << "S"
        << "K" << QStringLiteral("한😀") << (kMark + "[S]\r\nK=" + QStringLiteral("한😀").toUtf8() + "\r\n");
    QTest::newRow("UTF-8 section added") << (kMark + "[S]\r\nK=1\r\n") << QStringLiteral("考勤") << QStringLiteral("键")
                                         << QStringLiteral("值")
                                         << (kMark + "[S]\r\nK=1\r\n[" + QStringLiteral("考勤").toUtf8() + "]\r\n" +
                                             QStringLiteral("键=值").toUtf8() + "\r\n");
    QTest::newRow("no mark: GBK as before")
        << QByteArray("[S]\r\nK=1\r\n") << "S"
        << "K" << QStringLiteral("李氏€") << ("[S]\r\nK=" + Gbk(QStringLiteral("李氏€")) + "\r\n");
  }

  void write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    Document document(before);
    document.setValue(section, key, value);
    QCOMPARE(document.bytes(), after);
    // And the value reads back from the text written.
    QCOMPARE(Seen(Document(document.bytes()), section, key), value);
  }
};

QTEST_GUILESS_MAIN(IniDocumentTest)
#include "test_ini_document.moc"
