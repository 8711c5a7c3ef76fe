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

  // BlockCopy from the working folder's file into a new `target`, the
  // files opened as the install opens them; the records close them when
  // the copy fails.
  void Copy(const std::string& target) {
    TFileRecord source;
    TFileRecord copy;
    source.BindName(kSource);
    source.OpenExisting();
    CheckInOut();
    copy.BindName(target);
    copy.CreateNew();
    CheckInOut();
    BlockCopy(source, copy, window_);
    source.Close();
    CheckInOut();
    copy.Close();
    CheckInOut();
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

  Copy(kTarget);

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

// The first failing file routine ends the copy with its code: a disk that
// fills in the middle leaves the blocks written before; the records close
// both files, so the user can move the file by hand.
TEST_F(BlockCopyTest, ADiskThatFillsEndsTheCopyWithItsCode) {
  work_.WriteFile(kSource, Pattern(10000));
  if (!MapSmallDisk()) GTEST_SKIP() << "no disk can be mounted here";
  const auto descriptors = OpenDescriptors();
  ExpectFailure<EInOutError>([&] { Copy("D:\\Plexaro35.exe"); },
                             [&](const EInOutError& failure) { EXPECT_EQ(failure.ErrorCode, 112); });
  EXPECT_EQ(window_.Calls,
            (std::vector<std::string>{"max 10000", "position 1024", "position 2048", "position 3072", "position 4096"}));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(ReadWholeFile(prefix_.Path() / "small" / "Plexaro35.exe"), Pattern(4096));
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
    EXPECT_THROW(Copy(c.target), EInvalidOperation) << c.name;
    EXPECT_TRUE(window_.Calls.empty()) << c.name;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.name;
  }
  EXPECT_TRUE(fs::exists(TargetPath()));
  EXPECT_EQ(fs::file_size(TargetPath()), 0u);
}

}  // namespace
