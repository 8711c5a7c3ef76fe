#include "rtl/untyped_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rtl/exception.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/temp_folder.h"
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

// Each routine stores the platform's code of its failure.
TEST(UntypedFile, OpeningAndCreatingStoreTheSystemsCode) {
  TTestPrefix prefix;
  struct {
    const char* name;
    const char* file;
    bool create;
    std::int32_t code;
  } const cases[] = {
      {"MissingFile", "C:\\missing.exe", false, 2},
      {"MissingFolder", "C:\\Missing\\Plexaro35.exe", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileRecord file;
    file.BindName(c.file);
    if (c.create) {
      file.CreateNew();
    } else {
      file.OpenExisting();
    }
    EXPECT_FALSE(file.IsOpen());
    ExpectFailure<EInOutError>([&] { CheckInOut(); },
                               [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, c.code); });
  }
}

// A new file is new: whatever holds its name, a file or a symbolic link,
// stays as it was, and the create fails with 80.
TEST(UntypedFile, CreateNewNeitherWritesNorFollowsWhatHoldsTheName) {
  TTestPrefix prefix;
  const std::filesystem::path target = prefix.DriveC() / "Plexaro35.new";
  const std::filesystem::path elsewhere = prefix.Path() / "elsewhere.exe";
  std::ofstream(elsewhere) << "elsewhere";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a symbolic link" : "a file");
    std::filesystem::remove(target);
    if (link) {
      std::filesystem::create_symlink(elsewhere, target);
    } else {
      std::ofstream(target) << "old";
    }
    TFileRecord file;
    file.BindName("C:\\Plexaro35.new");
    file.CreateNew();
    ExpectFailure<EInOutError>([&] { CheckInOut(); },
                               [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, 80); });
    EXPECT_EQ(ReadWholeFile(target), link ? "elsewhere" : "old");
    EXPECT_EQ(ReadWholeFile(elsewhere), "elsewhere");
  }
}

// A record holds at most 259 UTF-16 units of name.
TEST(UntypedFile, ANameHoldsAtMost259Utf16Units) {
  TTestPrefix prefix;
  // "C:\" + 121 + "\" + 120 + "\Plexaro35.exe" = 259 units; "ø" is one unit
  // but two bytes, so the name is 260 bytes long.
  const std::string outer(121, 'a');
  const std::string fits = std::string(119, 'b') + "ø";
  const std::string tooLong = std::string(120, 'b') + "ø";
  for (const std::string& inner : {fits, tooLong}) {
    std::filesystem::create_directories(prefix.DriveC() / outer / inner);
  }
  TFileRecord file;
  file.BindName("C:\\" + outer + "\\" + fits + "\\Plexaro35.exe");
  file.CreateNew();
  EXPECT_NO_THROW(CheckInOut());
  EXPECT_TRUE(std::filesystem::exists(prefix.DriveC() / outer / fits / "Plexaro35.exe"));

  TFileRecord tooLongFile;
  tooLongFile.BindName("C:\\" + outer + "\\" + tooLong + "\\Plexaro35.exe");
  ExpectFailure<EInOutError>([&] { CheckInOut(); },
                             [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, 206); });
  tooLongFile.CreateNew();
  EXPECT_FALSE(tooLongFile.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / outer / tooLong / "Plexaro35.exe"));
}

// Opened through a handle, a record reads that very file from its start,
// whatever its name leads to by then.
TEST(UntypedFile, OpenSameReadsTheFileWhateverItsNameLeadsToNow) {
  TTestPrefix prefix;
  const std::filesystem::path name = prefix.DriveC() / "Plexaro35.exe";
  std::ofstream(name) << "MZ mine";
  TFileRecord mine;
  mine.BindName("C:\\Plexaro35.exe");
  mine.OpenExisting();
  CheckInOut();
  char skipped[2];
  mine.BlockRead(skipped, 2);
  std::filesystem::remove(name);
  std::ofstream(name) << "MZ someone else's";

  TFileRecord same;
  same.OpenSame(mine.Handle());
  CheckInOut();
  char bytes[32];
  const std::int32_t count = same.BlockRead(bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(count)), "MZ mine");
}

}  // namespace
