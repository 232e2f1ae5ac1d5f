// SPDX-License-Identifier: MIT
// GoogleTest with a Qt core application, which the simulator processes of
// the test support need for QProcess.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
