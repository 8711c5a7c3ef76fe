/*
 * Checks HostPathOf, which turns a Windows path into a host path for a given PathUse, writes it to
 * its out argument, and returns a Windows error code. The table cases run against a prefix holding
 * C:\apps\PROG\Prog.EXE and a drive D: mapped to d_drive. Results are compared after
 * weakly_canonical, so links and dot parts on either side do not matter. Two plain tests cover
 * host paths that begin with a slash and names relative to the current folder.
 */
#include "platform/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/case_name.h"
#include "tests/fixtures/test_prefix.h"

using namespace platform;

namespace {

// expected is relative to the prefix's Path() and is read only when error is ERROR_SUCCESS;
// failure rows leave it empty.
struct PathCase {
  const char* name;
  const char* windowsPath;
  PathUse use;
  DWORD error;
  const char* expected;  // below the prefix, after following its links
};

void PrintTo(const PathCase& pathCase, std::ostream* out) { *out << pathCase.name; }

class HostPathTest : public testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    // On disk in other letter case than the programs ask for.
    folder_ = prefix_.DriveC() / "apps" / "PROG";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "Prog.EXE") << "old";
    std::filesystem::create_directories(prefix_.Path() / "d_drive");
    prefix_.MapDrive('d', prefix_.Path() / "d_drive");
  }

  TTestPrefix prefix_;
  std::filesystem::path folder_;
};

TEST_P(HostPathTest, MapsLikeWine) {
  const PathCase& c = GetParam();
  std::string host;
  // ASSERT ends the case on a wrong code, so host is never compared after an unexpected result.
  ASSERT_EQ(HostPathOf(c.windowsPath, c.use, host), c.error);
  if (c.error != ERROR_SUCCESS) return;
  EXPECT_EQ(std::filesystem::weakly_canonical(host),
            std::filesystem::weakly_canonical(prefix_.Path() / c.expected));
}

// Existing needs the last part to exist, while Create needs only its folder, which is why the same
// Plexaro35.exe path succeeds as "CreateKeepsTheNewName" but fails as "MissingFile". ".." never
// climbs above a drive root, so "\..\..\tmp" looks for tmp at the root of C:, which does not
// exist.
INSTANTIATE_TEST_SUITE_P(
    Paths, HostPathTest,
    testing::Values(
        PathCase{"DriveAbsolute", "C:\\Apps\\Prog\\prog.exe", PathUse::Existing, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"SlashesDotsAndRuns", "c:/apps//prog/./x/../prog.exe", PathUse::Existing, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"NeverAboveTheDriveRoot", "C:\\..\\..\\Apps\\Prog\\prog.exe", PathUse::Existing,
                 ERROR_SUCCESS, "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"TrailingDotsAndSpaces", "C:\\Apps\\Prog\\prog.exe. . ", PathUse::Existing, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"FolderWithTrailingDot", "C:\\Apps.\\Prog\\prog.exe", PathUse::Existing, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"CreateKeepsTheNewName", "C:\\Apps\\Prog\\Plexaro35.exe", PathUse::Create, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Plexaro35.exe"},
        PathCase{"CreateFindsTheExistingName", "C:\\APPS\\prog\\PROG.exe", PathUse::Create, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"DriveRelativeStartsAtTheRoot", "D:prog.exe", PathUse::Create, ERROR_SUCCESS,
                 "d_drive/prog.exe"},
        // Rooted at the current drive: C: for a program Wine starts, never
        // the host's root.
        PathCase{"RootedAtTheCurrentDrive", "\\Apps\\Prog\\prog.exe", PathUse::Existing, ERROR_SUCCESS,
                 "drive_c/apps/PROG/Prog.EXE"},
        PathCase{"RootedNeverAboveTheDriveRoot", "\\..\\..\\tmp\\prog.exe", PathUse::Create,
                 ERROR_PATH_NOT_FOUND, ""},
        PathCase{"MissingFile", "C:\\Apps\\Prog\\Plexaro35.exe", PathUse::Existing, ERROR_FILE_NOT_FOUND, ""},
        PathCase{"MissingFolder", "C:\\Apps\\Nowhere\\prog.exe", PathUse::Create, ERROR_PATH_NOT_FOUND, ""},
        PathCase{"FileUsedAsFolder", "C:\\Apps\\Prog\\prog.exe\\x", PathUse::Create, ERROR_PATH_NOT_FOUND,
                 ""},
        PathCase{"UnmappedDrive", "E:\\prog.exe", PathUse::Create, ERROR_PATH_NOT_FOUND, ""},
        PathCase{"InvalidCharacter", "C:\\Apps\\Prog\\pr*g.exe", PathUse::Create, ERROR_INVALID_NAME, ""},
        PathCase{"ColonInsideTheName", "C:\\Apps\\a:b", PathUse::Create, ERROR_INVALID_NAME, ""},
        PathCase{"NetworkPath", "\\\\server\\share\\x.exe", PathUse::Existing, ERROR_BAD_NETPATH, ""},
        PathCase{"Empty", "", PathUse::Existing, ERROR_PATH_NOT_FOUND, ""}),
    CaseName<PathCase>);

// The tools and the tests name host files as the host does.
TEST(HostPath, APathBeginningWithASlashIsTheHosts) {
  // A path that begins with '/' is taken as the host's own and returned unchanged, even for
  // Create.
  TTestPrefix prefix;
  std::string host;
  const std::string file = (prefix.Path() / "host.bin").string();
  EXPECT_EQ(HostPathOf(file, PathUse::Create, host), ERROR_SUCCESS);
  EXPECT_EQ(host, file);
}

TEST(HostPath, RelativeNamesAreInTheCurrentFolder) {
  TTestPrefix prefix;
  // The current folder is process-wide, so it is saved here and put back at the end of the test.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(prefix.Path());
  std::ofstream("Plexaro35.EXE") << "new";
  std::string host;
  // A relative name stays relative but takes the letter case found on disk. "sub\.." cancels out,
  // so sub need not exist, and a leading ".." is kept as "../".
  EXPECT_EQ(HostPathOf("plexaro35.exe", PathUse::Existing, host), ERROR_SUCCESS);
  EXPECT_EQ(host, "Plexaro35.EXE");
  EXPECT_EQ(HostPathOf("sub\\..\\new.exe", PathUse::Create, host), ERROR_SUCCESS);
  EXPECT_EQ(host, "new.exe");
  EXPECT_EQ(HostPathOf("..\\x.exe", PathUse::Create, host), ERROR_SUCCESS);
  EXPECT_EQ(host, "../x.exe");
  std::filesystem::current_path(previous);
}

}  // namespace
