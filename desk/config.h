// SPDX-License-Identifier: MIT
// config.ini beside the executable: the only access to the program's
// settings. Every call opens the file, reads or writes one key and closes it;
// nothing is kept in memory. The file is GBK text (code page 936), or UTF-8
// when it starts with the UTF-8 byte order mark (kept when it is written).
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace desk {

// A write that the platform refused: "Unable to write to <full path>".
class ConfigWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ConfigStore {
 public:
  // The store for config.ini in `directory`; an empty text means the
  // directory of the running executable.
  explicit ConfigStore(QString directory = {});

  QString filePath() const;
  QString directory() const;

  // The value, or the empty text for a missing file, section or key.
  QString ReadConfigValue(const QString& section, const QString& key) const;
  // Sets the key, adding section and key where missing; the rest of the file
  // stays byte for byte. The new file replaces the old one only when it is
  // complete and on disk (temporary file, sync and rename). Throws ConfigWriteError when the
  // file cannot be written, and std::invalid_argument for a value with a line
  // break or a section or key name that would change the file's structure.
  void WriteConfigValue(const QString& section, const QString& key, const QString& value) const;
  // Creates the file with the five empty System keys when it is missing;
  // throws ConfigWriteError when it cannot.
  void EnsureConfigFile() const;
  // Removes the temporary files that writes interrupted by a crash or a kill
  // left beside config.ini: the store's own names only, and none that a
  // write of another running copy holds at this moment.
  void RemoveLeftoverTemporaries() const;

 private:
  QString directory_;
};

// Whether the store could create config.ini in `directory`: a file of the
// store's temporary name is created there and removed again. Asking the
// folder itself answers for read-only file systems, access lists and
// Windows' protected folders alike, which permission bits do not.
bool DirectoryTakesWrites(const QString& directory);

// MD5 of the typed text's GBK bytes, as 32 lowercase hexadecimal digits.
QString PasswordDigest(const QString& typed);

// LastTime: "2014-3-7 8:05:09" (time left off at midnight); also reads
// "2014/3/7 8:05:09", with or without the time. nullopt: not a date-time.
QString FormatLastTime(const QDateTime& time);
std::optional<QDateTime> ParseLastTime(const QString& text);

}  // namespace desk
