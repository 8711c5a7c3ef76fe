#include "rtl/untyped_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "rtl/exception.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/test_prefix.h"

namespace {

TEST(UntypedFile, TheCheckRaisesTheStoredCodeOnceAndResetsIt) {
  TFileRecord file;
  file.BindName(std::string(260, 'x'));
  ExpectFailure<EInOutError>([&] { CheckInOut(); },
                             [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, 206); });
  EXPECT_NO_THROW(CheckInOut());

  file.BindName("C:\\missing.exe");
  file.OpenExisting();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(CheckInOut(), EInOutError);
  EXPECT_NO_THROW(CheckInOut());
}

// At end asks the file for its size each time, so it sees a file that
// grows meanwhile.
TEST(UntypedFile, AtEndSeesTheFileAsItIsNow) {
  TTestPrefix prefix;
  std::ofstream(prefix.DriveC() / "grows.bin") << "0123456789";
  TFileRecord file;
  file.BindName("C:\\grows.bin");
  file.OpenExisting();
  CheckInOut();
  EXPECT_EQ(file.Size(), 10);
  char buffer[16];
  EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 10);
  EXPECT_TRUE(file.AtEnd());
  std::ofstream(prefix.DriveC() / "grows.bin", std::ios::app) << "abcde";
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(file.Size(), 15);
  EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  EXPECT_TRUE(file.AtEnd());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NO_THROW(CheckInOut());
}

}  // namespace
