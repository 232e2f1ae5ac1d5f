// SPDX-License-Identifier: MIT
// GoogleTest's Notification on a Win32 event, for MinGW-w64 compilers of the
// win32 thread model (Debian's default), whose C++ library has no std::mutex
// for GoogleTest's own Notification. GTEST_HAS_NOTIFICATION_ is GoogleTest's
// documented way to supply one; this header is included before every file
// that is compiled with GoogleTest.
#pragma once

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace testing::internal
