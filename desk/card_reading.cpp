// SPDX-License-Identifier: MIT
#include "desk/card_reading.h"

#include "desk/log.h"
#include "desk/messages.h"
#include "desk/text/ascii.h"
#include "desk/text/gbk.h"

#include <algorithm>

#include "tagport.h"

namespace desk {

namespace {

// A status as the log shows it: 0 as it is, any other with the library's
// words ("status -101: the reader's reply was shorter than the command's reply").
QString ReaderStatusForLog(std::int32_t status) {
  if (status == 0) return QStringLiteral("0");
  return QStringLiteral("status %1: %2")
      .arg(status)
      .arg(QString::fromUtf8(tagport_status_text(static_cast<std::int16_t>(status))));
}

// Each reader call goes to the log with its status.
std::int16_t Logged(const char* call, std::int16_t status) {
  qCInfo(logReader).noquote() << call << "->" << ReaderStatusForLog(status);
  return status;
}

}  // namespace

QByteArray CardBlockText(std::span<const std::uint8_t, kCardBlockSize> block) {
  const auto end = std::find(block.begin(), block.end(), std::uint8_t{0});
  const QByteArray text(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(end - block.begin()));
  return ascii::TrimControls(text);
}

QString DecodeCardText(const QByteArray& bytes) { return gbk::Decode(bytes); }

QString JavaScriptStringLiteral(const QString& text) {
  QString literal;
  literal.reserve(text.size() * 6 + 2);
  literal += QLatin1Char('\'');
  for (const QChar unit : text) {
    const char16_t code = unit.unicode();
    const bool plain = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
                       (code >= u'0' && code <= u'9') || code == u' ';
    if (plain) {
      literal += unit;
    } else {
      literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(code), 4, 16, QLatin1Char('0'));
    }
  }
  literal += QLatin1Char('\'');
  return literal;
}

QString SetCardIdScript(const QString& cardNumber, const QString& cardPassword) {
  // runJavaScript cannot tell a throwing script from one that returns
  // nothing, so the script answers for itself.
  return QStringLiteral("(function(){try{SetCardID(%1,%2);return '%3';}catch(e){return 'failed';}})()")
      .arg(JavaScriptStringLiteral(cardNumber), JavaScriptStringLiteral(cardPassword),
           QLatin1String(kSetCardIdDelivered));
}

bool SetCardIdDelivered(const QVariant& answer) {
  return answer.typeId() == QMetaType::QString && answer.toString() == QLatin1String(kSetCardIdDelivered);
}

CardReader::CardReader(QObject* owner) : owner_(owner) {}

ReaderState CardReader::ConnectReader(bool silent) {
  // A connect whose status call failed leaves its link open, and the port
  // is opened exclusively: without this the retry that the message asks for
  // would be refused by our own earlier link. Closing a handle that a
  // disconnect already closed just fails.
  if (handle_ > 0 && state_ == ReaderState::Disconnected) Logged("rf_exit (a link left open)", rf_exit(handle_));
  handle_ = rf_init(kPort, kBaud);
  qCInfo(logReader).noquote() << "rf_init port" << kPort << "baud" << kBaud << "->"
                              << (handle_ > 0 ? QStringLiteral("handle %1").arg(handle_)
                                              : QStringLiteral("no reader (%1)").arg(ReaderStatusForLog(handle_)));
  if (handle_ <= 0) {
    if (!silent) showError(owner_, QStringLiteral("初始化读卡器失败，检查是否正确连接读卡器"));
    return state_;
  }
  statusText_.fill(0);
  lastStatus_ = Logged("rf_get_status", rf_get_status(handle_, statusText_.data()));
  if (lastStatus_ != 0 && !silent) {
    showError(owner_, QStringLiteral("获取读卡器状态失败，请重试或重新插拔读卡器"));
    return state_;
  }
  state_ = ReaderState::Connected;
  return state_;
}

ReaderState CardReader::DisconnectReader(bool report) {
  lastStatus_ = Logged("rf_exit", rf_exit(handle_));
  if (lastStatus_ == 0) {
    state_ = ReaderState::Disconnected;
  } else if (report) {
    showError(owner_, QStringLiteral("断开连接读卡器失败"));
  }
  return state_;
}

bool CardReader::failed(std::int16_t status, const char* message) {
  lastStatus_ = status;
  if (status == 0) return false;
  showError(owner_, QString::fromUtf8(message));
  ResetCardSession();
  return true;
}

ReadOutcome CardReader::ReadMemberCard(const PageCall& pageCall) {
  if (handle_ < 1) {
    qCInfo(logReader) << "card read without a reader handle";
    showError(owner_, QStringLiteral("未发现读卡器，请检查是否安装并正确连接！"));
    return ReadOutcome::NoReader;
  }
  if (failed(Logged("rf_load_key_hex", rf_load_key_hex(handle_, kKeyMode, kSector, kSectorKey)), "读卡器加载KEY错误")) {
    return ReadOutcome::KeyLoadFailed;
  }
  if (failed(Logged("rf_card", rf_card(handle_, kRequestMode, &cardSerial_)),
             "读取会员卡SN错误,请检查是否放置会员卡")) {
    return ReadOutcome::NoCard;
  }
  if (failed(Logged("rf_authentication", rf_authentication(handle_, kKeyMode, kSector)), "会员卡KEY验证错误")) {
    return ReadOutcome::AuthenticationFailed;
  }
  block_.fill(0);
  if (failed(Logged("rf_read block 4", rf_read(handle_, kNumberBlock, block_.data())), "读取会员卡卡号错误")) {
    return ReadOutcome::NumberReadFailed;
  }
  const QString cardNumber = DecodeCardText(CardBlockText(block_));
  block_.fill(0);
  if (failed(Logged("rf_read block 5", rf_read(handle_, kPasswordBlock, block_.data())), "读取会员卡密码错误")) {
    return ReadOutcome::PasswordReadFailed;
  }
  const QString cardPassword = DecodeCardText(CardBlockText(block_));

  // The card's texts stay out of the log: the second is the member's password.
  qCInfo(logReader) << "card read; handing it to the page";
  QPointer<QObject> owner = owner_;
  pageCall(SetCardIdScript(cardNumber, cardPassword), [owner](bool delivered) {
    qCInfo(logReader) << (delivered ? "the page took the card (SetCardID ran)" : "the page did not take the card");
    if (!delivered) showError(owner, QStringLiteral("请先登录系统"));
  });
  ResetCardSession();
  return ReadOutcome::HandedToPage;
}

void CardReader::ResetCardSession() {
  lastStatus_ = Logged("rf_halt", rf_halt(handle_));
  lastStatus_ = Logged("rf_reset", rf_reset(handle_, kFieldResetTime));
}

}  // namespace desk
