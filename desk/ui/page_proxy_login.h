// SPDX-License-Identifier: MIT
// The embedded browser's answer to a proxy that asks for a login
// (QWebEnginePage::proxyAuthenticationRequired): the same as the program's
// own requests give (desk/proxy_login.h): the credentials of the proxy's
// address in the environment, the operator's of this session, or the
// operator asked once, in a question owned by the main window. Without an
// answer the request keeps the proxy's refusal, and the page shows it.
#pragma once

class QWebEnginePage;
class QWidget;

namespace desk {

// Answers the proxy logins of `page` for as long as it lives.
void AnswerProxyLogins(QWebEnginePage* page, QWidget* owner);

}  // namespace desk
