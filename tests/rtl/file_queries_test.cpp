/*
 * Checks SameFile on a prefix where C:\KORVEL holds one file beside a folder named like an
 * executable.
 */
#include "rtl/file_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/test_prefix.h"

namespace {

namespace fs = std::filesystem;

class FileQueries : public testing::Test {
 protected:
  FileQueries() {
    fs::create_directories(prefix_.DriveC() / "KORVEL" / "Plexaro35.exe");
    std::ofstream(prefix_.DriveC() / "KORVEL" / "Korvel35.exe") << "x";
  }

  TTestPrefix prefix_;
};

TEST_F(FileQueries, OneFileUnderTwoNamesIsTheSameFile) {
  prefix_.MapDrive('k', prefix_.DriveC() / "KORVEL");
  std::ofstream(prefix_.DriveC() / "KORVEL" / "Copy.exe") << "x";
  // K: maps onto the same folder, so both names reach one file; equal bytes in Copy.exe, or two
  // missing names, are not the same file.
  EXPECT_TRUE(SameFile("C:\\KORVEL\\Korvel35.exe", "K:\\korvel35.exe"));
  EXPECT_FALSE(SameFile("C:\\KORVEL\\Korvel35.exe", "K:\\Copy.exe"));
  EXPECT_FALSE(SameFile("C:\\KORVEL\\Missing.exe", "K:\\Missing.exe"));
}

}  // namespace
