// SPDX-License-Identifier: MIT
// Shared pieces of the desk program's widget tests: the recording message
// sink, a scratch executable directory, and waiting for a page's script
// answer.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

#include "recording_sink.h"

namespace desk_ui_test {

using testsupport::RecordingSink;

// A directory standing in for the one the executable lives in.
struct ExeDir {
  QTemporaryDir dir;
  QString path() const { return dir.path(); }
  QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
  void writeConfig(const QByteArray& text) const {
    QFile config(file(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(text);
  }
  QByteArray readConfig() const {
    QFile config(file(QStringLiteral("config.ini")));
    return config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
  }
};

// Runs `script` in the page's main world and waits (bounded) for its answer.
inline QVariant evaluate(QWebEnginePage* page, const QString& script, int boundMs = 10000) {
  auto answered = std::make_shared<bool>(false);
  auto answer = std::make_shared<QVariant>();
  page->runJavaScript(script, QWebEngineScript::MainWorld, [answered, answer](const QVariant& value) {
    *answer = value;
    *answered = true;
  });
  if (!QTest::qWaitFor([&] { return *answered; }, boundMs)) return {};
  return *answer;
}

}  // namespace desk_ui_test

// WebEngine wants its OpenGL contexts shared before the application exists.
#define DESK_UI_TEST_MAIN(TestClass)                            \
  int main(int argc, char* argv[]) {                            \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
    QApplication app(argc, argv);                               \
    app.setAttribute(Qt::AA_Use96Dpi, true);                    \
    TestClass test;                                             \
    QTEST_SET_MAIN_SOURCE_PATH                                  \
    return QTest::qExec(&test, argc, argv);                     \
  }
