// SPDX-License-Identifier: MIT
// Reading a member card: the reader link of the main window, the read
// sequence with its operator messages, and the hand-over of the card's two
// texts to the web page's SetCardID. No widgets here; the main window binds
// the toolbar to the reader state and supplies the page call.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class QObject;

namespace desk {

inline constexpr std::size_t kCardBlockSize = 16;
using CardBlock = std::array<std::uint8_t, kCardBlockSize>;

// The text of one card block: the bytes before the first zero byte (all 16
// when there is none), without leading and trailing bytes of 32 or less.
// Inner blanks and GBK bytes (128 and above) stay.
QByteArray CardBlockText(std::span<const std::uint8_t, kCardBlockSize> block);

// The card's GBK bytes as the page gets them. A broken character, also one
// cut off at the end of the block, reads as U+FFFD rather than vanishing, so
// a damaged number never passes for a shorter one.
QString DecodeCardText(const QByteArray& bytes);

// `text` as a single-quoted JavaScript string literal that evaluates to
// exactly `text`: letters, digits and blanks stand as they are, every other
// UTF-16 unit as \uXXXX (quotes, backslashes, line breaks, U+2028/U+2029,
// "<" and "/" of "</script>" included).
QString JavaScriptStringLiteral(const QString& text);

// What the page's script answers when SetCardID ran and returned.
inline constexpr char kSetCardIdDelivered[] = "memberdesk:SetCardID:delivered";

// SetCardID(number, password) in the page's window, wrapped so that a
// missing function or one that throws answers something other than
// kSetCardIdDelivered instead of failing silently.
QString SetCardIdScript(const QString& cardNumber, const QString& cardPassword);

// Whether the script's answer says SetCardID ran.
bool SetCardIdDelivered(const QVariant& answer);

enum class ReaderState { Disconnected, Connected };

enum class ReadOutcome {
  NoReader,  // no handle: nothing sent
  KeyLoadFailed,
  NoCard,
  AuthenticationFailed,
  NumberReadFailed,
  PasswordReadFailed,
  HandedToPage,  // the page's answer decides the rest
};

// Runs `script` in the current page and, once the page has answered, calls
// `done` with whether SetCardID ran. `done` may be called after the read
// sequence has returned.
using PageCall = std::function<void(const QString& script, std::function<void(bool delivered)> done)>;

// The reader as the main window holds it for the life of the process:
// the handle of the last rf_init (a disconnect keeps it), the last status,
// and the toolbar state. Messages go through the message seam, owned by
// `owner`.
class CardReader {
 public:
  static constexpr std::int16_t kPort = 0;
  static constexpr std::int32_t kBaud = 115200;
  static constexpr std::uint8_t kKeyMode = 0;
  static constexpr std::uint8_t kSector = 1;
  static constexpr char kSectorKey[] = "1f8e2d7c6b5a";
  static constexpr std::uint8_t kRequestMode = 1;
  static constexpr std::uint8_t kNumberBlock = 4;
  static constexpr std::uint8_t kPasswordBlock = kNumberBlock + 1;
  static constexpr std::uint16_t kFieldResetTime = 10;

  explicit CardReader(QObject* owner = nullptr);

  ReaderState state() const { return state_; }
  std::int32_t handle() const { return handle_; }
  std::int16_t lastStatus() const { return lastStatus_; }

  // rf_init then rf_get_status. Silent: no message, and a failing status
  // still counts as connected. A link still open from an earlier attempt
  // while disconnected is closed first. Returns the state afterwards.
  ReaderState ConnectReader(bool silent);
  // rf_exit; reports a failure only when `report` is set.
  ReaderState DisconnectReader(bool report);

  // The read sequence: key load, card selection, authentication, blocks 4
  // and 5, the page call, and ResetCardSession after every attempt that
  // reached the reader. The ResetCardSession of a successful read runs as
  // soon as the call has been handed to the page, before the page answers:
  // the card is done with by then, and the page's answer (a missing
  // SetCardID shows "请先登录系统") comes through `pageCall`'s `done`.
  ReadOutcome ReadMemberCard(const PageCall& pageCall);

  // rf_halt then rf_reset; the statuses are kept, not tested.
  void ResetCardSession();

 private:
  bool failed(std::int16_t status, const char* message);

  QPointer<QObject> owner_;
  std::int32_t handle_ = 0;
  std::int16_t lastStatus_ = 0;
  std::uint32_t cardSerial_ = 0;
  std::array<std::uint8_t, 20> statusText_{};
  CardBlock block_{};
  ReaderState state_ = ReaderState::Disconnected;
};

}  // namespace desk
