#include "rtl/file_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/process.h"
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

TEST_F(FileQueries, AFileExistsAndAFolderDoesNot) {
  struct {
    const char* path;
    bool exists;
  } const cases[] = {
      {"C:\\KORVEL\\Korvel35.exe", true},   {"c:\\korvel\\KORVEL35.EXE", true},
      {"C:\\KORVEL\\Plexaro35.exe", false},  // a folder
      {"C:\\KORVEL\\Missing.exe", false},    {"C:\\Nowhere\\Korvel35.exe", false},
      {"C:\\KORVEL\\a?b", false},            {"Q:\\Korvel35.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

// A folder that may be listed but not entered hides its files' attributes;
// its listing still shows the file.
TEST_F(FileQueries, AFileOutOfReachExistsWhenItsFolderListsIt) {
  fs::permissions(prefix_.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(prefix_.DriveC() / "KORVEL", fs::perms::owner_all | fs::perms::others_read,
                  fs::perm_options::replace);
  const auto observed = RunAsUnprivilegedUser([] {
    return std::string(FileExists("C:\\KORVEL\\Korvel35.exe") ? "exists" : "missing") + ", " +
           (FileExists("C:\\KORVEL\\Plexaro35.exe") ? "exists" : "missing") + ", " +
           (FileExists("C:\\KORVEL\\Other.exe") ? "exists" : "missing");
  });
  if (!observed) GTEST_SKIP() << "this system has no user \"nobody\" to run the case as";
  EXPECT_EQ(*observed, "exists, missing, missing");
}

TEST_F(FileQueries, OneFileUnderTwoNamesIsTheSameFile) {
  prefix_.MapDrive('k', prefix_.DriveC() / "KORVEL");
  std::ofstream(prefix_.DriveC() / "KORVEL" / "Copy.exe") << "x";
  EXPECT_TRUE(SameFile("C:\\KORVEL\\Korvel35.exe", "K:\\korvel35.exe"));
  EXPECT_FALSE(SameFile("C:\\KORVEL\\Korvel35.exe", "K:\\Copy.exe"));
  EXPECT_FALSE(SameFile("C:\\KORVEL\\Missing.exe", "K:\\Missing.exe"));
}

}  // namespace
