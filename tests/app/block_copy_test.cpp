#include "app/block_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/exception.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/disk_faults.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/recording_window.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_prefix.h"

namespace {

namespace fs = std::filesystem;

// Bytes that differ from block to block, so a lost or repeated block shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 1024 * 13) & 0xFF);
  return bytes;
}

std::ptrdiff_t OpenDescriptors() {
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

constexpr char kSource[] = "Plexaro35.exe";
constexpr char kTarget[] = "C:\\KORVEL\\Plexaro35.exe";

// The source lies in the working folder, a folder of the test's own; the
// program folder is C:\KORVEL of the test's Wine prefix.
class BlockCopyTest : public testing::Test {
 protected:
  BlockCopyTest() { fs::create_directories(ProgramFolder()); }

  fs::path ProgramFolder() const { return prefix_.DriveC() / "KORVEL"; }
  fs::path TargetPath() const { return ProgramFolder() / "Plexaro35.exe"; }

  // Drive D: is a disk of one page (4 KiB); whether it could be had.
  bool MapSmallDisk() {
    smallDisk_ = std::make_unique<TSmallDisk>(prefix_.Path() / "small", 4096);
    prefix_.MapDrive('d', prefix_.Path() / "small");
    return smallDisk_->Mounted();
  }

  TTestPrefix prefix_;
  TWorkingFolder work_;
  TRecordingWindow window_;
  std::unique_ptr<TSmallDisk> smallDisk_;
};

struct CopyCase {
  std::string name;
  std::size_t size;
  std::vector<std::string> calls;
};

void PrintTo(const CopyCase& copyCase, std::ostream* out) { *out << copyCase.name; }

class BlockCopyCases : public BlockCopyTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(BlockCopyCases, CopiesEveryByteAndMovesTheBar) {
  const std::string bytes = Pattern(GetParam().size);
  work_.WriteFile(kSource, bytes);
  const auto descriptors = OpenDescriptors();

  BlockCopy(kSource, kTarget, window_);

  EXPECT_EQ(window_.Calls, GetParam().calls);
  EXPECT_EQ(ReadWholeFile(TargetPath()), bytes);
  EXPECT_EQ(ReadWholeFile(work_.Path() / kSource), bytes);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockCopyCases,
    testing::Values(CopyCase{"Empty", 0, {"max 0", "read max", "position 0"}},
                    CopyCase{"OneBlock", 1024, {"max 1024", "position 1024", "read max", "position 1024"}},
                    CopyCase{"OneBlockAndOneByte",
                             1025,
                             {"max 1025", "position 1024", "position 1025", "read max", "position 1025"}},
                    CopyCase{"SeveralBlocks",
                             5000,
                             {"max 5000", "position 1024", "position 2048", "position 3072", "position 4096",
                              "position 5000", "read max", "position 5000"}}),
    CaseName<CopyCase>);

struct FailureCase {
  std::string name;
  bool sourceExists;
  bool smallDisk;  // the target on drive D:, a disk of 4 KiB
  std::string target;
  std::int32_t errorCode;
  std::vector<std::string> calls;
};

void PrintTo(const FailureCase& failureCase, std::ostream* out) { *out << failureCase.name; }

class BlockCopyFailures : public BlockCopyTest, public testing::WithParamInterface<FailureCase> {};

// The first failing file routine ends the copy with its code; both files
// are closed then, so the user can move the file by hand.
TEST_P(BlockCopyFailures, EndWithTheRoutinesCodeAndBothFilesClosed) {
  if (GetParam().sourceExists) work_.WriteFile(kSource, Pattern(10000));
  if (GetParam().smallDisk && !MapSmallDisk()) GTEST_SKIP() << "no disk can be mounted here";
  const auto descriptors = OpenDescriptors();
  ExpectFailure<EInOutError>(
      [&] { BlockCopy(kSource, GetParam().target, window_); },
      [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, GetParam().errorCode); });
  EXPECT_EQ(window_.Calls, GetParam().calls);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_FALSE(fs::exists(TargetPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BlockCopyFailures,
    testing::Values(FailureCase{"MissingSource", false, false, kTarget, 2, {}},
                    // The source is opened first: its failure comes before the target's.
                    FailureCase{
                        "MissingSourceAndTargetFolder", false, false, "C:\\Missing\\Plexaro35.exe", 2, {}},
                    FailureCase{"MissingTargetFolder", true, false, "C:\\Missing\\Plexaro35.exe", 3, {}},
                    FailureCase{"DiskFull",
                                true,
                                true,
                                "D:\\Plexaro35.exe",
                                112,
                                {"max 10000", "position 1024", "position 2048", "position 3072", "position 4096"}}),
    CaseName<FailureCase>);

// The target is a new file: whatever holds its name, a file or a symbolic
// link, stays as it was.
TEST_F(BlockCopyTest, AnExistingTargetIsNeitherWrittenNorFollowed) {
  work_.WriteFile(kSource, Pattern(1500));
  const fs::path elsewhere = prefix_.Path() / "elsewhere.exe";
  std::ofstream(elsewhere) << "elsewhere";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a symbolic link" : "a file");
    fs::remove(TargetPath());
    if (link) {
      fs::create_symlink(elsewhere, TargetPath());
    } else {
      std::ofstream(TargetPath()) << "old";
    }
    ExpectFailure<EInOutError>([&] { BlockCopy(kSource, kTarget, window_); },
                               [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, 80); });
    EXPECT_TRUE(window_.Calls.empty());
    EXPECT_EQ(ReadWholeFile(TargetPath()), link ? "elsewhere" : "old");
    EXPECT_EQ(ReadWholeFile(elsewhere), "elsewhere");
  }
}

// A file record holds at most 259 UTF-16 units of name; a longer target
// fails before any file is touched.
TEST_F(BlockCopyTest, TheTargetNameHoldsAtMost259Utf16Units) {
  work_.WriteFile(kSource, Pattern(1500));
  // "C:\" + 121 + "\" + 120 + "\Plexaro35.exe" = 259 units; "ø" is one unit
  // but two bytes, so the name is 260 bytes long.
  const std::string outer(121, 'a');
  const std::string fits = std::string(119, 'b') + "ø";
  const std::string tooLong = std::string(120, 'b') + "ø";
  for (const std::string& inner : {fits, tooLong}) fs::create_directories(prefix_.DriveC() / outer / inner);

  BlockCopy(kSource, "C:\\" + outer + "\\" + fits + "\\Plexaro35.exe", window_);
  EXPECT_EQ(ReadWholeFile(prefix_.DriveC() / outer / fits / "Plexaro35.exe"), Pattern(1500));

  window_.Calls.clear();
  ExpectFailure<EInOutError>(
      [&] { BlockCopy(kSource, "C:\\" + outer + "\\" + tooLong + "\\Plexaro35.exe", window_); },
      [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, 206); });
  EXPECT_TRUE(window_.Calls.empty());
  EXPECT_FALSE(fs::exists(prefix_.DriveC() / outer / tooLong / "Plexaro35.exe"));
}

// Sizes beyond the 32-bit count are refused by the progress bar after the
// target was created empty, also where the size's low 32 bits look small.
TEST_F(BlockCopyTest, ASizeOf2GiBOrMoreIsRefusedByTheBar) {
  struct {
    const char* name;
    std::uintmax_t size;
    const char* target;
  } const cases[] = {
      {"2 GiB", std::uintmax_t{1} << 31, kTarget},
      // Were it copied, the small disk would end it with 112 at once.
      {"4 GiB + 5", (std::uintmax_t{1} << 32) + 5, "D:\\Plexaro35.exe"},
  };
  if (!MapSmallDisk()) GTEST_SKIP() << "no disk can be mounted here";
  for (const auto& c : cases) {
    std::ofstream(work_.Path() / kSource).close();
    fs::resize_file(work_.Path() / kSource, c.size);  // sparse: takes no room
    const auto descriptors = OpenDescriptors();
    EXPECT_THROW(BlockCopy(kSource, c.target, window_), EInvalidOperation) << c.name;
    EXPECT_TRUE(window_.Calls.empty()) << c.name;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.name;
  }
  EXPECT_TRUE(fs::exists(TargetPath()));
  EXPECT_EQ(fs::file_size(TargetPath()), 0u);
}

}  // namespace
