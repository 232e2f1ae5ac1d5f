// SPDX-License-Identifier: MIT
// Attendance record transfer, without widgets: the time clock connection
// settings, connecting, the service's login check and the upload pass that
// moves every record from the clock to the service. The attendance dialog
// binds this to its controls; the benchmark and the tests drive it directly.
#pragma once

#include "attendance/device.h"
#include "desk/config.h"
#include "desk/messages.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace desk {
class HttpClient;
}  // namespace desk

namespace attendance {

// A message for the operator; the dialog shows it through the message seam.
struct OperatorMessage {
  enum class Kind { Error, Notice };
  Kind kind = Kind::Error;
  QString text;
  desk::MessageIcon icon = desk::MessageIcon::Error;

  static OperatorMessage error(QString text);
  // Caption "提示" with the exclamation icon.
  static OperatorMessage notice(QString text);
  bool operator==(const OperatorMessage&) const = default;
};

// Section Finger of config.ini as the dialog uses it. One set for the whole
// process: a key that is empty keeps the value read at an earlier showing.
struct FingerSettings {
  QString type;
  QString ip;
  int ipPort = 0;
  int machineNumber = 0;
  int comPort = 0;
  int baudRate = 0;
};

// Decimal 32-bit integer, blanks around it allowed; nullopt otherwise.
std::optional<int> ParseInteger(const QString& text);

// "配置项 Finger/IPPort 的值 "abc" 不是有效的整数"
QString NotAnIntegerText(const QString& section, const QString& key, const QString& value);

// Reads the six Finger keys over `settings`. When a numeric key holds
// something other than an integer, returns the message naming it and leaves
// `settings` exactly as it was.
std::optional<OperatorMessage> LoadFingerSettings(const desk::ConfigStore& config, FingerSettings& settings);

struct Connection {
  bool connected = false;
  std::optional<QString> serialNumber;  // set when the clock gave it
  QString version;                      // shown whatever the clock said
};

// Opens the serial link when Type is exactly "COM", the network link
// otherwise, and on success reads the serial number and firmware version.
// Throws DeviceError from the device.
Connection ConnectTimeClock(TCZKEM& device, const FingerSettings& settings);

inline const QString kConnectFailedText = QStringLiteral("无法连接考勤机，请检查是否安装考勤机并稍后重试！");

// One attendance record as the clock delivered it.
struct AttendanceRecord {
  int enrollNumber = 0;
  ClockTime time;
  bool operator==(const AttendanceRecord&) const = default;
};

// "15|2014|3|7|8|5|9": enroll number and time, joined by "|", no leading zeros.
QString RecordText(const AttendanceRecord& record);

// The record's time; nullopt when the clock gave no valid date and time.
std::optional<QDateTime> RecordTime(const ClockTime& time);

// The login check at `url` (CheckLoginUrl) with the operator's credentials
// and the clock's serial number. nullopt: accepted; otherwise the error to
// show.
std::optional<OperatorMessage> CheckLogin(desk::HttpClient& http, const QString& url, const QString& userName,
                                          const QString& password, const QString& serialNumber);

inline const QString kNetworkFailureText = QStringLiteral("网络连接错误，请检查网络并稍后重试！");
inline const QString kNoRecordsText = QStringLiteral("考勤机暂无考勤记录！");
inline const QString kTransferCompleteText = QStringLiteral("上传考勤数据完成！");
inline const QString kReadingStatus = QStringLiteral("正在读取考勤数据...");
inline const QString kUploadingStatus = QStringLiteral("正在上传考勤数据...");
// Second line of the completion message when the clock, read again before
// the erase, no longer holds exactly the records that were uploaded.
inline const QString kClockChangedText =
    QStringLiteral("考勤机中的记录与已上传的记录不一致，已全部保留在考勤机中，请再次上传。");

// "上传考勤数据完成！" and, when records were left on the clock, a second
// line saying how many.
QString TransferCompleteText(std::size_t recordsKept);

// A clock that keeps delivering records past this count is taken as
// misbehaving: the pass uploads what it read and leaves the clock untouched.
inline constexpr std::size_t kMaxRecordsPerPass = 2'000'000;

// The records of one pass, read from the clock in the order delivered.
// nullopt when LoadAttendanceLog says the clock holds none.
struct ReadRecords {
  std::vector<AttendanceRecord> records;
  bool complete = true;   // false: stopped at kMaxRecordsPerPass
  bool linkLost = false;  // the link broke: `records` is not the clock's whole log
};
std::optional<ReadRecords> ReadAttendanceRecords(TCZKEM& device, int machine, std::size_t limit = kMaxRecordsPerPass);

struct TransferObserver {
  std::function<void(const QString& text)> status;  // empty text clears
  std::function<void(std::size_t done, std::size_t count)> progress;
};

struct TransferResult {
  std::optional<OperatorMessage> message;  // what ends the pass, if anything
  bool reachedEnd = false;                 // every record was handled
  bool clockErased = false;                // WipeAttendanceLog was called
  std::size_t recordCount = 0;             // records read from the clock
  std::size_t accepted = 0;                // answered "1"
  std::size_t repeats = 0;                 // skipped as an exact repeat of the one before
  std::size_t notAccepted = 0;             // answered something else
};

// LastTime while a pass uploads. Rewriting config.ini (read, parse, encode,
// write, sync, rename) costs far more than sending a record, so the newest
// accepted time is written at once for the first record that moves it, then
// at most once a second, and whatever is still unwritten by flush(), which
// the pass calls on every way it ends and before it erases the clock. A
// crash in the middle of a pass can leave LastTime up to a second behind:
// at worst a record is sent again, never one lost (the clock is erased only
// after a complete pass).
class LastTimeKeeper {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kWriteInterval{1};

  // `stored`: the LastTime the pass started from, if any.
  LastTimeKeeper(const desk::ConfigStore& config, std::optional<QDateTime> stored,
                 Clock clock = std::chrono::steady_clock::now);
  // Best effort for an exit that did not flush (an unexpected exception).
  ~LastTimeKeeper();
  LastTimeKeeper(const LastTimeKeeper&) = delete;
  LastTimeKeeper& operator=(const LastTimeKeeper&) = delete;

  // A record that the service accepted; only a time newer than every one
  // before moves LastTime. Throws desk::ConfigWriteError (see flush()).
  void accepted(const QDateTime& time);
  // Writes the newest time not yet written. When config.ini refuses it, the
  // times still unwritten are written one by one, oldest first, up to the
  // first refusal, so that the file holds what writing after every record
  // would have left in it, and that refusal is thrown as
  // desk::ConfigWriteError.
  void flush();

  std::optional<QDateTime> newest() const { return newest_; }

 private:
  void writeUnwritten();

  const desk::ConfigStore& config_;
  Clock clock_;
  std::optional<QDateTime> newest_;
  std::vector<QDateTime> unwritten_;  // each newer than the one before
  std::optional<std::chrono::steady_clock::time_point> lastWrite_;
};

// One upload pass (the "开始" button): login check, records read from the
// clock, one upload request per record, LastTime and the erase.
//
// A clock whose link breaks while its log is read (it stops answering,
// hangs up, or hands out what is not the log it announced) ends the pass
// before anything is sent, with the message of a clock that cannot be
// reached: LastTime and the clock stay as they were.
//
// No record is lost: a record is left out only when it repeats the record
// before it exactly (same enroll number and time), and the clock's records
// are erased only when every one of them was accepted or left out as such a
// repeat, and the clock, read once more, still holds exactly those records
// (a punch taken during the upload is not erased unseen). LastTime is the
// newest time among the records that the service has accepted (it never goes
// back, and never gets ahead of an accepted record), kept by LastTimeKeeper;
// it no longer decides which records are sent.
class TransferPass {
 public:
  TransferPass(std::shared_ptr<TCZKEM> device, std::shared_ptr<desk::HttpClient> http, const desk::ConfigStore& config,
               int machine, QString serialNumber, TransferObserver observer = {});

  // Runs the pass and logs it with its counts.
  TransferResult run();

 private:
  struct Settings;

  // The login check, the settings read, the records read, the upload and
  // the end of the pass, in that order; the result of the pass.
  TransferResult pass();
  // Checks the login and reads the settings the pass needs; the message
  // that stops the pass when the login is refused or a setting is wrong.
  std::optional<OperatorMessage> readSettings(Settings& settings);
  // One upload request per record that is no exact repeat of the one
  // before, counted in `result`; the message that stops the pass when the
  // service cannot be reached. LastTime is written either way.
  std::optional<OperatorMessage> upload(const std::vector<AttendanceRecord>& records, const Settings& settings,
                                        LastTimeKeeper& newestAccepted, TransferResult& result);
  // After the last record: erases the clock when every record was taken
  // and the clock still holds exactly those; the message the pass ends with.
  OperatorMessage finish(const ReadRecords& read, TransferResult& result);
  void status(const QString& text) const;

  std::shared_ptr<TCZKEM> device_;
  std::shared_ptr<desk::HttpClient> http_;
  desk::ConfigStore config_;
  int machine_;
  QString serialNumber_;
  TransferObserver observer_;
};

}  // namespace attendance
