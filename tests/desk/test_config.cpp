// SPDX-License-Identifier: MIT
// config.ini: private-profile reading and writing on real files.
#include "desk/config.h"
#include "desk/startup.h"
#include "file_size_limit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <sys/file.h>

using desk::ConfigStore;
using desk::ConfigWriteError;
using testsupport::FileSizeLimit;

namespace {

QByteArray Gbk(const QString& text) {
  QStringEncoder encoder("GBK");
  QByteArray bytes = encoder.encode(text);
  return bytes;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncate makes the given bytes replace any earlier content completely. The QVERIFY and QCOMPARE
// macros here return only from this helper on failure: the calling test goes on running, but the
// failure is still recorded.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A realistic front-desk file: a comment line, CRLF line ends, GBK-encoded values, an empty
// Password and a blank line between two sections. The byte-for-byte tests depend on every one of
// these bytes coming back unchanged.
const QByteArray kWorkstationFile =
    "; written at the front desk\r\n"
    "[System]\r\n"
    "Url=http://member.example/index.aspx\r\n"
    "Company=" +
    Gbk(QStringLiteral("李氏健身会所")) +
    "\r\n"
    "UserName=" +
    Gbk(QStringLiteral("前台 张三")) +
    "\r\n"
    "Password=\r\n"
    "\r\n"
    "[Finger]\r\n"
    "Type=TCP/IP\r\n"
    "IP=192.168.1.201\r\n";

}  // namespace

// Every test function shares the one directory_. cleanup deletes config.ini after each test, so
// the next test starts without a file. Tests that must see a whole folder's entries make a
// QTemporaryDir of their own.
class ConfigTest : public QObject {
  Q_OBJECT

 private slots:
  // Fails every test early if the shared temporary folder could not be created, before any path is
  // built from it.
  void init() { QVERIFY(directory_.isValid()); }
  // Removes only config.ini. Folders that tests create inside directory_, such as "blocked" or
  // "missing", stay until the object is destroyed.
  void cleanup() { QFile::remove(directory_.filePath(QStringLiteral("config.ini"))); }

  void locationDefaultsToTheExecutablesDirectory() {
    // Moves the working directory elsewhere, so the default location cannot be passing just
    // because it matches the current directory.
    QDir::setCurrent(QDir::tempPath());
    // With no argument, the path is the executable's folder plus "/config.ini". A given folder
    // replaces that prefix.
    QCOMPARE(ConfigStore().filePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"));
    QCOMPARE(ConfigStore(directory_.path()).filePath(), directory_.filePath(QStringLiteral("config.ini")));
  }

  // Each row holds the raw file bytes, the names to look up and the text that ReadConfigValue must
  // return. Together the rows pin down the parser's rules.
  void read_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("K");
    QTest::newRow("plain") << QByteArray("[S]\r\nK=value\r\n") << s << k << "value";
    // Both section and key names are matched without regard to case.
    QTest::newRow("section and key in any case") << QByteArray("[sYsTeM]\r\nhttpcheckURL=x\r\n") << "System"
                                                 << "HttpCheckUrl"
                                                 << "x";
    // Spaces and tabs are trimmed on both sides of the value, and blanks inside it stay. For
    // example, "  \t a  b \t " becomes "a  b".
    QTest::newRow("blanks around value dropped") << QByteArray("[S]\r\nK =  \t a  b \t \r\n") << s << k << "a  b";
    QTest::newRow("blanks around names") << QByteArray("  [ S ]  \r\n  K  =v\r\n") << s << k << "v";
    // After trimming, one surrounding pair of matching quotes is removed. Blanks inside the quotes
    // are kept.
    QTest::newRow("double quotes removed") << QByteArray("[S]\r\nK=\" a \"\r\n") << s << k << " a ";
    QTest::newRow("single quotes removed") << QByteArray("[S]\r\nK='a'\r\n") << s << k << "a";
    QTest::newRow("quotes after blanks") << QByteArray("[S]\r\nK=  'a'  \r\n") << s << k << "a";
    // Only the outer pair is removed: the value ""a"" reads as "a" with its inner quotes still in
    // place.
    QTest::newRow("one pair only") << QByteArray("[S]\r\nK=\"\"a\"\"\r\n") << s << k << "\"a\"";
    QTest::newRow("mismatched quotes kept") << QByteArray("[S]\r\nK=\"a'\r\n") << s << k << "\"a'";
    QTest::newRow("lone quote kept") << QByteArray("[S]\r\nK=\"\r\n") << s << k << "\"";
    QTest::newRow("empty value") << QByteArray("[S]\r\nK=\r\n") << s << k << "";
    QTest::newRow("equals sign inside value") << QByteArray("[S]\r\nK=a=b\r\n") << s << k << "a=b";
    // Every not-found case yields an empty string, with no error.
    QTest::newRow("missing key") << QByteArray("[S]\r\nOther=1\r\n") << s << k << "";
    QTest::newRow("missing section") << QByteArray("[T]\r\nK=1\r\n") << s << k << "";
    // A new section header ends the search, even when the wanted section has no keys at all.
    QTest::newRow("key of the next section not taken") << QByteArray("[S]\r\n[T]\r\nK=1\r\n") << s << k << "";
    QTest::newRow("key before any section ignored") << QByteArray("K=0\r\n[S]\r\n") << s << k << "";
    QTest::newRow("comment does not end the section") << QByteArray("[S]\r\n;K=0\r\nK=1\r\n") << s << k << "1";
    // When a key repeats, the first match wins, and the repeat's different case does not matter.
    QTest::newRow("first of two keys") << QByteArray("[S]\r\nK=1\r\nk=2\r\n") << s << k << "1";
    // Only the first copy of a section is searched; a later header with the same name is ignored.
    // The write rows follow the same rule.
    QTest::newRow("key only in a second copy of the section not taken")
        << QByteArray("[S]\r\nA=1\r\n[T]\r\n[s]\r\nK=2\r\n") << s << k << "";
    // A CR on its own ends a line, just as CRLF and LF do.
    QTest::newRow("lone CR ends the line") << QByteArray("[S]\rK=v\r") << s << k << "v";
    // A UTF-8 byte order mark switches decoding to UTF-8. Without it, the bytes are read as GBK.
    QTest::newRow("UTF-8 file with its byte order mark")
        << ("\xEF\xBB\xBF[S]\r\nK=" + QStringLiteral("李氏").toUtf8() + "\r\n") << s << k << QStringLiteral("李氏");
    QTest::newRow("LF line ends") << QByteArray("[S]\nK=v\n") << s << k << "v";
    QTest::newRow("no final line break") << QByteArray("[S]\r\nK=v") << s << k << "v";
    // Only ASCII blanks are trimmed, so the ideographic space U+3000 stays on both ends.
    QTest::newRow("ideographic blank kept")
        << ("[S]\r\nK=" + Gbk(QStringLiteral("\u3000值\u3000")) + "\r\n") << s << k << QStringLiteral("\u3000值\u3000");
    // 癩 is B0 5D in GBK: its second byte is ']'.
    QTest::newRow("GBK byte 0x5D inside a section name")
        << ("[" + Gbk(QStringLiteral("考勤癩")) + "]\r\nK=v\r\n") << QStringLiteral("考勤癩") << k << "v";
    // The value limit is 2047 characters. Exactly 2047 characters come back whole.
    QTest::newRow("2047 characters kept")
        << ("[S]\r\nK=" + QByteArray(2047, 'a') + "\r\n") << s << k << QString(2047, u'a');
    QTest::newRow("3000 characters cut to 2047")
        << ("[S]\r\nK=" + QByteArray(3000, 'a') + "\r\n") << s << k << QString(2047, u'a');
    // The cut counts decoded characters, not bytes. Here 3000 two-byte GBK characters (6000 bytes)
    // still give 2047 characters.
    QTest::newRow("cut counts characters, not bytes")
        << ("[S]\r\nK=" + Gbk(QString(3000, u'李')) + "\r\n") << s << k << QString(2047, u'李');
    // A GBK lead byte without its second byte reads as U+FFFD, at the end of
    // the file as much as before a line break.
    QTest::newRow("broken pair before a line break")
        << QByteArray("[S]\r\nK=a\xcf\r\n") << s << k << QStringLiteral("a\uFFFD");
    QTest::newRow("broken pair at the end of the file")
        << QByteArray("[S]\r\nK=a\xcf") << s << k << QStringLiteral("a\uFFFD");
  }

  // WriteFile truncates, so each row sees only its own bytes before the store reads them.
  void read() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const ConfigStore store(directory_.path());
    WriteFile(store.filePath(), file);
    QCOMPARE(store.ReadConfigValue(section, key), expected);
  }

  // With no file, and even with a folder that does not exist, the read returns an empty string and
  // throws nothing.
  void readWithoutFileGivesEmptyText() {
    QCOMPARE(ConfigStore(directory_.path()).ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url")),
             QString());
    QCOMPARE(ConfigStore(directory_.filePath(QStringLiteral("missing")))
                 .ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url")),
             QString());
  }

  // An empty "before" means no file exists. "after" is the exact byte content the file must hold
  // once the write is done.
  void write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The shared start holds a comment, two sections and a blank separator line, so each row can
    // show what stays in place.
    const QByteArray file = "; top\r\n[System]\r\nUrl=old\r\nCompany=c\r\n\r\n[Finger]\r\nType=COM\r\n";
    // The section and key are found case-insensitively. The line keeps the file's own spelling
    // "Url"; only the text after '=' changes.
    QTest::newRow("replaced in place, the key's spelling kept")
        << file << "SYSTEM"
        << "url"
        << "new" << QByteArray("; top\r\n[System]\r\nUrl=new\r\nCompany=c\r\n\r\n[Finger]\r\nType=COM\r\n");
    // A new key goes directly after the section's last key line, ahead of the blank line. That
    // keeps the blank line separating the sections.
    QTest::newRow("new key after the section's last entry")
        << file << "System"
        << "UserName"
        << "u" << QByteArray("; top\r\n[System]\r\nUrl=old\r\nCompany=c\r\nUserName=u\r\n\r\n[Finger]\r\nType=COM\r\n");
    // A section that is missing is appended at the end of the file, as a header line followed by
    // the key line.
    QTest::newRow("new section at the end") << file << "Other"
                                            << "A"
                                            << "1" << (file + "[Other]\r\nA=1\r\n");
    QTest::newRow("empty value kept as key and equals sign")
        << file << "Finger"
        << "Type"
        << "" << QByteArray("; top\r\n[System]\r\nUrl=old\r\nCompany=c\r\n\r\n[Finger]\r\nType=\r\n");
    // Everything before '=' stays as it was, blanks included. The whole old value, trailing blanks
    // too, is replaced.
    QTest::newRow("everything up to the equals sign kept") << QByteArray("[S]\r\n  K  =  old  \r\nL=1\r\n") << "S"
                                                           << "K"
                                                           << "v" << QByteArray("[S]\r\n  K  =v\r\nL=1\r\n");
    QTest::newRow("new file gets CRLF") << QByteArray() << "S"
                                        << "K"
                                        << "v" << QByteArray("[S]\r\nK=v\r\n");
    // The existing file's line-end style is followed. CRLF is used only for new files or CRLF
    // files.
    QTest::newRow("LF file stays LF") << QByteArray("[S]\nA=1\n") << "S"
                                      << "B"
                                      << "2" << QByteArray("[S]\nA=1\nB=2\n");
    // When the last line has no line break, one is added before anything new is appended, in both
    // this case and the next.
    QTest::newRow("missing final line break added before a new key") << QByteArray("[S]\r\nA=1") << "S"
                                                                     << "B"
                                                                     << "2" << QByteArray("[S]\r\nA=1\r\nB=2\r\n");
    QTest::newRow("missing final line break added before a new section")
        << QByteArray("[S]\r\nA=1") << "T"
        << "B"
        << "2" << QByteArray("[S]\r\nA=1\r\n[T]\r\nB=2\r\n");
    QTest::newRow("only the first copy of a section grows")
        << QByteArray("[S]\r\nA=1\r\n[T]\r\n[S]\r\nC=3\r\n") << "s"
        << "B"
        << "2" << QByteArray("[S]\r\nA=1\r\nB=2\r\n[T]\r\n[S]\r\nC=3\r\n");
    // Because reads see only the first copy, the key is added there. The stale C=3 in the second
    // copy is left as it was.
    QTest::newRow("key only in the second copy written into the first")
        << QByteArray("[S]\r\nA=1\r\n[S]\r\nC=3\r\n") << "S"
        << "C"
        << "4" << QByteArray("[S]\r\nA=1\r\nC=4\r\n[S]\r\nC=3\r\n");
    // A file with a byte order mark stays UTF-8 with its mark. Without the mark, the same text
    // would be written as GBK.
    QTest::newRow("UTF-8 file written back in UTF-8 with its mark")
        << QByteArray("\xEF\xBB\xBF[System]\r\nUrl=a\r\n") << "System"
        << "Company" << QStringLiteral("李氏")
        << ("\xEF\xBB\xBF[System]\r\nUrl=a\r\nCompany=" + QStringLiteral("李氏").toUtf8() + "\r\n");
    // Lines the parser does not understand, and comment lines, are copied through without change.
    QTest::newRow("odd lines and comments untouched")
        << QByteArray("junk\r\n[S]\r\n; note\r\nnot a key\r\nA=1\r\n") << "S"
        << "B"
        << "2" << QByteArray("junk\r\n[S]\r\n; note\r\nnot a key\r\nA=1\r\nB=2\r\n");
    // The value is written exactly as given. Reading it back trims the blanks and removes the
    // quotes: " 'v' " becomes "'v'", and then "v".
    QTest::newRow("blanks and quotes written as given") << QByteArray() << "S"
                                                        << "K"
                                                        << " 'v' " << QByteArray("[S]\r\nK= 'v' \r\n");
    QTest::newRow("GBK value") << QByteArray() << "System"
                               << "Company" << QStringLiteral("李氏€")
                               << ("[System]\r\nCompany=" + Gbk(QStringLiteral("李氏€")) + "\r\n");
  }

  // Only a non-empty "before" creates the file first, so the empty rows exercise creating a new
  // file.
  void write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const ConfigStore store(directory_.path());
    if (!before.isEmpty()) WriteFile(store.filePath(), before);
    store.WriteConfigValue(section, key, value);
    QCOMPARE(ReadFile(store.filePath()), after);
  }

  void unusableNamesAndValuesAreRefused_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // A line break in the value would let the value add lines of its own, such as a new section
    // header.
    QTest::newRow("line break in value") << "S"
                                         << "K"
                                         << "a\r\n[T]";
    QTest::newRow("equals sign in key") << "S"
                                        << "K=1"
                                        << "v";
    QTest::newRow("bracket in section") << "S]"
                                        << "K"
                                        << "v";
    // A key made only of blanks counts as empty, so names are trimmed before they are checked.
    QTest::newRow("empty key") << "S"
                               << " "
                               << "v";
    QTest::newRow("empty section") << ""
                                   << "K"
                                   << "v";
  }

  // Refused input throws std::invalid_argument and leaves the existing bytes untouched. The check
  // therefore comes before the file is changed.
  void unusableNamesAndValuesAreRefused() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const ConfigStore store(directory_.path());
    WriteFile(store.filePath(), "[S]\r\nK=1\r\n");
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, store.WriteConfigValue(section, key, value));
    QCOMPARE(ReadFile(store.filePath()), QByteArray("[S]\r\nK=1\r\n"));
  }

  // These values need GBK characters that lie outside GB2312, plus the empty case. Each must
  // survive a write followed by a read.
  void writtenValuesReadBack_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("euro sign, GBK 0x80") << QStringLiteral("€");
    QTest::newRow("outside GB2312") << QStringLiteral("丂﨩癩");
    QTest::newRow("mixed") << QStringLiteral("李 a1 € 丂");
    QTest::newRow("empty") << QString();
  }

  void writtenValuesReadBack() {
    QFETCH(QString, value);
    const ConfigStore store(directory_.path());
    store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Company"), value);
    // The read uses lower-case names on purpose, to match the differently cased names used for the
    // write.
    QCOMPARE(store.ReadConfigValue(QStringLiteral("system"), QStringLiteral("company")), value);
  }

  // Pins down the exact bytes on disk for a new file: GBK-encoded, with no byte order mark, and
  // with CRLF line ends.
  void gbkBytesOnDisk() {
    const ConfigStore store(directory_.path());
    store.WriteConfigValue(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("€丂"));
    QCOMPARE(ReadFile(store.filePath()), QByteArray("[S]\r\nK=\x80\x81\x40\r\n"));
  }

  // Reads the two GBK values first. Then it fills the empty Password in place and adds a key to
  // Finger, the last section, so the new key lands at the very end of the file.
  void workstationFileKeptByteForByte() {
    const ConfigStore store(directory_.path());
    WriteFile(store.filePath(), kWorkstationFile);
    QCOMPARE(store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Company")),
             QStringLiteral("李氏健身会所"));
    QCOMPARE(store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("UserName")), QStringLiteral("前台 张三"));
    store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Password"),
                           QStringLiteral("9098b617171e5464c43a69093fed6963"));
    store.WriteConfigValue(QStringLiteral("Finger"), QStringLiteral("LastTime"), QStringLiteral("2014-3-7 8:05:09"));
    // The expected file is the original with exactly those two changes. Every other byte,
    // including the comment and the blank line, must be identical.
    QByteArray expected = kWorkstationFile;
    expected.replace("Password=\r\n", "Password=9098b617171e5464c43a69093fed6963\r\n");
    expected += "LastTime=2014-3-7 8:05:09\r\n";
    QCOMPARE(ReadFile(store.filePath()), expected);
  }

  // On a folder without the file, the five System keys are created with empty values in this
  // order. A key outside those five, such as HttpCheckUrl, reads as empty.
  void ensureCreatesTheFiveSystemKeys() {
    const ConfigStore store(directory_.path());
    store.EnsureConfigFile();
    QCOMPARE(ReadFile(store.filePath()),
             QByteArray("[System]\r\nUrl=\r\nUpdateUrl=\r\nUserName=\r\nPassword=\r\nCompany=\r\n"));
    QCOMPARE(store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("HttpCheckUrl")), QString());
  }

  // Ensure creates the file only when it is missing. Neither a filled file nor a zero-byte file is
  // rewritten, so only existence is checked, not content.
  void ensureLeavesAnExistingFileAlone() {
    const ConfigStore store(directory_.path());
    store.EnsureConfigFile();
    store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Url"), QStringLiteral("http://x/"));
    const QByteArray before = ReadFile(store.filePath());
    store.EnsureConfigFile();
    QCOMPARE(ReadFile(store.filePath()), before);
    WriteFile(store.filePath(), QByteArray());
    store.EnsureConfigFile();
    QCOMPARE(ReadFile(store.filePath()), QByteArray());
  }

  // Two ways a write can fail: a directory occupies the config.ini path, or the parent folder is
  // missing and the store does not create it.
  void refusedWriteReportsThePath_data() {
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("pathIsADirectory");
    QTest::newRow("config.ini is a directory") << QStringLiteral("blocked") << true;
    QTest::newRow("directory does not exist") << QStringLiteral("missing/deeper") << false;
  }

  // Both WriteConfigValue and EnsureConfigFile must throw ConfigWriteError. The message is "Unable
  // to write to " followed by the path with native separators.
  void refusedWriteReportsThePath() {
    QFETCH(QString, directory);
    QFETCH(bool, pathIsADirectory);
    const QString path = directory_.filePath(directory);
    // mkpath creates both "blocked" and "blocked/config.ini" as directories.
    if (pathIsADirectory) QVERIFY(QDir().mkpath(path + QStringLiteral("/config.ini")));
    const ConfigStore store(path);
    const QString expected = QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(store.filePath());
    // The loop makes the same check for both calls. Reaching QFAIL means the call returned without
    // throwing.
    for (int call = 0; call < 2; ++call) {
      try {
        if (call == 0) {
          store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Url"), QStringLiteral("x"));
        } else {
          store.EnsureConfigFile();
          if (pathIsADirectory) continue;  // an existing path is left alone
        }
        QFAIL("the write was not refused");
      } catch (const ConfigWriteError& error) {
        QCOMPARE(QString::fromStdString(error.what()), expected);
      }
    }
    // Afterwards the value still reads as empty, whether config.ini is a directory or its folder
    // is missing.
    QCOMPARE(store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url")), QString());
  }

  void refusedWriteLeavesTheOldFileWhole() {
    const ConfigStore store(directory_.path());
    const QByteArray before = kWorkstationFile;
    WriteFile(store.filePath(), before);
    {
      // The size limit lasts only until the closing brace. Inside it, replacing the empty Password
      // must fail with ConfigWriteError.
      FileSizeLimit limit(64);
      QVERIFY(limit.active());
      QVERIFY_THROWS_EXCEPTION(ConfigWriteError,
                               store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Password"),
                                                      QStringLiteral("0123456789abcdef0123456789abcdef")));
    }
    // The failed write leaves the old bytes exactly as they were.
    QCOMPARE(ReadFile(store.filePath()), before);
    // QDir::Files lists regular files only, so directories that other tests leave in directory_ do
    // not count. No temporary file may survive the failed write.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files), QStringList({QStringLiteral("config.ini")}));
  }

  // Uses a folder of its own. The file's mode is set to owner read-write plus group read, and must
  // be unchanged after the write.
  void writeKeepsPermissionsAndLink() {
    const QTemporaryDir directory;
    const ConfigStore store(directory.path());
    const QString config = store.filePath();
    WriteFile(config, kWorkstationFile);
    QVERIFY(QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QFileDevice::Permissions permissions = QFile::permissions(config);
    store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Url"), QStringLiteral("a"));
    QCOMPARE(QFile::permissions(config), permissions);

    // config.ini as a link to a file elsewhere stays a link; the file it
    // names gets the value.
    const QString real = QDir(directory.path()).filePath(QStringLiteral("shared.ini"));
    // Moves the real file aside and makes config.ini a symbolic link to it.
    QVERIFY(QFile::rename(config, real));
    QVERIFY(QFile::link(real, config));
    store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Url"), QStringLiteral("b"));
    // The write goes through the link: config.ini stays a link, and the target holds the new
    // value.
    QVERIFY(QFileInfo(config).isSymLink());
    QCOMPARE(ConfigStore(directory.path()).ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url")),
             QStringLiteral("b"));
    QVERIFY(ReadFile(real).contains("Url=b"));
  }

  // Only regular files named config.ini.memberdesk- plus six characters plus .tmp are removed. The
  // three-character middle, the extra suffix, the other base name, the directory and the locked
  // file are all expected to stay.
  void leftoverTemporariesRemovedAtStartUp() {
    const QTemporaryDir directory;  // of its own: every entry in it counts
    const QDir folder(directory.path());
    const ConfigStore store(directory.path());
    const QStringList leftovers = {QStringLiteral("config.ini.memberdesk-AbCdEf.tmp"),
                                   QStringLiteral("config.ini.memberdesk-x1Y2z3.tmp")};
    // Not the store's: an operator's copies, another program's temporary
    // names, near misses.
    const QStringList others = {QStringLiteral("config.ini.backup"), QStringLiteral("config.ini.AbCdEf"),
                                QStringLiteral("config.ini.memberdesk-AbC.tmp"),
                                QStringLiteral("config.ini.memberdesk-AbCdEf.tmp.old"),
                                QStringLiteral("other.ini.memberdesk-AbCdEf.tmp")};
    // Each file holds text that looks like a cut-off config.ini, so only the file name can set
    // leftovers apart from the rest.
    for (const QString& name : leftovers + others) WriteFile(folder.filePath(name), "[System]\r\nUrl=http");
    QVERIFY(folder.mkdir(QStringLiteral("config.ini.memberdesk-Folder.tmp")));
    // One that a write of another running copy holds right now.
    const QString held = QStringLiteral("config.ini.memberdesk-Held00.tmp");
    QFile writing(folder.filePath(held));
    QVERIFY(writing.open(QIODevice::WriteOnly));
    // This process holds an exclusive flock on the open file. The expected listing below requires
    // the start-up cleanup to leave a file with a held lock in place.
    QCOMPARE(flock(writing.handle(), LOCK_EX), 0);

    // Start-up runs the cleanup. The expected list also contains config.ini, so this call leaves a
    // config.ini in the folder.
    desk::ReadStartupAddresses(store);
    QStringList expected =
        others + QStringList{held, QStringLiteral("config.ini"), QStringLiteral("config.ini.memberdesk-Folder.tmp")};
    // The expected list is sorted to match entryList's QDir::Name order.
    expected.sort();
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);

    // Once the write is over, its file is a leftover like any other.
    writing.close();
    // Closing the file releases the flock, so the explicit cleanup now removes it.
    store.RemoveLeftoverTemporaries();
    QVERIFY(!folder.exists(held));
    // A write of the store's own leaves nothing behind.
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // A write must leave the listing unchanged: no temporary remains, and config.ini already
    // existed.
    store.WriteConfigValue(QStringLiteral("System"), QStringLiteral("Url"), QStringLiteral("x"));
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), before);
  }

  // The digest is compared as text of 32 lowercase hex digits. The third row is computed from the
  // GBK bytes of the password, not its UTF-8 bytes.
  void passwordDigest_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("digest");
    QTest::newRow("abc") << "abc"
                         << "9098b617171e5464c43a69093fed6963";
    QTest::newRow("empty") << ""
                           << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("GBK bytes of a Chinese password") << QStringLiteral("李") << "ab4c78225ac50c4d2c498dc8c6f68331";
  }

  void passwordDigest() {
    QFETCH(QString, typed);
    QFETCH(QString, digest);
    QCOMPARE(desk::PasswordDigest(typed), digest);
  }

  // Month, day and hour have no leading zero; minutes and seconds always have two digits. A time
  // of exactly 0:00:00 drops the time part, while one second later keeps "0:00:01".
  void formatLastTime_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("morning") << QDateTime(QDate(2014, 3, 7), QTime(8, 5, 9)) << "2014-3-7 8:05:09";
    QTest::newRow("evening") << QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59)) << "2014-12-31 23:59:59";
    QTest::newRow("midnight: date only") << QDateTime(QDate(2014, 3, 7), QTime(0, 0, 0)) << "2014-3-7";
    QTest::newRow("one second after midnight") << QDateTime(QDate(2014, 3, 7), QTime(0, 0, 1)) << "2014-3-7 0:00:01";
    QTest::newRow("noon") << QDateTime(QDate(2010, 1, 1), QTime(12, 0, 0)) << "2010-1-1 12:00:00";
  }

  void formatLastTime() {
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(desk::FormatLastTime(time), text);
    // Formatting and then parsing must give back the very same QDateTime.
    QCOMPARE(desk::ParseLastTime(text), std::optional<QDateTime>(time));
  }

  // Accepted: dashes or slashes, never mixed, and an optional time with one- or two-digit fields.
  // Rejected: any blank or character before or after, two-digit years, fields out of range,
  // impossible days, a missing seconds field and non-ASCII digits.
  void parseLastTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");  // invalid: not a date-time
    const QDateTime none;
    QTest::newRow("dashes") << "2014-3-7 8:05:09" << QDateTime(QDate(2014, 3, 7), QTime(8, 5, 9));
    QTest::newRow("slashes") << "2014/3/7 8:05:09" << QDateTime(QDate(2014, 3, 7), QTime(8, 5, 9));
    QTest::newRow("slashes, date only") << "2014/3/7" << QDateTime(QDate(2014, 3, 7), QTime(0, 0));
    QTest::newRow("upload default") << "2010-1-1" << QDateTime(QDate(2010, 1, 1), QTime(0, 0));
    QTest::newRow("leading zeros") << "2014-03-07 08:05:09" << QDateTime(QDate(2014, 3, 7), QTime(8, 5, 9));
    QTest::newRow("record form") << "2014-3-7 8:5:9" << QDateTime(QDate(2014, 3, 7), QTime(8, 5, 9));
    QTest::newRow("empty") << "" << none;
    QTest::newRow("trailing junk") << "2014-3-7 8:05:09x" << none;
    QTest::newRow("trailing blank") << "2014-3-7 " << none;
    QTest::newRow("trailing line break") << "2014-3-7\n" << none;
    QTest::newRow("leading blank") << " 2014-3-7" << none;
    QTest::newRow("mixed separators") << "2014-3/7" << none;
    QTest::newRow("two-digit year") << "14-3-7" << none;
    QTest::newRow("month 13") << "2014-13-1" << none;
    QTest::newRow("30 February") << "2014-2-30" << none;
    QTest::newRow("hour 24") << "2014-3-7 24:00:00" << none;
    QTest::newRow("minute 60") << "2014-3-7 8:60:00" << none;
    QTest::newRow("no seconds") << "2014-3-7 8:05" << none;
    QTest::newRow("other digits") << QStringLiteral("٢٠١٤-3-7") << none;
    QTest::newRow("words") << "yesterday" << none;
  }

  // An invalid QDateTime in the row stands for "not parsable", so the result must then be an empty
  // optional.
  void parseLastTime() {
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const std::optional<QDateTime> parsed = desk::ParseLastTime(text);
    if (time.isValid()) {
      QVERIFY(parsed.has_value());
      QCOMPARE(*parsed, time);
    } else {
      QVERIFY(!parsed.has_value());
    }
  }

 private:
  // Created once with the test object and removed when the object is destroyed, so every test
  // function works inside the same folder.
  QTemporaryDir directory_;
};

// Runs the tests with a QCoreApplication, which applicationDirPath in the location test requires.
QTEST_GUILESS_MAIN(ConfigTest)
#include "test_config.moc"
