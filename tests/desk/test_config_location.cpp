// SPDX-License-Identifier: MIT
// Where config.ini lives: beside the executable when its folder holds one or
// takes writes, else in the user's configuration folder. And where the log
// goes: beside config.ini in that first case, else the user's state folder.
#include "desk/config.h"
#include "desk/config_location.h"
#include "environment_variable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

using desk::ExecutableFolder;
using desk::UserFolders;
using testsupport::EnvironmentVariable;

namespace {

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

class ConfigLocationTest : public QObject {
  Q_OBJECT

 private slots:
  void decision_data() {
    QTest::addColumn<bool>("holdsConfig");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");

    const QString exe = QStringLiteral("/opt/desk");
    const QString home = QStringLiteral("/home/desk");
    const QString homeConfig = QStringLiteral("/home/desk/.config/memberdesk");
    const QString xdg = QStringLiteral("/srv/config");
    const QString xdgConfig = QStringLiteral("/srv/config/memberdesk");
    // A copy run from a folder of its own, as today and as on Windows.
    QTest::newRow("writable folder") << false << true << xdg << home << exe;
    QTest::newRow("writable folder holding config.ini") << true << true << xdg << home << exe;
    // Settings an administrator left beside the program are the ones used.
    QTest::newRow("read-only folder holding config.ini") << true << false << xdg << home << exe;
    // Installed: the user's configuration folder.
    QTest::newRow("read-only, XDG_CONFIG_HOME set") << false << false << xdg << home << xdgConfig;
    QTest::newRow("read-only, XDG_CONFIG_HOME with a trailing slash")
        << false << false << QStringLiteral("/srv/config/") << home << xdgConfig;
    QTest::newRow("read-only, XDG_CONFIG_HOME without HOME") << false << false << xdg << "" << xdgConfig;
    QTest::newRow("read-only, HOME only") << false << false << "" << home << homeConfig;
    QTest::newRow("read-only, HOME with a trailing slash")
        << false << false << "" << QStringLiteral("/home/desk/") << homeConfig;
    // Relative paths in XDG_CONFIG_HOME are to be ignored: they would follow
    // the working directory.
    QTest::newRow("read-only, XDG_CONFIG_HOME relative") << false << false << "config" << home << homeConfig;
    // Nowhere else to go: the store will say that it cannot write beside the
    // program.
    QTest::newRow("read-only, neither") << false << false << ""
                                        << "" << exe;
    QTest::newRow("read-only, both relative") << false << false << "config"
                                              << "desk" << exe;
  }

  void decision() {
    QFETCH(bool, holdsConfig);
    QFETCH(bool, writable);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    const ExecutableFolder folder{holdsConfig, writable};
    QCOMPARE(desk::ChooseConfigDirectory(QStringLiteral("/opt/desk"), folder, UserFolders{xdgConfigHome, home, {}}),
             expected);
  }

  void logFolder_data() {
    QTest::addColumn<QString>("configDir");
    QTest::addColumn<bool>("exeTakesWrites");
    QTest::addColumn<QString>("xdgStateHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    const QString exe = QStringLiteral("/opt/desk");
    const QString userConfig = QStringLiteral("/home/desk/.config/memberdesk");
    const QString home = QStringLiteral("/home/desk");
    // Portable: beside config.ini, when the program's folder takes writes.
    QTest::newRow("config.ini beside a writable program") << exe << true << "/srv/state" << home << exe;
    QTest::newRow("same folder written another way") << QStringLiteral("/opt/desk/") << true << "" << home << exe;
    // Otherwise the user's state folder.
    QTest::newRow("config.ini beside a read-only program")
        << exe << false << "" << home << QStringLiteral("/home/desk/.local/state/memberdesk");
    QTest::newRow("installed, XDG_STATE_HOME set")
        << userConfig << true << "/srv/state/" << home << QStringLiteral("/srv/state/memberdesk");
    QTest::newRow("installed, XDG_STATE_HOME relative")
        << userConfig << false << "state" << home << QStringLiteral("/home/desk/.local/state/memberdesk");
    QTest::newRow("installed, no HOME either") << userConfig << false << ""
                                               << "" << QString();
  }

  void logFolder() {
    QFETCH(QString, configDir);
    QFETCH(bool, exeTakesWrites);
    QFETCH(QString, xdgStateHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    const UserFolders user{QStringLiteral("/srv/config"), home, xdgStateHome};
    QCOMPARE(desk::ChooseLogDirectory(QStringLiteral("/opt/desk"), configDir, exeTakesWrites, user), expected);
  }

  void folderTakesWrites() {
    const QTemporaryDir scratch;
    const QDir root(scratch.path());
    QVERIFY(desk::DirectoryTakesWrites(scratch.path()));
    QCOMPARE(EntriesOf(scratch.path()), QStringList());  // the probe leaves nothing behind
    QVERIFY(!desk::DirectoryTakesWrites(root.filePath(QStringLiteral("missing"))));
    QFile file(root.filePath(QStringLiteral("a-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!desk::DirectoryTakesWrites(file.fileName()));
    QVERIFY(!desk::DirectoryTakesWrites(QString()));
    if (geteuid() != 0) {  // root writes wherever the file system lets it
      QVERIFY(root.mkdir(QStringLiteral("read-only")));
      const QString readOnly = root.filePath(QStringLiteral("read-only"));
      QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
      QVERIFY(!desk::DirectoryTakesWrites(readOnly));
    }
  }

  // The running program's choice, on real folders. A folder that takes no
  // writes is here one that is missing: permission bits do not stop root.
  void runningProgram_data() {
    QTest::addColumn<QString>("exeFolder");  // "writable", "holding" or "unwritable"
    QTest::addColumn<bool>("xdgSet");
    QTest::addColumn<QString>("expected");  // relative to the scratch folder
    QTest::newRow("writable, XDG_CONFIG_HOME set") << "writable" << true << "exe";
    QTest::newRow("holding config.ini, XDG_CONFIG_HOME set") << "holding" << true << "exe";
    QTest::newRow("unwritable, XDG_CONFIG_HOME set") << "unwritable" << true << "xdg/memberdesk";
    QTest::newRow("unwritable, HOME only") << "unwritable" << false << "home/.config/memberdesk";
  }

  void runningProgram() {
    QFETCH(QString, exeFolder);
    QFETCH(bool, xdgSet);
    QFETCH(QString, expected);
    const QTemporaryDir scratch;
    const QDir root(scratch.path());
    const QString exe =
        root.filePath(exeFolder == u"unwritable" ? QStringLiteral("missing/exe") : QStringLiteral("exe"));
    if (exeFolder != u"unwritable") QVERIFY(root.mkdir(QStringLiteral("exe")));
    if (exeFolder == u"holding") {
      QFile config(QDir(exe).filePath(QStringLiteral("config.ini")));
      QVERIFY(config.open(QIODevice::WriteOnly));
    }
    QVERIFY(root.mkdir(QStringLiteral("home")));
    const EnvironmentVariable home("HOME", root.filePath(QStringLiteral("home")));
    const EnvironmentVariable xdg("XDG_CONFIG_HOME",
                                  xdgSet ? std::optional(root.filePath(QStringLiteral("xdg"))) : std::nullopt);

    const QString chosen = desk::FindConfigDirectory(exe);
    QCOMPARE(chosen, root.filePath(expected));
    if (expected == u"exe") {
      // Nothing is made in the user's folders when they are not used.
      QVERIFY(!root.exists(QStringLiteral("xdg")));
      QCOMPARE(EntriesOf(root.filePath(QStringLiteral("home"))), QStringList());
      QCOMPARE(EntriesOf(exe), exeFolder == u"holding" ? QStringList{QStringLiteral("config.ini")} : QStringList());
      return;
    }
    // The folder exists, for its owner only (config.ini holds the password's
    // digest), and the store creates config.ini in it.
    QVERIFY(QFileInfo(chosen).isDir());
    QCOMPARE(QFile::permissions(chosen) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    const desk::ConfigStore store(chosen);
    store.EnsureConfigFile();
    QCOMPARE(store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("HttpCheckUrl")), QString());
    QVERIFY(QFileInfo::exists(QDir(chosen).filePath(QStringLiteral("config.ini"))));
    // A second start finds the folder as the first left it.
    QCOMPARE(desk::FindConfigDirectory(exe), chosen);
  }
};

QTEST_GUILESS_MAIN(ConfigLocationTest)
#include "test_config_location.moc"
