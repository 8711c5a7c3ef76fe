/*
 * Exercises the Windows-style file calls of the platform layer against a test prefix whose drive
 * C: is a host folder. Each test sets up host files through std::filesystem or std::ofstream, acts
 * on them by Windows path, and checks the result both through the calls and directly on the host.
 * Failures are judged by the return value and by the thread's last error code, so several tests
 * call SetLastError(0) first so that a stale code cannot satisfy the check. Paths are often
 * written in other letter case than on disk, which shows that names match without regard to case.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/case_name.h"
#include "tests/fixtures/test_prefix.h"

using namespace platform;

namespace {

// gtest builds a new fixture for every test, so each test gets its own prefix_; DriveC() and
// Path() give the host folders behind C: and behind the whole prefix.
class FilesTest : public testing::Test {
 protected:
  TTestPrefix prefix_;
};

TEST_F(FilesTest, CreatesWritesReadsAndSizesAFile) {
  // CREATE_ALWAYS on a name that does not exist yet creates the file, and GENERIC_READ |
  // GENERIC_WRITE lets the same handle both write the bytes and read them back.
  const HANDLE file =
      CreateFile("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abcdef", 6, &written));
  EXPECT_EQ(written, 6u);
  std::int64_t size = 0;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size, 6);
  std::int64_t position = -1;
  // Moving to offset 2 of the six written bytes leaves four, so the following read into the 8-byte
  // buffer succeeds with read = 4 and gives "cdef".
  ASSERT_TRUE(SetFilePointerEx(file, 2, &position, FILE_BEGIN));
  EXPECT_EQ(position, 2);
  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "cdef");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);  // at the end: success, nothing read
  EXPECT_TRUE(CloseHandle(file));
  // Reading the host file after CloseHandle shows that the bytes reached the real file and were
  // not only held by the handle.
  EXPECT_EQ(ReadWholeFile(prefix_.DriveC() / "data.bin"), "abcdef");
}

TEST_F(FilesTest, ReadsAtAnOffsetWithoutMovingThePosition) {
  std::ofstream(prefix_.DriveC() / "data.bin") << "abcdefgh";
  const HANDLE file = CreateFile("C:\\data.bin", GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The pointer is set to 1 first so that the plain ReadFile further down can show ReadFileAt
  // never moved it.
  ASSERT_TRUE(SetFilePointerEx(file, 1, nullptr, FILE_BEGIN));
  char buffer[8] = {};
  DWORD read = 0;
  // Reads 3 bytes at offset 4 of "abcdefgh", which gives "efg".
  ASSERT_TRUE(ReadFileAt(file, buffer, 3, 4, &read));
  EXPECT_EQ(std::string(buffer, read), "efg");
  ASSERT_TRUE(ReadFileAt(file, buffer, sizeof buffer, 6, &read));
  EXPECT_EQ(std::string(buffer, read), "gh");  // short only at the end
  // An offset past the end is no error: the call succeeds and reads zero bytes.
  ASSERT_TRUE(ReadFileAt(file, buffer, sizeof buffer, 100, &read));
  EXPECT_EQ(read, 0u);
  ASSERT_TRUE(ReadFile(file, buffer, 2, &read));
  EXPECT_EQ(std::string(buffer, read), "bc");  // the position is where it was
  // A negative offset is refused and sets ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(ReadFileAt(file, buffer, 1, -1, &read));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(file);
}

TEST_F(FilesTest, CreateAlwaysEmptiesAnExistingFileAndSaysSo) {
  std::ofstream(prefix_.DriveC() / "old.exe") << "old contents";
  // Clearing the code first proves that the successful CreateFile itself set ERROR_ALREADY_EXISTS
  // to report that the name was taken.
  SetLastError(0);
  const HANDLE file =
      CreateFile("C:\\OLD.EXE", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(file);
  // Truncation is checked on the host: the old twelve bytes are gone and the size is 0.
  EXPECT_EQ(std::filesystem::file_size(prefix_.DriveC() / "old.exe"), 0u);
}

// One row of the failure table: the name gtest prints for the case, the Windows path, the creation
// disposition, and the last error expected when the open fails.
struct FailureCase {
  const char* name;
  const char* path;
  DWORD disposition;
  DWORD error;
};

// Makes gtest print only the case name in test names and failure messages instead of the struct's
// raw bytes.
void PrintTo(const FailureCase& failureCase, std::ostream* out) { *out << failureCase.name; }

class OpenFailureTest : public FilesTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailureTest, ReportsTheWindowsCode) {
  // Every case sees the same disk, a folder "Folder" and a file "exists.txt" on C:, so each row
  // only has to choose a path and a disposition.
  std::filesystem::create_directories(prefix_.DriveC() / "Folder");
  std::ofstream(prefix_.DriveC() / "exists.txt") << "x";
  SetLastError(0);
  EXPECT_EQ(CreateFile(GetParam().path, GENERIC_READ | GENERIC_WRITE, 0, GetParam().disposition, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// "FolderOpenedForReading" reaches "Folder" through lower case, and "ExistingFileForCreateNew"
// goes through Folder\.. back to the root before it meets exists.txt, so both depend on case-blind
// matching and on ".." being resolved. CaseName<FailureCase> names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Failures, OpenFailureTest,
    testing::Values(FailureCase{"MissingFile", "C:\\missing.exe", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
                    FailureCase{"MissingFolder", "C:\\Nowhere\\x.exe", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
                    FailureCase{"FolderAsFile", "C:\\Folder", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
                    FailureCase{"FolderOpenedForReading", "C:\\folder", OPEN_EXISTING, ERROR_ACCESS_DENIED},
                    FailureCase{"ExistingFileForCreateNew", "C:\\Folder\\..\\exists.txt", CREATE_NEW,
                                ERROR_FILE_EXISTS},
                    FailureCase{"InvalidName", "C:\\a?b", CREATE_ALWAYS, ERROR_INVALID_NAME}),
    CaseName<FailureCase>);

TEST_F(FilesTest, AFullDiskFailsTheWriteWithDiskFull) {
  std::filesystem::create_directories(prefix_.Path() / "full");
  // On the host, every write to /dev/full fails with ENOSPC. Linking it in as a file on a drive F:
  // mapped to the "full" folder lets the test reach it by Windows path and see that error turned
  // into ERROR_DISK_FULL.
  std::filesystem::create_symlink("/dev/full", prefix_.Path() / "full" / "Plexaro35.exe");
  prefix_.MapDrive('f', prefix_.Path() / "full");
  const HANDLE file = CreateFile("F:\\Plexaro35.exe", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The count starts at 99 so that the check below shows a failed write resets it to 0.
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(file, "x", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(written, 0u);
  CloseHandle(file);
}

TEST_F(FilesTest, DeletesAndQueriesAttributes) {
  std::ofstream(prefix_.DriveC() / "x.exe") << "x";
  std::filesystem::create_directories(prefix_.DriveC() / "Plexaro35.exe");
  // For the plain file only the absence of the directory bit is checked, while the folder must
  // report exactly FILE_ATTRIBUTE_DIRECTORY.
  EXPECT_EQ(GetFileAttributes("C:\\x.exe") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributes("C:\\Plexaro35.exe"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(DeleteFile("C:\\Plexaro35.exe"));  // a folder is no file
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFile("C:\\X.EXE"));
  // Once the file is deleted, both the attribute query and a second delete fail with
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetFileAttributes("C:\\x.exe"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFile("C:\\x.exe"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Moving by Windows path: a name is taken over only when the caller says so.
TEST_F(FilesTest, MovesFiles) {
  namespace fs = std::filesystem;
  const fs::path drive = prefix_.DriveC();
  const auto write = [&](const char* name, const char* bytes) { std::ofstream(drive / name) << bytes; };
  write("new.bin", "new");
  write("old.exe", "old");
  // Without MOVEFILE_REPLACE_EXISTING a move onto an existing name fails with
  // ERROR_ALREADY_EXISTS, and the target keeps its "old" contents; MOVEFILE_WRITE_THROUGH alone
  // grants no replacing.
  EXPECT_FALSE(MoveFileEx("C:\\new.bin", "C:\\OLD.EXE", MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadWholeFile(drive / "old.exe"), "old");
  EXPECT_TRUE(MoveFileEx("C:\\new.bin", "C:\\moved.exe", MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(ReadWholeFile(drive / "moved.exe"), "new");
  // With the replace flag, the same name given in other case is taken over and now holds "new".
  EXPECT_TRUE(MoveFileEx("C:\\moved.exe", "C:\\OLD.EXE", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadWholeFile(drive / "old.exe"), "new");
  EXPECT_FALSE(MoveFileEx("C:\\missing.exe", "C:\\old.exe", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A file the program makes is its own: readable by all, writable by its
// owner only, whatever the file mask allows.
TEST_F(FilesTest, ANewFileIsWritableByItsOwnerOnly) {
  // umask(0) lifts the process mask during the create, so the resulting mode 0644 shows what
  // CreateFile asks for itself rather than what a mask removed; the saved mask is put back right
  // after.
  const mode_t mask = umask(0);
  const HANDLE file = CreateFile("C:\\new.exe", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  umask(mask);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(prefix_.DriveC() / "new.exe").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A new file takes another's permission bits through its handle, never
// the set-ID and sticky bits, and never from what a link leads to.
TEST_F(FilesTest, ANewFileTakesAnothersPermissionsThroughItsHandle) {
  namespace fs = std::filesystem;
  const fs::path drive = prefix_.DriveC();
  std::ofstream(drive / "model.exe") << "model";
  // 07750 adds the set-user-ID, set-group-ID and sticky bits to rwxr-x---, so a correct copy comes
  // out as plain 0750.
  fs::permissions(drive / "model.exe", static_cast<fs::perms>(07750), fs::perm_options::replace);
  fs::create_symlink(drive / "model.exe", drive / "link.exe");
  fs::create_directory(drive / "folder.exe");
  const HANDLE file = CreateFile("C:\\new.exe", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The model is named in upper case, so the lookup is case-blind here too.
  EXPECT_TRUE(SetFileSecurityFrom("C:\\MODEL.EXE", file));
  EXPECT_EQ(fs::status(drive / "new.exe").permissions(), static_cast<fs::perms>(0750));
  // Each refused model pairs with the error it must set: a symlink to the model, a folder, and a
  // missing name. SCOPED_TRACE marks any failure with that model's path.
  const struct {
    const char* model;
    DWORD error;
  } refusals[] = {{"C:\\link.exe", ERROR_ACCESS_DENIED},
                  {"C:\\folder.exe", ERROR_ACCESS_DENIED},
                  {"C:\\missing.exe", ERROR_FILE_NOT_FOUND}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.model);
    EXPECT_FALSE(SetFileSecurityFrom(refusal.model, file));
    EXPECT_EQ(GetLastError(), refusal.error);
  }
  CloseHandle(file);
}

// A folder held open can be locked, and a lock keeps every other open of
// it out until it is released.
TEST_F(FilesTest, AFolderLockKeepsOtherOpensOut) {
  std::filesystem::create_directories(prefix_.DriveC() / "KORVEL");
  // Each call opens the folder with FILE_FLAG_BACKUP_SEMANTICS and FILE_SHARE_READ. The trailing
  // backslash and lower case still find KORVEL on disk.
  const auto hold = [] {
    return CreateFile("C:\\korvel\\", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  };
  const HANDLE first = hold();
  const HANDLE second = hold();
  // Both opens must succeed, so the second lock attempt below comes from a separate handle on the
  // same folder.
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // Without the backup-semantics flag the same folder cannot be opened at all.
  EXPECT_EQ(CreateFile("C:\\korvel", GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);  // a folder is no file
  // LOCKFILE_FAIL_IMMEDIATELY makes a conflicting lock fail at once with ERROR_LOCK_VIOLATION
  // instead of waiting, which lets the test run on one thread.
  const DWORD exclusive = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
  EXPECT_TRUE(LockFileEx(first, exclusive));
  EXPECT_FALSE(LockFileEx(second, exclusive));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(UnlockFileEx(first));
  EXPECT_TRUE(LockFileEx(second, exclusive));
  // Closing second must drop its lock; the relock through first below depends on that.
  CloseHandle(second);
  EXPECT_TRUE(LockFileEx(first, exclusive));  // closing released it
  CloseHandle(first);
}

TEST_F(FilesTest, OneFileUnderTwoNamesHasOneIdentity) {
  std::ofstream(prefix_.DriveC() / "a.exe") << "a";
  std::ofstream(prefix_.DriveC() / "b.exe") << "b";
  std::filesystem::create_directories(prefix_.Path() / "elsewhere");
  // E:\link is a host symlink to drive_c, so E:\LINK\A.EXE reaches the same file as C:\a.exe by
  // another path.
  std::filesystem::create_symlink(prefix_.DriveC(), prefix_.Path() / "elsewhere" / "link");
  prefix_.MapDrive('e', prefix_.Path() / "elsewhere");
  // Removing every permission bit from a.exe makes the comparison depend on an open with desired
  // access 0 succeeding.
  std::filesystem::permissions(prefix_.DriveC() / "a.exe", std::filesystem::perms::none);
  const auto identity = [](const char* path) {
    const HANDLE file = CreateFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    BY_HANDLE_FILE_INFORMATION information;
    EXPECT_TRUE(GetFileInformationByHandle(file, &information));
    CloseHandle(file);
    // The identity is the triple of volume serial number and both halves of the file index, and
    // tuples compare member by member.
    return std::tuple(information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow);
  };
  // Asking needs no right to read the file.
  EXPECT_EQ(identity("C:\\a.exe"), identity("E:\\LINK\\A.EXE"));
  // Two different files on the same volume must differ in that triple.
  EXPECT_NE(identity("C:\\a.exe"), identity("C:\\b.exe"));
}

}  // namespace
