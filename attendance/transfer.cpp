// SPDX-License-Identifier: MIT
#include "attendance/transfer.h"

#include "desk/http_client.h"
#include "desk/log.h"
#include "desk/service.h"
#include "desk/text/ascii.h"

#include <QDate>
#include <QTime>

#include <utility>

namespace attendance {

namespace {

// The config.ini sections: Finger holds the clock settings and LastTime, and System holds the
// login and the server addresses.
const QString kFinger = QStringLiteral("Finger");
const QString kSystem = QStringLiteral("System");

// An operator's hand-typed address may carry blanks and control characters.
bool IsBlankAddress(const QString& url) { return desk::ascii::TrimControls(url).isEmpty(); }

QString ErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Erasing takes every record the clock holds, also one punched while the
// pass was uploading. So the log is read once more, and erased only when it
// holds exactly the records that went up; a link that dropped while the
// records were read shows here too, as a log that cannot be loaded or ends
// early.
bool ClockHoldsExactly(TCZKEM& device, int machine, const std::vector<AttendanceRecord>& records) {
  // When the log cannot be loaded, it matches only an upload of nothing, and only while the link
  // still holds. A lost link is thus never taken for an empty clock.
  if (!device.LoadAttendanceLog(machine)) return records.empty() && !device.LinkLost();
  AttendanceRecord record;
  std::size_t index = 0;
  while (device.NextAttendanceRecord(machine, record.enrollNumber, record.time)) {
    // The clock must give the uploaded records back in the same order. With three uploaded and a
    // fourth punched since, the loop stops here at index 3.
    if (index >= records.size() || !(record == records[index])) return false;
    ++index;
  }
  // A link that broke ended the reading, not the log.
  return index == records.size() && !device.LinkLost();
}

}  // namespace

OperatorMessage OperatorMessage::error(QString text) {
  return {Kind::Error, std::move(text), desk::MessageIcon::Error};
}

// Notices, success messages among them, carry the warning icon.
OperatorMessage OperatorMessage::notice(QString text) {
  return {Kind::Notice, std::move(text), desk::MessageIcon::Warning};
}

// Base 10 only; any text that QString::toInt rejects, a value beyond int included, gives nullopt.
std::optional<int> ParseInteger(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

QString NotAnIntegerText(const QString& section, const QString& key, const QString& value) {
  return QStringLiteral("配置项 %1/%2 的值 \"%3\" 不是有效的整数").arg(section, key, value);
}

// Works on a copy, so `settings` stays untouched when a number is bad. An empty value keeps the
// current field. The first number that fails to parse stops all later number reads, so the message
// names that key alone.
std::optional<OperatorMessage> LoadFingerSettings(const desk::ConfigStore& config, FingerSettings& settings) {
  FingerSettings read = settings;
  const auto text = [&](const QString& key, QString& field) {
    const QString value = config.ReadConfigValue(kFinger, key);
    if (!value.isEmpty()) field = value;
  };
  std::optional<OperatorMessage> failure;
  const auto number = [&](const QString& key, int& field) {
    if (failure) return;
    const QString value = config.ReadConfigValue(kFinger, key);
    if (value.isEmpty()) return;
    if (const auto parsed = ParseInteger(value)) {
      field = *parsed;
    } else {
      failure = OperatorMessage::error(NotAnIntegerText(kFinger, key, value));
    }
  };
  text(QStringLiteral("Type"), read.type);
  text(QStringLiteral("IP"), read.ip);
  number(QStringLiteral("IPPort"), read.ipPort);
  number(QStringLiteral("MachineNumber"), read.machineNumber);
  number(QStringLiteral("ComPort"), read.comPort);
  number(QStringLiteral("BaudRate"), read.baudRate);
  if (failure) return failure;
  settings = std::move(read);
  return std::nullopt;
}

// Type "COM", matched exactly, selects the serial link; any other value, empty included, selects
// the network address. The serial number stays unset when the clock refuses it. The version is
// taken whatever ReadVersionText returns, since its in/out text starts empty.
Connection ConnectTimeClock(TCZKEM& device, const FingerSettings& settings) {
  Connection connection;
  const bool overSerial = settings.type == QStringLiteral("COM");
  const QString link = overSerial ? QStringLiteral("COM%1 at %2 baud").arg(settings.comPort).arg(settings.baudRate)
                                  : QStringLiteral("%1 port %2").arg(settings.ip).arg(settings.ipPort);
  connection.connected = overSerial ? device.OpenSerialLink(settings.comPort, settings.machineNumber, settings.baudRate)
                                    : device.OpenNetworkLink(settings.ip.toStdString(), settings.ipPort);
  if (!connection.connected) {
    qCWarning(desk::logClock).noquote()
        << QStringLiteral("clock %1 over %2: no connection").arg(settings.machineNumber).arg(link);
    return connection;
  }
  std::string serial;
  if (device.ReadSerialText(settings.machineNumber, serial)) {
    connection.serialNumber = QString::fromStdString(serial);
  }
  std::string version;
  device.ReadVersionText(settings.machineNumber, version);
  connection.version = QString::fromStdString(version);
  qCInfo(desk::logClock).noquote() << QStringLiteral("clock %1 over %2: connected, serial number %3, version %4")
                                          .arg(settings.machineNumber)
                                          .arg(link, connection.serialNumber.value_or(QStringLiteral("(none)")),
                                               connection.version);
  return connection;
}

// Fields are joined by '|' without padding: enroll number 7 punched at 2024-03-05 08:00:09 gives
// 7|2024|3|5|8|0|9.
QString RecordText(const AttendanceRecord& record) {
  const ClockTime& t = record.time;
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
      .arg(record.enrollNumber)
      .arg(t.year)
      .arg(t.month)
      .arg(t.day)
      .arg(t.hour)
      .arg(t.minute)
      .arg(t.second);
}

// nullopt for a clock time that Qt holds impossible, such as month 0 or April 31. During upload,
// such a record still counts but does not move LastTime.
std::optional<QDateTime> RecordTime(const ClockTime& time) {
  const QDate date(time.year, time.month, time.day);
  const QTime clock(time.hour, time.minute, time.second);
  if (!date.isValid() || !clock.isValid()) return std::nullopt;
  return QDateTime(date, clock);
}

// nullopt means the server accepted the login. A blank address is refused before any request is
// sent, and an answer outside the listed cases gets the generic message.
std::optional<OperatorMessage> CheckLogin(desk::HttpClient& http, const QString& url, const QString& userName,
                                          const QString& password, const QString& serialNumber) {
  if (IsBlankAddress(url)) {
    return OperatorMessage::error(QStringLiteral("验证登陆网址为空，请检查配置文件！"));
  }
  const auto reply = http.get(desk::BuildLoginRequest(url, userName, password, serialNumber));
  switch (desk::InterpretLoginReply(reply)) {
    case desk::LoginAnswer::Accepted: return std::nullopt;
    case desk::LoginAnswer::WrongCredentials:
      return OperatorMessage::error(QStringLiteral("用户名或密码错误，请在“设置”中修改"));
    case desk::LoginAnswer::DeviceNotAccepted:
      return OperatorMessage::error(QStringLiteral("考勤机不是指定产品，请联系系统服务商"));
    case desk::LoginAnswer::NetworkFailure: return OperatorMessage::error(kNetworkFailureText);
    case desk::LoginAnswer::Unexpected: break;
  }
  return OperatorMessage::error(QStringLiteral("非预知错误，请联系系统服务商"));
}

// With no records kept, returns the plain completion text; otherwise a second line gives the
// count.
QString TransferCompleteText(std::size_t recordsKept) {
  if (recordsKept == 0) return kTransferCompleteText;
  return kTransferCompleteText + QLatin1Char('\n') +
         QStringLiteral("有%1条考勤记录未被服务器接收，已保留在考勤机中。").arg(static_cast<qulonglong>(recordsKept));
}

// The limit is tested before each NextAttendanceRecord, so reaching it marks the read incomplete
// even when the clock held exactly `limit` records. A load failure gives nullopt only while the
// link holds. A link lost at any point returns what was read, marked incomplete and lost.
std::optional<ReadRecords> ReadAttendanceRecords(TCZKEM& device, int machine, std::size_t limit) {
  ReadRecords read;
  if (!device.LoadAttendanceLog(machine)) {
    if (!device.LinkLost()) return std::nullopt;
    read.complete = false;
    read.linkLost = true;
    return read;
  }
  AttendanceRecord record;
  while (true) {
    if (read.records.size() >= limit) {
      read.complete = false;
      break;
    }
    if (!device.NextAttendanceRecord(machine, record.enrollNumber, record.time)) break;
    read.records.push_back(record);
  }
  if (device.LinkLost()) {
    read.complete = false;
    read.linkLost = true;
  }
  return read;
}

// `stored` is the LastTime already in config.ini, and only times newer than it are ever written.
LastTimeKeeper::LastTimeKeeper(const desk::ConfigStore& config, std::optional<QDateTime> stored, Clock clock)
    : config_(config), clock_(std::move(clock)), newest_(std::move(stored)) {}

// A destructor must not throw, so a failed final flush is dropped.
LastTimeKeeper::~LastTimeKeeper() {
  try {
    flush();
  } catch (...) {
  }
}

// Only strictly newer times count, so the stored value never moves back. The first accepted time
// is written at once. Later ones wait in unwritten_ until kWriteInterval has passed since the last
// write.
void LastTimeKeeper::accepted(const QDateTime& time) {
  if (newest_ && time <= *newest_) return;
  newest_ = time;
  unwritten_.push_back(time);
  if (!lastWrite_ || clock_() - *lastWrite_ >= kWriteInterval) writeUnwritten();
}

void LastTimeKeeper::flush() {
  if (!unwritten_.empty()) writeUnwritten();
}

// Normally only the newest time is written, since it supersedes the others.
void LastTimeKeeper::writeUnwritten() {
  const auto write = [this](const QDateTime& time) {
    config_.WriteConfigValue(kFinger, QStringLiteral("LastTime"), desk::FormatLastTime(time));
  };
  try {
    write(unwritten_.back());
  } catch (const desk::ConfigWriteError&) {
    // Writing after every record would have stopped at the first time the
    // file refuses; leave it where that would have left it. The refusal ends
    // the pass, so nothing is left to write afterwards.
    const std::vector<QDateTime> pending = std::exchange(unwritten_, {});
    // Writes each queued time, oldest first. A second refusal propagates out of the catch and
    // reaches the pass as a ConfigWriteError.
    for (const QDateTime& time : pending) write(time);
  }
  unwritten_.clear();
  // The interval restarts from this write, the fallback path included.
  lastWrite_ = clock_();
}

TransferPass::TransferPass(std::shared_ptr<TCZKEM> device, std::shared_ptr<desk::HttpClient> http,
                           const desk::ConfigStore& config, int machine, QString serialNumber,
                           TransferObserver observer)
    : device_(std::move(device)),
      http_(std::move(http)),
      config_(config),
      machine_(machine),
      serialNumber_(std::move(serialNumber)),
      observer_(std::move(observer)) {}

// Logs the counts of every pass, however it ended. reachedEnd tells a finished pass that left the
// clock alone from one that stopped early.
TransferResult TransferPass::run() {
  qCInfo(desk::logUpload).noquote() << "upload pass starts, clock" << machine_ << "serial number" << serialNumber_;
  const TransferResult result = pass();
  qCInfo(desk::logUpload).noquote()
      << QStringLiteral("upload pass ends: %1 records read, %2 accepted, %3 repeats left out, %4 not accepted; %5")
             .arg(result.recordCount)
             .arg(result.accepted)
             .arg(result.repeats)
             .arg(result.notAccepted)
             .arg(result.clockErased  ? QStringLiteral("clock erased")
                  : result.reachedEnd ? QStringLiteral("clock not erased")
                                      : QStringLiteral("stopped before the end, clock not erased"));
  return result;
}

// What the pass reads from config.ini: the login and where the records go,
// and the LastTime it starts from.
struct TransferPass::Settings {
  QString company;
  QString userName;
  QString password;
  QString attendanceUrl;
  std::optional<QDateTime> lastTime;
};

void TransferPass::status(const QString& text) const {
  if (observer_.status) observer_.status(text);
}

// stop copies `result` together with the message, so counts gathered before a failure are still
// returned. Settings and the login are checked before the clock is touched. The keeper lives
// inside the try, so its destructor flushes accepted times however the block is left. Only
// DeviceError and ConfigWriteError are turned into messages.
TransferResult TransferPass::pass() {
  TransferResult result;
  const auto stop = [&](OperatorMessage message) {
    result.message = std::move(message);
    return result;
  };
  Settings settings;
  if (auto refused = readSettings(settings)) return stop(*refused);
  try {
    LastTimeKeeper newestAccepted(config_, settings.lastTime);
    status(kReadingStatus);
    auto read = ReadAttendanceRecords(*device_, machine_);
    // nullopt means the log could not be loaded while the link held, which is shown as having no
    // records.
    if (!read) return stop(OperatorMessage::notice(kNoRecordsText));
    if (read->linkLost) return stop(OperatorMessage::error(kConnectFailedText));
    result.recordCount = read->records.size();
    if (auto failed = upload(read->records, settings, newestAccepted, result)) return stop(*failed);
    // Set only once upload has gone through every record without a network failure.
    result.reachedEnd = true;
    return stop(finish(*read, result));
  } catch (const DeviceError& error) {
    return stop(OperatorMessage::error(ErrorText(error)));
  } catch (const desk::ConfigWriteError& error) {
    return stop(OperatorMessage::error(ErrorText(error)));
  }
}

// The checks run in order: the login with the server, then the upload address, then LastCount and
// LastTime. The first refusal returns, and later keys are not read. Company, user name and
// password are not checked for being empty.
std::optional<OperatorMessage> TransferPass::readSettings(Settings& settings) {
  settings.company = config_.ReadConfigValue(kSystem, QStringLiteral("Company"));
  settings.userName = config_.ReadConfigValue(kSystem, QStringLiteral("UserName"));
  settings.password = config_.ReadConfigValue(kSystem, QStringLiteral("Password"));

  const QString checkLoginUrl = config_.ReadConfigValue(kSystem, QStringLiteral("CheckLoginUrl"));
  if (auto refused = CheckLogin(*http_, checkLoginUrl, settings.userName, settings.password, serialNumber_)) {
    return refused;
  }

  settings.attendanceUrl = config_.ReadConfigValue(kSystem, QStringLiteral("AttendanceUrl"));
  if (IsBlankAddress(settings.attendanceUrl)) {
    return OperatorMessage::error(QStringLiteral("上传考勤数据网址为空，请检查配置文件！"));
  }

  // LastCount plays no part beyond having to be a number when present.
  const QString lastCount = config_.ReadConfigValue(kFinger, QStringLiteral("LastCount"));
  if (!lastCount.isEmpty() && !ParseInteger(lastCount)) {
    return OperatorMessage::error(NotAnIntegerText(kFinger, QStringLiteral("LastCount"), lastCount));
  }

  // A LastTime that cannot be read is left for the operator to mend rather
  // than overwritten.
  const QString lastTime = config_.ReadConfigValue(kFinger, QStringLiteral("LastTime"));
  if (!lastTime.isEmpty()) {
    settings.lastTime = desk::ParseLastTime(lastTime);
    if (!settings.lastTime) {
      return OperatorMessage::error(QStringLiteral("配置项 %1/%2 的值 \"%3\" 不是有效的日期时间")
                                        .arg(kFinger, QStringLiteral("LastTime"), lastTime));
    }
  }
  return std::nullopt;
}

std::optional<OperatorMessage> TransferPass::upload(const std::vector<AttendanceRecord>& records,
                                                    const Settings& settings, LastTimeKeeper& newestAccepted,
                                                    TransferResult& result) {
  const std::size_t count = records.size();
  status(kUploadingStatus);
  if (observer_.progress) observer_.progress(0, count);
  for (std::size_t i = 0; i < count; ++i) {
    const AttendanceRecord& record = records[i];
    // A clock that logs the same punch twice delivers two identical records
    // in a row; the second says nothing new.
    if (i > 0 && record == records[i - 1]) {
      ++result.repeats;
    } else {
      // A request that failed (no connection, error status, time-out)
      // counts as "-3".
      const auto reply =
          http_->get(desk::BuildUploadRequest(settings.attendanceUrl, settings.company, settings.userName,
                                              settings.password, RecordText(record), serialNumber_));
      switch (desk::InterpretUploadResult(reply)) {
        // Flushing before the return keeps the times accepted so far in config.ini. The remaining
        // records are not sent.
        case desk::UploadAnswer::Failure: newestAccepted.flush(); return OperatorMessage::error(kNetworkFailureText);
        case desk::UploadAnswer::Stored:
          ++result.accepted;
          // An accepted record with an impossible time is counted but does not advance LastTime.
          if (const auto time = RecordTime(record.time)) newestAccepted.accepted(*time);
          break;
        case desk::UploadAnswer::NotStored: ++result.notAccepted; break;
      }
    }
    // Progress moves for repeats too, so it ends at count of count.
    if (observer_.progress) observer_.progress(i + 1, count);
  }
  newestAccepted.flush();
  return std::nullopt;
}

// Erasing needs all three: every record was read, every one was accepted, and the clock, read
// again, holds exactly those records. Otherwise the records stay on the clock, and the message
// says why.
OperatorMessage TransferPass::finish(const ReadRecords& read, TransferResult& result) {
  QString text = TransferCompleteText(result.notAccepted);
  if (!read.complete) {
    // Records beyond the reading limit are still on the clock, unread.
    return OperatorMessage::notice(text + QLatin1Char('\n') +
                                   QStringLiteral("考勤机记录超过%1条，其余记录保留在考勤机中，请再次上传。")
                                       .arg(static_cast<qulonglong>(read.records.size())));
  }
  if (result.notAccepted != 0) return OperatorMessage::notice(text);
  if (ClockHoldsExactly(*device_, machine_, read.records)) {
    device_->WipeAttendanceLog(machine_);
    result.clockErased = true;
    return OperatorMessage::notice(text);
  }
  // Everything went up, but the clock could not be read again: its records
  // stay on it.
  if (device_->LinkLost()) return OperatorMessage::error(kConnectFailedText);
  // With the link intact, a mismatch means the log differs from what was read, as when a punch
  // arrived during the upload.
  return OperatorMessage::notice(text + QLatin1Char('\n') + kClockChangedText);
}

}  // namespace attendance
