// SPDX-License-Identifier: MIT
#include "desk/ui/proxy_login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desk {

// The dialog is a child of `owner`, so it closes and is deleted with that window; with a null
// owner it is a top-level window. Its only title-bar buttons are close and the title, and every
// field and button is a child of the dialog.
ProxyLoginDialog::ProxyLoginDialog(const ProxyLoginQuestion& question, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ProxyLoginDialog"));
  setWindowTitle(QStringLiteral("代理服务器登录"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));

  lblQuestion = new QLabel(ProxyLoginQuestionText(question), this);
  lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
  lblQuestion->setWordWrap(true);
  txtUserName = new QLineEdit(this);
  txtUserName->setObjectName(QStringLiteral("txtUserName"));
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setEchoMode(QLineEdit::Password);
  // The input method is off for the password, so keys go straight into the field instead of
  // through a composition window, and the hints ask on-screen keyboards to hide and not predict
  // it.
  txtPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
  txtPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

  auto* buttons = new QDialogButtonBox(this);
  btnOk = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // As the default button, Enter in either field accepts.
  btnOk->setDefault(true);
  btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Only OK ends exec() with Accepted; the cancel button, the close button and Escape all reject.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("用户名"), txtUserName);
  fields->addRow(QStringLiteral("密码"), txtPassword);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblQuestion);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  setMinimumWidth(320);
  // The caret starts in the user name field when the dialog opens.
  txtUserName->setFocus();
}

// Reads both fields as they stand, also after a cancel, so callers look at the exec() result
// first.
ProxyCredentials ProxyLoginDialog::credentials() const { return {txtUserName->text(), txtPassword->text()}; }

std::unique_ptr<ProxyLoginDialog> BuildProxyLoginDialog(const ProxyLoginQuestion& question) {
  // qobject_cast yields null for a null owner or one that is not a widget, and the dialog then has
  // no parent.
  auto* owner = qobject_cast<QWidget*>(question.owner);
  return std::make_unique<ProxyLoginDialog>(question, owner);
}

}  // namespace desk
