// SPDX-License-Identifier: MIT
// What the operator sees of the program's messages and controls: the message
// boxes of the message seam read Chinese on their standard buttons and belong
// to the window that raises them, so does the proxy's login question, and a
// control that cannot act looks disabled under the program's style.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "desk/ui/message_box.h"
#include "desk/ui/proxy_login_dialog.h"
#include "desk/ui/skin.h"

Q_DECLARE_METATYPE(desk::MessageButtons)
Q_DECLARE_METATYPE(desk::MessageIcon)

class TstMessageBox : public QObject {
  Q_OBJECT

 private slots:
  void standardButtonsReadChinese_data() {
    QTest::addColumn<desk::MessageButtons>("buttons");
    QTest::addColumn<desk::MessageIcon>("icon");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QMessageBox::Icon>("shownIcon");
    QTest::newRow("error, OK") << desk::MessageButtons::Ok << desk::MessageIcon::Error << QStringList{"确定"}
                               << QMessageBox::Critical;
    QTest::newRow("notice, OK") << desk::MessageButtons::Ok << desk::MessageIcon::Warning << QStringList{"确定"}
                                << QMessageBox::Warning;
    QTest::newRow("question, OK and Cancel") << desk::MessageButtons::OkCancel << desk::MessageIcon::Question
                                             << QStringList{"确定", "取消"} << QMessageBox::Question;
  }

  void standardButtonsReadChinese() {
    QFETCH(desk::MessageButtons, buttons);
    QFETCH(desk::MessageIcon, icon);
    QFETCH(QStringList, texts);
    QFETCH(QMessageBox::Icon, shownIcon);
    QWidget owner;
    const auto box =
        desk::BuildMessageBox({QStringLiteral("确定退出系统吗？"), QStringLiteral("提示"), icon, buttons, &owner});
    QStringList shown;
    for (const QMessageBox::StandardButton button : {QMessageBox::Ok, QMessageBox::Cancel}) {
      if (const QAbstractButton* found = box->button(button)) shown.append(found->text());
    }
    QCOMPARE(shown, texts);
    QCOMPARE(box->buttons().size(), texts.size());
    QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
    QCOMPARE(box->text(), QStringLiteral("确定退出系统吗？"));
    QCOMPARE(box->icon(), shownIcon);
    QCOMPARE(box->parentWidget(), &owner);
  }

  // The proxy's login question: a dialog of the window that asks, naming the
  // proxy, the password hidden, the answer handed back as typed.
  void proxyLoginQuestion_data() {
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("first time") << false << QStringLiteral("代理服务器 proxy.example 要求登录，请输入用户名和密码。");
    QTest::newRow("refused") << true << QStringLiteral("代理服务器 proxy.example 拒绝了用户名或密码，请重新输入。");
  }

  void proxyLoginQuestion() {
    QFETCH(bool, refused);
    QFETCH(QString, text);
    QWidget owner;
    const auto dialog = desk::BuildProxyLoginDialog({QStringLiteral("proxy.example"), refused, &owner});
    QCOMPARE(dialog->parentWidget(), &owner);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("代理服务器登录"));
    QCOMPARE(dialog->lblQuestion->text(), text);
    QCOMPARE(dialog->txtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->btnOk->text(), QStringLiteral("确定"));
    QCOMPARE(dialog->btnCancel->text(), QStringLiteral("取消"));
    QTest::keyClicks(dialog->txtUserName, QStringLiteral("desk"));
    dialog->txtPassword->insert(QStringLiteral("p@ss 密码"));
    QCOMPARE(dialog->credentials(), (desk::ProxyCredentials{QStringLiteral("desk"), QStringLiteral("p@ss 密码")}));
  }

  // Through the sink the program installs: OK hands the answer back, Cancel
  // none.
  void proxyLoginAnsweredThroughTheSink_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }

  void proxyLoginAnsweredThroughTheSink() {
    QFETCH(bool, ok);
    const desk::MessageBoxSink sink;
    QWidget owner;
    QTimer::singleShot(0, [ok] {
      auto* dialog = qobject_cast<desk::ProxyLoginDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->txtUserName->setText(QStringLiteral("desk"));
      dialog->txtPassword->setText(QStringLiteral("s3cret"));
      (ok ? dialog->btnOk : dialog->btnCancel)->click();
    });
    const auto answer = desk::askProxyLogin(&owner, QStringLiteral("proxy.example"), false);
    QCOMPARE(answer, ok ? std::optional(desk::ProxyCredentials{QStringLiteral("desk"), QStringLiteral("s3cret")})
                        : std::nullopt);
  }

  void ownerThatIsNoWindow() {
    QObject owner;
    const auto box = desk::BuildMessageBox(
        {QStringLiteral("x"), QStringLiteral("错误"), desk::MessageIcon::Error, desk::MessageButtons::Ok, &owner});
    QCOMPARE(box->parentWidget(), nullptr);
  }

  // The style paints every control itself; each kind must have a disabled
  // look of its own, or a button that does nothing looks like one that works.
  void controlsThatCannotActLookDisabled() {
    desk::ApplySkin();
    const auto looksDifferent = [](QWidget& enabled, QWidget& disabled) {
      enabled.resize(120, 30);
      disabled.resize(120, 30);
      disabled.setEnabled(false);
      return enabled.grab().toImage() != disabled.grab().toImage();
    };
    QPushButton button(QStringLiteral("开始"));
    QPushButton disabledButton(QStringLiteral("开始"));
    QVERIFY(looksDifferent(button, disabledButton));
    QLineEdit edit(QStringLiteral("12"));
    QLineEdit disabledEdit(QStringLiteral("12"));
    QVERIFY(looksDifferent(edit, disabledEdit));
    QComboBox list;
    QComboBox disabledList;
    list.addItem(QStringLiteral("COM"));
    disabledList.addItem(QStringLiteral("COM"));
    QVERIFY(looksDifferent(list, disabledList));
    QDateEdit date(QDate(2024, 3, 4));
    QDateEdit disabledDate(QDate(2024, 3, 4));
    QVERIFY(looksDifferent(date, disabledDate));
  }
};

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TstMessageBox test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_message_box.moc"
