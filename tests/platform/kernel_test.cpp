/*
 * Checks three kernel helpers: the last error code is kept per thread, GetTimeZoneBias follows the
 * TZ variable, and SystemErrorText gives the Windows message text for a code.
 */
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

using namespace platform;

namespace {

TEST(Kernel, LastErrorBelongsToTheThread) {
  SetLastError(ERROR_DISK_FULL);
  DWORD seenByOtherThread = 1;
  // A new thread reads ERROR_SUCCESS rather than this thread's ERROR_DISK_FULL.
  std::thread([&] { seenByOtherThread = GetLastError(); }).join();
  EXPECT_EQ(seenByOtherThread, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

TEST(Kernel, TimeZoneBiasIsUtcMinusLocalInMinutes) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous != nullptr ? previous : "";
  // The bias is UTC minus local time in minutes, so "CET-1", one hour east, gives -60 and
  // "NPT-5:45" gives -345. tzset() after each setenv makes the C library read TZ again.
  for (const auto& [zone, bias] : {std::pair{"UTC0", 0}, {"CET-1", -60}, {"EST5", 300}, {"NPT-5:45", -345}}) {
    setenv("TZ", zone, 1);
    tzset();
    // 12345 is no expected bias, so a call that succeeds without writing the result would fail the
    // check.
    LONG measured = 12345;
    ASSERT_TRUE(GetTimeZoneBias(measured));
    EXPECT_EQ(measured, bias) << zone;
  }
  // TZ is put back as it was, or removed if it was unset, so later tests see the process's own
  // zone.
  if (previous != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Kernel, SystemErrorTextsAreWindowsTexts) {
  EXPECT_EQ(SystemErrorText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
  EXPECT_EQ(SystemErrorText(ERROR_DISK_FULL), "There is not enough space on the disk.");
  // An unknown code gives empty text rather than failing.
  EXPECT_EQ(SystemErrorText(99999), "");
}

}  // namespace
