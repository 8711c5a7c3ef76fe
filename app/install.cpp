#include "app/install.h"

#include <cstdint>

#include "app/block_copy.h"
#include "app/settings.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "rtl/untyped_file.h"

namespace {

// Removes the partial file on every way out but a successful one.
class TPartialFile {
 public:
  explicit TPartialFile(const std::string& target) : path_(ProgramFolderOf(target) + kPartialFileName) {}
  ~TPartialFile() {
    if (!placed_) platform::DeleteFile(path_);
  }
  TPartialFile(const TPartialFile&) = delete;
  TPartialFile& operator=(const TPartialFile&) = delete;

  const std::string& Path() const { return path_; }
  // Renames the whole, synced, closed file over `target` and returns once
  // the new name is on disk.
  void PutInPlaceOf(const std::string& target) {
    using namespace platform;
    if (!MoveFileEx(path_, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      RaiseInOutError(static_cast<std::int32_t>(GetLastError()));
    }
    placed_ = true;
  }

 private:
  std::string path_;
  bool placed_ = false;
};

// The limits of the copy, checked before anything is touched.
void CheckTheCopyCanTake(platform::HANDLE source, const std::string& target) {
  using namespace platform;
  if (Utf16Length(target) > kMaxFileRecordName) RaiseInOutError(ERROR_FILENAME_EXCED_RANGE);
  const DWORD attributes = GetFileAttributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseInOutError(ERROR_ACCESS_DENIED);
  }
  std::int64_t size = 0;
  if (!GetFileSizeEx(source, &size)) RaiseInOutError(static_cast<std::int32_t>(GetLastError()));
  if (size > INT32_MAX) RaiseInOutError(ERROR_FILE_TOO_LARGE);
}

// The new copy takes the old one's permissions, through its own handle, so
// that the program stays runnable for whoever could run it; without an
// old copy it keeps its own.
void TakeTheOldCopysPermissions(const std::string& target, TFileRecord& newCopy) {
  using namespace platform;
  if (SetFileSecurityFrom(target, newCopy.Handle()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
  RaiseInOutError(static_cast<std::int32_t>(GetLastError()));
}

}  // namespace

void InstallCopy(platform::HANDLE source, const std::string& target, IUpdateWindow& window) {
  CheckTheCopyCanTake(source, target);
  TFileRecord sourceFile;
  sourceFile.OpenSame(source);
  CheckInOut();
  TPartialFile partial(target);
  TFileRecord targetFile;
  targetFile.BindName(partial.Path());
  CheckInOut();
  targetFile.CreateNew();
  CheckInOut();
  BlockCopy(sourceFile, targetFile, window);
  TakeTheOldCopysPermissions(target, targetFile);
  sourceFile.Close();
  CheckInOut();
  targetFile.Close();
  CheckInOut();
  partial.PutInPlaceOf(target);
}

void RemoveLeftover(const std::string& folder) { platform::DeleteFile(folder + kPartialFileName); }
