// SPDX-License-Identifier: MIT
// The card's two blocks as texts, and the SetCardID script built from them.
#include <QStringEncoder>
#include <QTest>

#include <algorithm>

#include "desk/card_reading.h"

using desk::CardBlock;

namespace {

CardBlock blockOf(const QByteArray& bytes) {
  CardBlock block{};
  std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), 16), reinterpret_cast<char*>(block.data()));
  return block;
}

}  // namespace

class TstCardText : public QObject {
  Q_OBJECT

 private slots:
  void blockText_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("blanks, five digits, zero bytes") << QByteArray("  12345") << QByteArray("12345");
    QTest::newRow("no zero byte, no blanks: all 16")
        << QByteArray("ABCDEFGHIJKLMNOP") << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("first byte zero") << QByteArray(
                                            "\0"
                                            "1234567",
                                            8)
                                     << QByteArray();
    QTest::newRow("all zero") << QByteArray(16, '\0') << QByteArray();
    QTest::newRow("text after the first zero is dropped") << QByteArray(
                                                                 "12\0"
                                                                 "34",
                                                                 5)
                                                          << QByteArray("12");
    QTest::newRow("inner blanks stay") << QByteArray(" 12 34 ") << QByteArray("12 34");
    QTest::newRow("control bytes trimmed at both ends")
        << QByteArray("\x01\x1f\t\r\n 7 8\x20\x1f\x0b") << QByteArray("7 8");
    QTest::newRow("inner control bytes stay") << QByteArray("1\n2\r3") << QByteArray("1\n2\r3");
    QTest::newRow("bytes of 128 and above stay, also at the ends")
        << QByteArray("\x80\xbb\xe1\xd4\xb1 \xff") << QByteArray("\x80\xbb\xe1\xd4\xb1 \xff");
    QTest::newRow("byte 33 is not trimmed") << QByteArray("!1!") << QByteArray("!1!");
    QTest::newRow("the demo card's number") << QByteArray("  20240617 ") << QByteArray("20240617");
  }

  void blockText() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, text);
    QCOMPARE(desk::CardBlockText(blockOf(block)), text);
  }

  void gbkTextDecodes() {
    const QString typed = QStringLiteral("会员€張三");
    const QByteArray gbk = QStringEncoder("GBK").encode(typed);
    QVERIFY(gbk.contains('\x80'));
    QCOMPARE(desk::DecodeCardText(desk::CardBlockText(blockOf(gbk))), typed);
  }

  void brokenCharacterIsMarked_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("text");
    QTest::newRow("lead byte cut off at the end") << QByteArray("1234\xb1") << QStringLiteral("1234\uFFFD");
    QTest::newRow("lead byte before a digit") << QByteArray(
                                                     "12\xb1"
                                                     "34")
                                              << QStringLiteral(
                                                     "12\uFFFD"
                                                     "34");
  }

  void brokenCharacterIsMarked() {
    QFETCH(QByteArray, block);
    QFETCH(QString, text);
    QCOMPARE(desk::DecodeCardText(desk::CardBlockText(blockOf(block))), text);
  }

  void literalHidesEverythingButLettersDigitsAndBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << QStringLiteral("Ab 19") << QStringLiteral("'Ab 19'");
    QTest::newRow("quote and backslash") << QStringLiteral("'\\\"") << QStringLiteral("'\\u0027\\u005c\\u0022'");
    QTest::newRow("line breaks") << QStringLiteral("\n\r\u2028\u2029")
                                 << QStringLiteral("'\\u000a\\u000d\\u2028\\u2029'");
    QTest::newRow("end of a script element")
        << QStringLiteral("</script>") << QStringLiteral("'\\u003c\\u002fscript\\u003e'");
    QTest::newRow("empty") << QString() << QStringLiteral("''");
  }

  void literalHidesEverythingButLettersDigitsAndBlanks() {
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(desk::JavaScriptStringLiteral(text), literal);
  }

  void scriptAnswersForItself() {
    const QString script = desk::SetCardIdScript(QStringLiteral("1"), QStringLiteral("2"));
    QVERIFY(script.contains(QStringLiteral("SetCardID('1','2')")));
    QVERIFY(script.contains(QStringLiteral("catch")));
    QVERIFY(desk::SetCardIdDelivered(QVariant(QString::fromLatin1(desk::kSetCardIdDelivered))));
    QVERIFY(!desk::SetCardIdDelivered(QVariant()));
    QVERIFY(!desk::SetCardIdDelivered(QVariant(QStringLiteral("failed"))));
    QVERIFY(!desk::SetCardIdDelivered(QVariant(true)));
  }
};

QTEST_APPLESS_MAIN(TstCardText)
#include "tst_card_text.moc"
